// How well a parameters file finds the corpus pages' content: the token F1 of ExtractFromHtml's
// text against each page's expected text, per page (-v) and as the mean over the corpus.
// Usage: bench_grab_score [-v] PARAMS.xml...
#include <cwctype>
#include <iostream>
#include <map>

#include "CorpusPages.h"
#include "extraction/ExtractionParameters.h"
#include "extraction/HtmlExtractor.h"

namespace {

using Bag = std::map<std::wstring, int>;

// Words: runs of letters and digits, lower-cased.
Bag Tokens(const std::wstring& text) {
  Bag bag;
  std::wstring word;
  // The added space ends the last word, which would otherwise never be counted. "Go, go 2x" gives
  // go 2 and 2x 1.
  for (wchar_t c : text + L" ") {
    if (std::iswalnum(static_cast<wint_t>(c))) {
      word += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    } else if (!word.empty()) {
      ++bag[word];
      word.clear();
    }
  }
  return bag;
}

// Counts repeats: a word matches as often as both sides have it. Found {a:3, b:1} against expected
// {a:2} has 2 in common, so precision is 2/4, recall 2/2 and the score about 0.67.
double F1(const Bag& found, const Bag& expected) {
  long common = 0, nf = 0, ne = 0;
  for (auto& [w, n] : found) {
    nf += n;
    auto it = expected.find(w);
    if (it != expected.end()) common += std::min(n, it->second);
  }
  for (auto& [w, n] : expected) ne += n;
  // Also keeps the divisions below from a zero divisor, as an empty bag on either side ends here.
  if (common == 0) return 0;
  double p = double(common) / nf, r = double(common) / ne;
  return 2 * p * r / (p + r);
}

struct Page {
  std::string name;
  std::wstring html;
  Bag expected;
};

}  // namespace

int main(int argc, char** argv) {
  // Must come before the first Tokens call, because iswalnum and towlower follow the locale and
  // decide which non-ASCII letters make words.
  std::setlocale(LC_ALL, "C.UTF-8");
  CoInitialize(nullptr);
  bool verbose = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) (std::string(argv[i]) == "-v" ? (void)(verbose = true) : files.push_back(argv[i]));
  std::vector<Page> pages;
  // Read and tokenized once, then shared by all the parameters files.
  for (const auto& dir : corpus::Pages())
    pages.push_back({dir.filename().string(), corpus::Decode(corpus::Read(dir / "source.html")),
                     Tokens(corpus::BodyText(corpus::Read(dir / "expected.html")))});
  for (const std::string& file : files) {
    ExtractionParameters parameters;
    if (parameters.Load(vl::FromUtf8(file)) != 0) {
      std::cerr << "cannot read " << file << "\n";
      return 1;
    }
    double sum = 0;
    for (const Page& page : pages) {
      auto found = ExtractFromHtml(parameters, L"http://fakehost/" + vl::FromUtf8(page.name) + L"/", page.html, false);
      // Without a content part the page scores 0 yet still counts in the mean.
      double f1 = F1(Tokens(found.size() > 1 ? found[1] : L""), page.expected);
      sum += f1;
      if (verbose) std::cout << page.name << "\t" << f1 << "\n";
    }
    // Each page weighs the same, whatever its length.
    std::cout << file << "\tmean F1 " << sum / pages.size() << "\n";
  }
  return 0;
}
