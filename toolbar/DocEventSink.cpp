/*
 * Connects an event sink to the toolbar page's HTML document and puts the page's texts into the
 * interface language. ConnectPageSink creates the sink and hands it, with its document and
 * connection cookie, to the toolbox. From then on events arrive in Invoke, which sorts them by
 * type and passes clicks and right clicks to the toolbox. TranslatePage covers links and spans in
 * one pass, while ShowToolTip translates the title of whatever the mouse reaches; both write the
 * result back into the page.
 */
#include "toolbar/DocEventSink.h"

#include "document/ElementUtils.h"
#include "host/CallbackScope.h"
#include "host/EventArguments.h"
#include "host/SinkConnection.h"
#include "settings/LanguagePack.h"
#include "toolbar/Toolbox.h"

namespace {

constexpr LONG kCaseSensitive = 1;

ComPtr<IHTMLDocument2> DocumentOf(IWebBrowser2* browser) {
  ComPtr<IHTMLDocument2> doc;
  ComPtr<IDispatch> disp;
  if (browser && SUCCEEDED(browser->get_Document(disp.put())) && disp)
    disp->QueryInterface(IHTMLDocument2::kIID, doc.put_void());
  return doc;
}

// A failed lookup and a value that is not a string both come back empty, so callers only test for
// empty.
std::wstring Attribute(IHTMLElement* element, const wchar_t* name) {
  VARIANT v;
  if (FAILED(element->getAttribute(name, kCaseSensitive, &v)) || v.vt != VT_BSTR) return {};
  return v.bstrVal;
}

// The search resumes behind the inserted text, so replacing "Go" by "Go on" does not match its own
// result again. An empty search text would match everywhere and keep the loop from ending.
void ReplaceAll(std::wstring* text, const std::wstring& from, const std::wstring& to) {
  if (from.empty()) return;
  for (std::size_t at = text->find(from); at != std::wstring::npos; at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

void TranslateElement(IHTMLElement* element, const LanguagePack& pack) {
  std::wstring text;
  element->get_innerText(&text);
  const std::wstring label = pack.Translate(L"Toolbar::Button", text, L"");
  if (!label.empty() && label != text) {
    std::wstring html;
    element->get_innerHTML(&html);
    // Replacing inside the HTML, rather than setting the text, keeps child elements such as
    // images.
    ReplaceAll(&html, text, label);
    element->put_innerHTML(html);
  }
  const std::wstring title = Attribute(element, L"title");
  const std::wstring tip = pack.Translate(L"Toolbar::Tip", title, Attribute(element, L"name"));
  if (!tip.empty() && tip != title) element->setAttribute(L"title", VARIANT::FromString(tip), kCaseSensitive);
}

// The false return value suppresses the browser's default action; cancelBubble keeps the event
// from reaching parent elements.
void Cancel(IHTMLEventObj* event) {
  VARIANT no;
  no.vt = VT_BOOL;
  no.boolVal = VARIANT_FALSE;
  event->put_returnValue(no);
  event->put_cancelBubble(VARIANT_TRUE);
}

}  // namespace

void ConnectPageSink(Toolbox* toolbox, IWebBrowser2* toolbarBrowser) {
  auto doc = DocumentOf(toolbarBrowser);
  if (!toolbox || !doc) return;
  ComPtr<DocEventSink> sink(new DocEventSink(toolbox));
  DWORD cookie = ConnectSink(doc.get(), DIID_HTMLDocumentEvents2, sink.get());
  // Cookie 0 means no connection: the toolbox is told nothing.
  if (cookie) toolbox->SetPageSink(doc.get(), sink.get(), cookie);
}

void TranslatePage(Toolbox*, IWebBrowser2* toolbarBrowser) {
  auto doc = DocumentOf(toolbarBrowser);
  auto doc3 = doc ? doc.As<IHTMLDocument3>() : nullptr;
  if (!doc3) return;
  const LanguagePack& pack = LanguagePack::Instance();
  for (const wchar_t* tag : {L"A", L"SPAN"}) {
    ComPtr<IHTMLElementCollection> elements;
    if (FAILED(doc3->getElementsByTagName(tag, elements.put())) || !elements) continue;
    LONG length = 0;
    elements->get_length(&length);
    for (LONG i = 0; i < length; ++i) {
      ComPtr<IDispatch> item;
      elements->item(VARIANT::FromInt(i), VARIANT(), item.put());
      if (auto element = item.As<IHTMLElement>()) TranslateElement(element.get(), pack);
    }
  }
}

HRESULT DocEventSink::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) {
  if (!params || params->cArgs == 0 || !params->rgvarg) return E_INVALIDARG;
  if (!result || !owner_) return E_POINTER;
  // Holds the sink while a handler runs, as the toolbox may drop its connection meanwhile. Nothing
  // after the click handler touches owner_.
  ComPtr<DocEventSink> self(this);
  CallbackScope scope;
  // Automation passes arguments in reverse, so the last array entry is the first argument.
  auto event = ArgumentAs<IHTMLEventObj>(params->rgvarg[params->cArgs - 1]);
  if (!event) return S_OK;
  std::wstring type;
  event->get_type(&type);
  ComPtr<IHTMLElement> source;
  event->get_srcElement(source.put());
  // Input fields keep their own context menu, selection and clicks.
  if (source && GetTagName(source.get()) == L"input") return S_OK;
  if (type == L"contextmenu") {
    owner_->HandleToolbarContextMenu(event.get());
    Cancel(event.get());
  } else if (type == L"selectstart" || type == L"dragstart") {
    Cancel(event.get());
  } else if (type == L"mouseover") {
    ShowToolTip(event.get());
  } else if (type == L"click") {
    // Only a result of 0 cancels the click; otherwise the page's default action goes ahead.
    if (owner_->HandleToolbarClick(event.get()) == 0) Cancel(event.get());
  }
  return S_OK;
}

void DocEventSink::ShowToolTip(IHTMLEventObj* event) {
  auto doc = owner_->PageDocument();
  LONG x = 0, y = 0;
  event->get_clientX(&x);
  event->get_clientY(&y);
  ComPtr<IHTMLElement> element;
  if (!doc || FAILED(doc->elementFromPoint(x, y, element.put())) || !element) return;
  const LanguagePack& pack = LanguagePack::Instance();
  std::wstring title;
  // Climbs to the nearest ancestor with a usable title, so an untitled image inside a titled link
  // shows the link's tip.
  while (element) {
    title = Attribute(element.get(), L"title");
    if (!title.empty() && title != kUndefined) {
      const std::wstring tip = pack.Translate(L"Toolbar::Tip", title, L"");
      if (!tip.empty() && tip != title) {
        element->setAttribute(L"title", VARIANT::FromString(tip), kCaseSensitive);
        title = tip;
      }
      break;
    }
    // Without this, a kUndefined title on the topmost element would reach the status bar.
    title.clear();
    ComPtr<IHTMLElement> parent;
    element->get_parentElement(parent.put());
    element = parent;
  }
  if (!title.empty() && owner_->ieBrowser()) owner_->ieBrowser()->put_StatusText(title);
}
