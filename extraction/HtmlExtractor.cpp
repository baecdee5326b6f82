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
  ComScope() : initialized_(SUCCEEDED(CoInitialize(nullptr))) {}
  ~ComScope() {
    if (initialized_) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool initialized_;
};

}  // namespace

std::vector<std::wstring> ExtractFromHtml(const ExtractionParameters& parameters, const std::wstring& pageUrl,
                                          const std::wstring& html, bool asMarkup) {
  ComScope com;
  ComPtr<IHTMLDocument2> document = ParseDetached(html);
  ComPtr<IHTMLElement> body;
  if (!document || FAILED(document->get_body(body.put())) || !body) return {};
  BSTR title;
  document->get_title(&title);
  ComPtr<IHTMLElement> content = ScoreTextContent(parameters, body.get());
  if (!content) return {title};
  FixUrls(content.get(), pageUrl, kFixImages | kFixLinks);
  CleanTree(content.get(), kCleanHidden);
  CleanContent(parameters, content.get());
  return {title, asMarkup ? GetOuterHTML(content.get()) : GetInnerText(content.get())};
}

std::vector<std::wstring> ExtractFromHtml(const std::wstring& pageUrl, const std::wstring& html, bool asMarkup) {
  return ExtractFromHtml(ExtractionParameters::Instance(), pageUrl, html, asMarkup);
}
