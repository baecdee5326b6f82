/*
 * Fetches what a URL names and hands it back as one PageData, choosing the route by the scheme.
 * Files are read from disk and web addresses go through libcurl, both with the same size limit;
 * about: gives an empty page, and other schemes go to their protocol handler. Expected failures
 * are returned as data with a status and a text, so callers must look at ok first. A call blocks
 * its thread until the fetch is over. The offline flag is shared by all threads and is read before
 * an HTTP request is set up.
 */
#include "PageLoader.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <vector>

#include "vl/text.h"
#include "vl/url.h"

namespace vl::ie {
namespace {

// Pages bigger than this are refused: outside input never exhausts memory.
constexpr std::size_t kMaxPageBytes = std::size_t{256} << 20;

bool StartsWith(const std::wstring& s, const wchar_t* prefix) { return s.rfind(prefix, 0) == 0; }

// Splits a Content-Type value: "Text/HTML; charset=UTF-8" gives "text/html" and the charset
// "UTF-8". charset may be null and is left untouched when the header names none.
std::string LowerMime(std::string type, std::string* charset) {
  auto semi = type.find(';');
  if (semi != std::string::npos) {
    std::string params = type.substr(semi + 1);
    type.resize(semi);
    std::string lower = params;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    auto at = lower.find("charset=");
    if (charset && at != std::string::npos) {
      // The position found in the lower-case copy fits params too, as both have the same length;
      // cutting from params keeps the charset's own case. The 8 skips "charset=".
      std::string value = params.substr(at + 8);
      value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
      auto end = value.find_first_of("; \t");
      *charset = value.substr(0, end);
    }
  }
  type.erase(std::remove_if(type.begin(), type.end(), ::isspace), type.end());
  std::transform(type.begin(), type.end(), type.begin(), ::tolower);
  return type;
}

PageData Failure(LONG status, std::wstring why) {
  PageData d;
  d.status = status;
  d.error = std::move(why);
  return d;
}

PageData LoadFile(const std::wstring& url) {
  const std::string path = FilePathFromUrl(url);
  // Checked before opening, so that folders, devices and oversized files are turned away without
  // reading a byte.
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0)
    return Failure(404, L"The file " + FromUtf8(path) + L" cannot be opened.");
  if (!S_ISREG(st.st_mode)) return Failure(403, L"" + FromUtf8(path) + L" is not a file that can be shown.");
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxPageBytes)
    return Failure(413, L"The file " + FromUtf8(path) + L" is larger than 256 MiB.");
  std::ifstream in(path, std::ios::binary);
  if (!in) return Failure(404, L"The file " + FromUtf8(path) + L" cannot be opened.");
  PageData d;
  d.bytes.resize(static_cast<std::size_t>(st.st_size));
  in.read(d.bytes.data(), static_cast<std::streamsize>(d.bytes.size()));
  // Cuts the buffer to what was really read, in case the file became shorter after stat.
  d.bytes.resize(static_cast<std::size_t>(in.gcount()));
  d.ok = true;
  d.status = 200;
  // Looking for the last dot or slash keeps a dot in a folder name from passing as an extension:
  // "/a.b/readme" has none and is treated as HTML.
  auto dot = path.find_last_of("./");
  std::string ext = dot != std::string::npos && path[dot] == '.' ? path.substr(dot) : "";
  std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
  if (ext == ".txt") d.mimeType = "text/plain";
  else if (ext == ".png" || ext == ".gif" || ext == ".jpg" || ext == ".jpeg") d.mimeType = "image/" + ext.substr(1);
  else d.mimeType = "text/html";
  return d;
}

std::size_t CollectBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* out = static_cast<std::string*>(user);
  const std::size_t n = size * count;
  // libcurl delivers the body in pieces, so the limit is tested on the running total, before the
  // piece is appended.
  if (out->size() + n > kMaxPageBytes) return 0;  // aborts the transfer
  out->append(data, n);
  return n;
}

std::atomic<bool> g_offline{false};

PageData LoadHttp(const std::wstring& url) {
  if (g_offline) return Failure(-1, L"Working offline: " + url + L" is not fetched.");
  CURL* curl = curl_easy_init();
  if (!curl) return Failure(-1, L"The HTTP client is not available.");
  PageData d;
  const std::string target = ToUtf8(url);
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CollectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &d.bytes);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  // Keeps libcurl from using signals for its timeouts, which would not suit a process with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  // Also keeps a redirect from leading to another scheme, such as file:.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; Trident/4.0)");
  const CURLcode rc = curl_easy_perform(curl);
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  char* type = nullptr;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
  // The type string belongs to the curl handle, so it has to be copied before the cleanup below.
  if (type) d.mimeType = LowerMime(type, &d.charset);
  curl_easy_cleanup(curl);
  d.status = static_cast<LONG>(code);
  if (rc != CURLE_OK) {
    d.error = FromUtf8(error[0] ? error : curl_easy_strerror(rc));
    // When no HTTP status arrived, the negated curl code takes its place: a timeout, code 28,
    // gives -28. If the transfer broke off after the status, that status stays and ok is still
    // false.
    if (!code) d.status = -static_cast<LONG>(rc);
    return d;
  }
  // An error answer keeps its body in bytes, although ok is false.
  d.ok = code < 400;
  if (!d.ok) d.error = L"The server answered " + std::to_wstring(code) + L".";
  return d;
}

}  // namespace

void SetOffline(bool offline) { g_offline = offline; }
bool Offline() { return g_offline; }

std::wstring SchemeOf(const std::wstring& url) {
  auto colon = url.find(L':');
  if (colon == std::wstring::npos || colon == 0) return {};
  for (std::size_t i = 0; i < colon; ++i) {
    wchar_t c = url[i];
    if (!(iswalnum(c) || c == L'+' || c == L'-' || c == L'.')) return {};
  }
  return ToLowerAscii(url.substr(0, colon));
}

std::string FilePathFromUrl(const std::wstring& url) {
  if (SchemeOf(url) != L"file") return {};
  std::wstring rest = url.substr(5);
  // The query and fragment are cut before unescaping, so an escaped %3F or %23 stays part of the
  // file name.
  auto cut = rest.find_first_of(L"?#");
  if (cut != std::wstring::npos) rest.resize(cut);
  // Each cut leaves the slash that begins the path: "//localhost/a" loses 11 characters and "///a"
  // loses 2, both giving "/a".
  if (StartsWith(rest, L"//localhost/")) rest = rest.substr(11);
  else if (StartsWith(rest, L"///")) rest = rest.substr(2);
  else if (StartsWith(rest, L"//")) return {};  // another host's files are not ours
  return vl::UnescapeUrl(ToUtf8(rest));
}

// Escapes byte by byte, so a space becomes %20. '%', '?' and '#' are not in the list of plain
// characters and are escaped too; otherwise FilePathFromUrl would cut or decode the name wrongly
// on the way back.
std::wstring FileUrlFromPath(const std::string& absolutePath) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : absolutePath) {
    if (isalnum(c) || std::string_view("/-._~!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return FromUtf8(out);
}

std::wstring ResolveUrl(const std::wstring& base, const std::wstring& ref) { return vl::CombineUrl(base, ref); }

PageData LoadUrl(const std::wstring& url) {
  const std::wstring scheme = SchemeOf(url);
  if (scheme == L"about") {
    PageData d;
    d.ok = true;
    d.mimeType = "text/html";
    return d;
  }
  if (scheme == L"file") return LoadFile(url);
  if (scheme == L"http" || scheme == L"https") return LoadHttp(url);
  // A relative reference ends here, so it must go through ResolveUrl first.
  if (scheme.empty()) return Failure(-1, L"The address " + url + L" is not valid.");
  return LoadThroughProtocol(url);
}

}  // namespace vl::ie
