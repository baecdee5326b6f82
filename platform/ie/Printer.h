// Printing a browser's document: beforeprint, rendering to where the shell said (PDF through
// headless Chromium when installed, else our own renderer; or the markup as .html), afterprint.
// Preview renders page images into a folder. Both are recorded in the transcript.
#pragma once

#include <string>
#include <vector>

namespace vl::ie {

class WebBrowser;

// Where the next prints and previews go; empty: files in the state folder.
void SetPrintDestination(const std::string& path);
std::string PrintDestination();
void PrintDocument(WebBrowser& browser, bool preview);

// The argument vector Chromium is started with (no shell ever sees it).
std::vector<std::string> ChromiumArguments(const std::string& program, const std::string& profileDir,
                                           const std::string& pdfPath, const std::string& pageUrl, bool asRoot);
// The Chromium program on PATH, or empty.
std::string FindChromium();
// Runs a program with an argument vector; its exit status, or -1 when it could not run or timed out.
int RunProgram(const std::vector<std::string>& argv, int timeoutSeconds);

}  // namespace vl::ie
