// Printing a browser's document: beforeprint, rendering to where the shell said (PDF by the document's
// own layout engine, on the paper chosen or the locale's; or the markup as .html), afterprint.
// Preview renders page images into a folder. Both are recorded in the transcript.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vl::ie {

class WebBrowser;

// Where the next prints and previews go; empty: files in the state folder.
void SetPrintDestination(const std::string& path);
std::string PrintDestination();
// headerFooter: the request's own choice of page furniture, in place of SetPrintHeaderFooter's.
void PrintDocument(WebBrowser& browser, bool preview, std::optional<bool> headerFooter = std::nullopt);

// Paper in CSS pixels (96 per inch).
struct PaperSize {
  double width = 0;
  double height = 0;
};
PaperSize PaperA4();
PaperSize PaperLetter();
// "a4" or "letter" in any letter case.
std::optional<PaperSize> PaperByName(const std::string& name);
// The paper of the user's locale (LC_ALL, LC_PAPER, LANG), A4 when it says none.
PaperSize LocalePaper();
// The paper prints use; none set: what the page's @page rule names, else the locale's.
void SetPrintPaper(std::optional<PaperSize> paper);
PaperSize PrintPaper();
// The margin on every side in CSS pixels, in place of the page's own @page margin; none: the page's.
void SetPrintMargin(std::optional<double> margin);
std::optional<double> PrintMargin();
// Whether prints carry the title, address, date and page numbers in their margins.
void SetPrintHeaderFooter(bool on);
bool PrintHeaderFooter();

// The argument vector Chromium is started with (no shell ever sees it).
std::vector<std::string> ChromiumArguments(const std::string& program, const std::string& profileDir,
                                           const std::string& pdfPath, const std::string& pageUrl, bool asRoot);
// The Chromium program on PATH, or empty.
std::string FindChromium();
// Runs a program with an argument vector; its exit status, or -1 when it could not run or timed out.
int RunProgram(const std::vector<std::string>& argv, int timeoutSeconds);

}  // namespace vl::ie
