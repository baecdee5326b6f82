/*
 * Builds the text of a page of links in two stages. First PageMarkup lays out numbered sections
 * with a placeholder in each; later the header and content of a fetched page replace the inside of
 * its section. HeaderId and ContentId tie the stages together, since the worker finds its targets
 * by the same numbers. Fetched items must go through CleanFetchedMarkup before ContentMarkup,
 * which joins them unescaped.
 */
#include "commands/GrabLinksMarkup.h"

#include "commands/ReadableBody.h"
#include "document/Cleaning.h"
#include "document/ElementUtils.h"
#include "document/Serialization.h"
#include "document/Urls.h"
#include "vl/html.h"
#include "vl/text.h"

namespace grablinks {
namespace {

constexpr LONG kRemoveEverything = kRemoveScript | kRemoveStyle | kRemoveIframe | kRemoveObject | kRemoveEmbed |
                                   kRemoveApplet | kRemoveForm | kRemoveComment;

// Title and URL are escaped here because they come from links and may hold markup characters.
// Index 0 gives the ids readable_header_0 and readable_content_0.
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

// Two items give two divs with one rule between them. An empty list gives an empty text, which the
// section writer takes as leaving the section alone.
std::wstring ContentMarkup(const std::vector<std::wstring>& items) {
  std::wstring markup;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) markup += L"<hr width='100%'/>";
    markup += L"<div class='readable_content_item'>" + items[i] + L"</div>";
  }
  return markup;
}

std::wstring CleanFetchedMarkup(const std::wstring& pageUrl, const std::wstring& markup) {
  // The fragment is wrapped in a full document so that its content can be reached through the
  // body. If parsing fails or there is no body, the result is empty rather than the uncleaned
  // input.
  ComPtr<IHTMLDocument2> document = ParseDetached(L"<html><body>" + markup + L"</body></html>");
  ComPtr<IHTMLElement> body;
  if (!document || FAILED(document->get_body(body.put())) || !body) return L"";
  RemoveTags(body.get(), kRemoveEverything);
  CleanTree(body.get(), kCleanHidden | kCleanScripting);
  // Every handler and script URL, not a list of names: pages use handlers no list foresees.
  vl::RemoveHtmlActiveContent(body.get());
  // Left relative, a link would lead to the user's page rather than to the one it came from.
  FixUrls(body.get(), pageUrl, kFixAnchors | kFixImages);
  return GetInnerHTML(body.get());
}

std::wstring EscapeText(const std::wstring& text) { return readable::EscapeText(text); }

std::wstring EscapeSingleQuoted(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  // The general escaping runs first and the apostrophes are replaced in its result. The other way
  // round, the ampersand of each new &#39; would be escaped again. A URL ending in a'b comes out
  // ending in a&#39;b and cannot close the single-quoted href in HeaderMarkup.
  for (wchar_t c : readable::EscapeAttribute(text)) {
    if (c == L'\'') out += L"&#39;";
    else out += c;
  }
  return out;
}

bool IsScriptUrl(const std::wstring& url) { return vl::IsHtmlScriptUrl(url); }

}  // namespace grablinks
