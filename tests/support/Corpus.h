// The real pages beside the checkout: VL_CORPUS_DIR/articles/<name>/source.html (../shared/corpus). A
// lone clone has none; the tests that need them skip, naming the folder they looked in.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace vltest {

inline std::filesystem::path CorpusArticles() { return std::filesystem::path(VL_CORPUS_DIR) / "articles"; }

inline std::string NoCorpus() {
  return "no corpus: " + CorpusArticles().string() + " is missing (the real pages live in ../shared/corpus)";
}

// The pages' source.html files in name order, at most limit of them.
inline std::vector<std::filesystem::path> CorpusSources(std::size_t limit = SIZE_MAX) {
  std::vector<std::filesystem::path> pages;
  std::error_code ec;
  for (const auto& dir : std::filesystem::directory_iterator(CorpusArticles(), ec))
    if (std::filesystem::exists(dir.path() / "source.html")) pages.push_back(dir.path() / "source.html");
  std::sort(pages.begin(), pages.end());
  if (pages.size() > limit) pages.resize(limit);
  return pages;
}

// For a suite with one test per page: the pages, or a single empty path standing for the missing
// corpus, whose test skips (if (GetParam().empty()) GTEST_SKIP() << NoCorpus();).
inline std::vector<std::filesystem::path> CorpusSourcesOrMissing() {
  auto pages = CorpusSources();
  if (pages.empty()) pages.emplace_back();
  return pages;
}

// A test name from the page's folder ("ars_1"); "missing_corpus" for the stand-in.
inline std::string CorpusPageName(const std::filesystem::path& page) {
  std::string name = page.parent_path().filename().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name.empty() ? "missing_corpus" : name;
}

}  // namespace vltest
