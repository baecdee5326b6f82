// A printout's words as a reader finds them: the output of a command run for it (poppler's tools), and
// text without the soft hyphens that show only where a line breaks.
#pragma once

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace vltest {

// Standard output of a shell command, standard error dropped; empty when it cannot be run.
inline std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

inline std::string WithoutSoftHyphens(std::string text) {
  for (const char* shy : {"\xC2\xAD", "&shy;"})
    for (std::size_t at; (at = text.find(shy)) != std::string::npos;) text.erase(at, std::strlen(shy));
  return text;
}

inline std::string PdfText(const std::filesystem::path& pdf) {
  return WithoutSoftHyphens(Capture("pdftotext -enc UTF-8 '" + pdf.string() + "' -"));
}

}  // namespace vltest
