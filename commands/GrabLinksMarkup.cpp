#include "commands/GrabLinksMarkup.h"

#include "commands/ReadableBody.h"
#include "document/Cleaning.h"
#include "document/ElementUtils.h"
#include "document/Serialization.h"
#include "document/Urls.h"
#include "vl/text.h"

namespace grablinks {
namespace {

constexpr LONG kRemoveEverything = kRemoveScript | kRemoveStyle | kRemoveIframe | kRemoveObject | kRemoveEmbed |
                                   kRemoveApplet | kRemoveForm | kRemoveComment;

// Handlers a browser would run; the document cleaner knows only the most common ones.
constexpr const wchar_t* kEventAttributes[] = {
    L"onabort",       L"onactivate",     L"onafterprint",  L"onafterupdate", L"onbeforeactivate",
    L"onbeforecopy",  L"onbeforecut",    L"onbeforeeditfocus", L"onbeforepaste", L"onbeforeprint",
    L"onbeforeunload", L"onbeforeupdate", L"onbounce",     L"oncontextmenu", L"oncontrolselect",
    L"oncopy",        L"oncut",          L"ondataavailable", L"ondatasetchanged", L"ondatasetcomplete",
    L"ondeactivate",  L"ondrag",         L"ondragend",     L"ondragenter",   L"ondragleave",
    L"ondragover",    L"ondragstart",    L"ondrop",        L"onerror",       L"onerrorupdate",
    L"onfilterchange", L"onfinish",      L"onfocusin",     L"onfocusout",    L"onhashchange",
    L"onhelp",        L"oninput",        L"onlayoutcomplete", L"onlosecapture", L"onmessage",
    L"onmouseenter",  L"onmouseleave",   L"onmousewheel",  L"onmove",        L"onmoveend",
    L"onmovestart",   L"onpaste",        L"onpropertychange", L"onreadystatechange", L"onresize",
    L"onresizeend",   L"onresizestart",  L"onrowenter",    L"onrowexit",     L"onrowsdelete",
    L"onrowsinserted", L"onscroll",      L"onselectionchange", L"onselectstart", L"onstart",
    L"onstop",        L"ontimeerror",    L"onwheel",       L"onpointerdown", L"onpointerup",
    L"onpointermove", L"onanimationstart", L"onanimationend", L"ontransitionend", L"ontoggle",
    L"oninvalid",     L"onsearch",       L"onshow",        L"onpageshow",    L"onpagehide",
};

// Attributes whose value a browser follows or loads.
constexpr const wchar_t* kUrlAttributes[] = {L"href", L"src", L"action", L"formaction", L"background",
                                             L"dynsrc", L"lowsrc", L"data"};

void RemoveEventsAndScriptUrls(IHTMLElement* element) {
  for (const wchar_t* name : kEventAttributes) element->removeAttribute(name, 0, nullptr);
  for (const wchar_t* name : kUrlAttributes)
    if (std::wstring value = dom::Attribute(element, name); value != kUndefined && IsScriptUrl(value))
      element->removeAttribute(name, 0, nullptr);
}

std::wstring Section(std::size_t index, const Link& link) {
  return L"<h1 class=\"readable_header\" id=\"" + HeaderId(index) + L"\"><a href=\"" +
         readable::EscapeAttribute(link.second) + L"\">" + readable::EscapeText(link.first) +
         L"</a></h1><br></br><div class=\"readable_content\" id=\"" + ContentId(index) +
         L"\"><div class=\"readable_content_item\">" + kLoading + L"</div></div>";
}

}  // namespace

std::wstring HeaderId(std::size_t index) { return L"readable_header_" + std::to_wstring(index); }
std::wstring ContentId(std::size_t index) { return L"readable_content_" + std::to_wstring(index); }

std::wstring PageMarkup(const std::vector<Link>& links) {
  std::wstring markup = L"<div id=\"readable_container\"><div id=\"readable\">";
  for (std::size_t k = 0; k < links.size(); ++k) {
    if (k > 0) markup += L"<hr width=\"100%\"/>";
    markup += Section(k, links[k]);
  }
  return markup + L"</div></div>";
}

std::wstring HeaderMarkup(const std::wstring& url, const std::wstring& title) {
  return L"<a href='" + EscapeSingleQuoted(url) + L"'>" + EscapeText(title) + L"</a>";
}

std::wstring ContentMarkup(const std::vector<std::wstring>& items) {
  std::wstring markup;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) markup += L"<hr width='100%'/>";
    markup += L"<div class='readable_content_item'>" + items[i] + L"</div>";
  }
  return markup;
}

std::wstring CleanFetchedMarkup(const std::wstring& pageUrl, const std::wstring& markup) {
  ComPtr<IHTMLDocument2> document = ParseDetached(L"<html><body>" + markup + L"</body></html>");
  ComPtr<IHTMLElement> body;
  if (!document || FAILED(document->get_body(body.put())) || !body) return L"";
  RemoveTags(body.get(), kRemoveEverything);
  CleanTree(body.get(), kCleanHidden | kCleanScripting);
  for (const auto& element : dom::AllOf(body.get())) RemoveEventsAndScriptUrls(element.get());
  // Left relative, a link would lead to the user's page rather than to the one it came from.
  FixUrls(body.get(), pageUrl, kFixAnchors | kFixImages);
  return GetInnerHTML(body.get());
}

std::wstring EscapeText(const std::wstring& text) { return readable::EscapeText(text); }

std::wstring EscapeSingleQuoted(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : readable::EscapeAttribute(text)) {
    if (c == L'\'') out += L"&#39;";
    else out += c;
  }
  return out;
}

bool IsScriptUrl(const std::wstring& url) {
  // Browsers ignore leading blanks and control characters before a scheme.
  std::size_t start = 0;
  while (start < url.size() && url[start] <= L' ') ++start;
  std::wstring lower = vl::ToLowerAscii(url.substr(start));
  return lower.starts_with(L"javascript:") || lower.starts_with(L"vbscript:");
}

}  // namespace grablinks
