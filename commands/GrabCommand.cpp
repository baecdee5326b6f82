/*
 * Collects the chosen elements, or the automatically found content when nothing is chosen, and
 * turns each into a cleaned item. The items go under a linked title into a copy of the body
 * element, which then takes the place of the page's body. The context holds the built body, the
 * saved one and the applied style text between runs. Execute fills these and Undo uses them to go
 * back, so a redo does not collect the content again.
 */
#include "commands/GrabCommand.h"

#include "commands/PageStyles.h"
#include "commands/ReadableBody.h"
#include "document/Cleaning.h"
#include "document/Serialization.h"
#include "extraction/ContentCleaner.h"
#include "extraction/ContentFinder.h"
#include "selection/AutoSelectFinder.h"
#include "vl/html.h"

namespace {

constexpr LONG kRemoveEveryTag = 65535;

// All cleaning is done on a copy, so the element in the page stays intact for Undo. The copy is
// wrapped before it is cleaned, and the later steps work on the wrapped result. A failed copy or
// wrap gives an empty text.
std::wstring ItemMarkup(IHTMLElement* selected) {
  auto node = ComPtr<IHTMLElement>(selected).As<IHTMLDOMNode>();
  ComPtr<IHTMLDOMNode> copy = CleanCopy(node.get(), kRemoveEveryTag);
  if (!copy) return {};
  auto wrapped = WrapTablePart(copy.get()).As<IHTMLElement>();
  if (!wrapped) return {};
  CleanContent(wrapped.get());
  // The readable page is shown, printed and saved: no handler or script URL of the page comes along.
  vl::RemoveHtmlActiveContent(wrapped.get());
  return L"<div class=\"readable_content_item\">" + GetOuterHTML(wrapped.get()) + L"</div>";
}

}  // namespace

// The items go in as markup, unescaped, so they must have been cleaned already, as ItemMarkup
// does.
std::wstring GrabCommand::PageMarkup(const std::wstring& title, const std::wstring& url, const std::wstring& items) {
  // The title is text and the URL an attribute value: neither may turn into markup.
  return L"<div id=\"readable_container\"><div id=\"readable\">"
         L"<h1 class=\"readable_header\"><a href=\"" +
         readable::EscapeAttribute(url) + L"\">" + readable::EscapeText(title) +
         L"</a></h1><br></br>"
         L"<div class=\"readable_content\">" +
         items + L"</div></div></div>";
}

std::wstring GrabCommand::ItemsMarkup(IHTMLElement* body) {
  std::vector<ComPtr<IHTMLElement>> grabbed = context.elements;
  // The search runs only for an empty selection; chosen elements are taken as they are, in the
  // order the context holds them.
  if (grabbed.empty()) grabbed = FindAutoSelectContent(body).elements;
  std::wstring items;
  bool first = true;
  for (auto& element : grabbed) {
    // The rule goes before each item but the first: three items get two rules, with none at either
    // end.
    if (!first) items += L"<hr width=\"100%\"/>";
    items += ItemMarkup(element.get());
    first = false;
  }
  return items;
}

ComPtr<IHTMLDOMNode> GrabCommand::Build(IHTMLElement* body, const std::wstring& styleName) {
  ComPtr<IHTMLDOMNode> newBody = readable::ShallowCopy(ComPtr<IHTMLElement>(body).As<IHTMLDOMNode>().get());
  auto element = newBody.As<IHTMLElement>();
  if (!element) return nullptr;
  // The items are read from the page's current body, which is still in place here; the new one is
  // not swapped in until Build has returned.
  std::wstring items = ItemsMarkup(body);
  std::wstring title, url;
  context.document->get_title(&title);
  context.document->get_URL(&url);
  element->put_innerHTML(PageMarkup(title, url, items));
  element->put_id(L"readable_body");
  element->put_className(PageStyles::Instance().GetStyleClass(styleName));
  return newBody;
}

void GrabCommand::Execute() {
  context.savedValues.clear();
  ComPtr<IHTMLElement> body = context.Body();
  auto bodyNode = body.As<IHTMLDOMNode>();
  if (!bodyNode) return;
  std::wstring name = readable::ResolveStyleName(pageStyle_);
  // Read afresh on every run: a changed setting or style file takes effect on redo.
  context.styleText = PageStyles::Instance().GetStyleText(name);
  if (!context.builtBody) {
    ComPtr<IHTMLDOMNode> built = Build(body.get(), name);
    if (!built) {
      context.styleText.clear();  // nothing applied, so Undo has nothing to take off
      return;
    }
    // The old body is recorded together with the new one and only after a successful build. On
    // redo this block is skipped, so savedBody remains the body from before the first grab.
    context.savedBody = bodyNode;
    context.builtBody = built;
  }
  readable::ApplyStyleText(context, name, context.styleText);
  readable::SwapBody(context, context.builtBody.get());
  context.ScrollToTop();
}

// Does nothing on a page without a body. Otherwise the old body returns first, then the style text
// comes off.
void GrabCommand::Undo() {
  if (!context.Body()) return;
  readable::RestoreSavedBody(context);
  readable::RemoveStyleText(context);
  context.ScrollToTop();
}
