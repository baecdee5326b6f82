/*
 * Takes HTML text, finds the element holding its main content and returns the title with that
 * content as markup or text. The shorter overload only supplies the process-wide parameters; the
 * longer one does the work in a fixed order: set up COM, parse, score, join the parts into one
 * element, fix URLs, clean, serialize. Joining and the later steps change the parsed tree itself,
 * so scoring has to come before them.
 */
#include "extraction/HtmlExtractor.h"

#include "document/Cleaning.h"
#include "document/Serialization.h"
#include "document/Urls.h"
#include "extraction/ContentCleaner.h"
#include "extraction/TextScore.h"

namespace {

// COM for the calling thread, for as long as the call lasts.
class ComScope {
 public:
  // S_FALSE, for a thread already initialized, counts as success and needs its own CoUninitialize.
  // Only a failure, such as a thread in another apartment model, must not be balanced.
  ComScope() : initialized_(SUCCEEDED(CoInitialize(nullptr))) {}
  ~ComScope() {
    if (initialized_) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool initialized_;
};

// One element holding the content: the winner alone, or a new div in its place that the gathered
// siblings move into (what lay between them is left out).
ComPtr<IHTMLElement> ContentHolder(IHTMLDocument2* document, const std::vector<ComPtr<IHTMLElement>>& content) {
  if (content.size() < 2) return content.empty() ? nullptr : content.front();
  ComPtr<IHTMLElement> holder;
  if (FAILED(document->createElement(L"div", holder.put())) || !holder) return content.front();
  ComPtr<IHTMLElement> placed;
  auto first = content.front().As<IHTMLElement2>();
  // Placed while the first part still marks the spot; once parts move, that position is gone.
  if (!first || FAILED(first->insertAdjacentElement(L"beforeBegin", holder.get(), placed.put())))
    return content.front();
  auto holderNode = holder.As<IHTMLDOMNode>();
  for (const auto& part : content) {
    ComPtr<IHTMLDOMNode> moved;
    // Appending a node that is already in the tree moves it, so the parts keep the order of the
    // list.
    if (auto node = part.As<IHTMLDOMNode>()) holderNode->appendChild(node.get(), moved.put());
  }
  return holder;
}

}  // namespace

std::vector<std::wstring> ExtractFromHtml(const ExtractionParameters& parameters, const std::wstring& pageUrl,
                                          const std::wstring& html, bool asMarkup) {
  // Declared before the COM pointers so that it is destroyed after them: they must be released
  // before CoUninitialize.
  ComScope com;
  ComPtr<IHTMLDocument2> document = ParseDetached(html);
  ComPtr<IHTMLElement> body;
  if (!document || FAILED(document->get_body(body.put())) || !body) return {};
  BSTR title;
  document->get_title(&title);
  ComPtr<IHTMLElement> content = ContentHolder(document.get(), ScoreTextCandidates(parameters, body.get()).content);
  if (!content) return {title};
  FixUrls(content.get(), pageUrl, kFixImages | kFixLinks);
  CleanTree(content.get(), kCleanHidden);
  CleanContent(parameters, content.get());
  return {title, asMarkup ? GetOuterHTML(content.get()) : GetInnerText(content.get())};
}

std::vector<std::wstring> ExtractFromHtml(const std::wstring& pageUrl, const std::wstring& html, bool asMarkup) {
  return ExtractFromHtml(ExtractionParameters::Instance(), pageUrl, html, asMarkup);
}
