// Fetching what a URL names: file:, http(s):, about:, and every scheme registered under
// PROTOCOLS\Handler through its pluggable protocol object. Runs on the calling (tab) thread.
#pragma once

#include <string>

#include "vl/com.h"

namespace vl::ie {

struct PageData {
  bool ok = false;
  LONG status = 0;  // HTTP status, or an HRESULT-style error code for other failures
  std::string bytes;
  std::string mimeType;  // as the source reported it, lower case, without parameters
  std::string charset;   // from the HTTP header, if any
  std::wstring error;    // why it failed, for the error page
};

std::wstring SchemeOf(const std::wstring& url);
// Offline, nothing remote is fetched: http(s) pages and resources fail at once.
void SetOffline(bool offline);
bool Offline();
PageData LoadUrl(const std::wstring& url);
// Through the registered handler of the URL's scheme; ok=false when no handler is registered.
PageData LoadThroughProtocol(const std::wstring& url);
// A relative reference resolved against a base URL (enough for href and src of pages).
std::wstring ResolveUrl(const std::wstring& base, const std::wstring& ref);
// "file:///a/b%20c.html" -> "/a/b c.html"; empty for anything else.
std::string FilePathFromUrl(const std::wstring& url);
std::wstring FileUrlFromPath(const std::string& absolutePath);

}  // namespace vl::ie
