/*
 * Runs HTTP transfers through libcurl and hands out the answer as status, headers, text or a
 * parsed document. open stores the request and moves state_ to 1, send moves it to 2, and Perform
 * sets 4 once the transfer has ended; abort returns it to 0. Perform works on local copies and
 * holds mutex_ only to read the request and to publish the response, so getters stay responsive
 * during a transfer. The worker is stopped through aborted_, which the progress callback polls,
 * and it must be joined without holding mutex_, since Perform needs that lock to finish.
 */
#include "XmlHttpRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

#include "XmlDocument.h"
#include "XmlText.h"
#include "vl/text.h"

namespace vl::xml {
namespace {

std::string Lower(std::string s) {
  // Taking unsigned char matters: std::tolower is undefined for the negative values a plain char
  // can hold.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string Trim(std::string s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && ws(s.back())) s.pop_back();
  std::size_t b = 0;
  while (b < s.size() && ws(s[b])) ++b;
  return s.substr(b);
}

// What the libcurl callbacks write to. The pointers refer to Perform's local response and the
// request's abort flag, so both must outlive curl_easy_perform.
struct Transfer {
  std::string* body;
  std::vector<std::pair<std::string, std::string>>* headers;
  std::string* statusText;
  const std::atomic<bool>* aborted;
  bool tooLarge = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // Checked before appending, so the stored body never exceeds kMaxBody; a body of exactly
  // 67,108,864 bytes is still accepted.
  if (t->body->size() + n > HttpRequest::kMaxBody) {
    t->tooLarge = true;
    return 0;  // stops the transfer
  }
  t->body->append(data, n);
  return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // libcurl passes one header line per call, without a terminating null, so the length must come
  // from the arguments.
  std::string line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (after a redirect or 100 Continue): headers start afresh.
    t->headers->clear();
    // The reason phrase follows the second space: "HTTP/1.1 404 Not Found" has spaces at 8 and 12,
    // so the text from 13 on is kept. A line with no second space gives an empty phrase.
    std::size_t sp = line.find(' ');
    sp = sp == std::string::npos ? sp : line.find(' ', sp + 1);
    *t->statusText = sp == std::string::npos ? std::string() : Trim(line.substr(sp + 1));
  } else if (std::size_t colon = line.find(':'); colon != std::string::npos) {
    // Split at the first colon only, so a value such as a URL keeps its own colons. The blank line
    // that ends the headers has no colon and is skipped.
    t->headers->emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  }
  return size * count;
}

// A nonzero result makes libcurl end the transfer, which is how abort, open and the destructor
// stop a running worker.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->aborted->load() ? 1 : 0;
}

// Finds the charset in lower case and without quotes: text/html; charset="UTF-8" gives utf-8.
// Empty when none is named.
std::string CharsetOf(const std::string& contentType) {
  std::string lower = Lower(contentType);
  std::size_t at = lower.find("charset=");
  if (at == std::string::npos) return {};
  std::string cs = lower.substr(at + 8);
  cs = cs.substr(0, cs.find_first_of("; "));
  cs.erase(std::remove(cs.begin(), cs.end(), '"'), cs.end());
  return cs;
}

bool ReadBool(const VARIANT& v, bool fallback) {
  if (v.vt == VT_BOOL) return v.boolVal != VARIANT_FALSE;
  if (v.vt == VT_I4 || v.vt == VT_INT) return v.lVal != 0;
  return fallback;
}

// Anything but a string becomes empty text, so send transmits string bodies only.
std::string ReadText(const VARIANT& v) { return v.vt == VT_BSTR ? vl::ToUtf8(v.bstrVal) : std::string(); }

}  // namespace

HttpRequest::~HttpRequest() {
  // Set before the join so a running transfer ends at its next progress call; the worker uses this
  // object and must be finished before the members go.
  aborted_ = true;
  Join();
}

void HttpRequest::Join() {
  // A thread cannot join itself, hence the id check.
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

HRESULT HttpRequest::open(BSTR method, BSTR url, VARIANT async, VARIANT user, VARIANT password) {
  if (method.empty() || url.empty()) return E_INVALIDARG;
  std::string u = vl::ToUtf8(url);
  // Checked before any state changes, so a refused URL leaves the previous request and its
  // response intact.
  std::string scheme = Lower(u.substr(0, u.find(':')));
  if (scheme != "http" && scheme != "https") return E_INVALIDARG;  // only the web, never local files
  // Stops a transfer still running from an earlier send. The join comes before the lock because
  // Perform takes mutex_ to publish its result, and aborted_ is cleared only after it, or the old
  // worker could miss the signal.
  aborted_ = true;
  Join();
  std::lock_guard<std::mutex> lock(mutex_);
  aborted_ = false;
  method_ = vl::ToUpperAscii(method).empty() ? "GET" : vl::ToUtf8(vl::ToUpperAscii(method));
  url_ = u;
  async_ = ReadBool(async, true);
  user_ = ReadText(user);
  password_ = ReadText(password);
  requestHeaders_.clear();
  response_ = Response{};
  result_ = S_OK;
  state_ = 1;
  return S_OK;
}

HRESULT HttpRequest::setRequestHeader(BSTR header, BSTR value) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Headers can be added only between open and send; the next open clears them.
  if (state_ != 1) return E_UNEXPECTED;
  std::string h = vl::ToUtf8(header), v = vl::ToUtf8(value);
  if (h.empty() || h.find_first_of(":\r\n") != std::string::npos || v.find_first_of("\r\n") != std::string::npos)
    return E_INVALIDARG;  // no header injection
  // A name set twice is sent as two header lines, not merged.
  requestHeaders_.push_back(h + ": " + v);
  return S_OK;
}

HRESULT HttpRequest::send(VARIANT body) {
  std::string data = ReadText(body);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ != 1) return E_UNEXPECTED;
    // Claimed under the lock, so a second send without a new open gets E_UNEXPECTED.
    state_ = 2;
  }
  if (!async_) return Perform(data);
  // The body is captured by value because the caller's string is gone once send returns. Failures
  // of this path do not reach send's result: the request ends in state 4 with status 0 and no
  // content.
  worker_ = std::thread([this, data] { Perform(data); });
  return S_OK;
}

HRESULT HttpRequest::Perform(const std::string& body) {
  Response r;
  Transfer t{&r.body, &r.headers, &r.statusText, &aborted_};
  CURL* curl = curl_easy_init();
  if (!curl) return E_OUTOFMEMORY;
  std::string method, url, user, password;
  curl_slist* headers = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    method = method_, url = url_, user = user_, password = password_;
    for (const std::string& h : requestHeaders_) headers = curl_slist_append(headers, h.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are held to the same protocols, so a server cannot lead the transfer to another
  // scheme.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // Transfers may run on a worker thread, where libcurl must not use signals for its timeouts.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  // A server that stops sending ends the transfer instead of holding the caller forever.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // Together with the limit above, a transfer below 1 byte per second for 60 seconds fails; a slow
  // but steady one has no overall time limit.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  // libcurl calls the progress function only when this is 0; without it aborted_ would go
  // unnoticed.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (!user.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
  }
  if (method == "HEAD") {
    // A HEAD answer carries no body; without this libcurl would wait for one.
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (method != "GET" || !body.empty()) {
    if (method != "GET") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    // libcurl does not copy this buffer, so body must stay unchanged until the transfer ends. The
    // explicit size lets it contain null bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  CURLcode rc = curl_easy_perform(curl);
  // An HTTP error such as 404 is still CURLE_OK here, so it counts as success and callers must
  // look at the status.
  if (rc == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
  curl_easy_cleanup(curl);
  // The list is used by the handle without being copied, so it is freed only after the transfer.
  curl_slist_free_all(headers);

  HRESULT hr = S_OK;
  if (rc != CURLE_OK) {
    hr = aborted_ ? E_ABORT : XML_E_FILE_NOT_FOUND;
    // Drops partial data, so a failed transfer never shows half an answer.
    r = Response{};
  }
  std::lock_guard<std::mutex> lock(mutex_);
  response_ = std::move(r);
  result_ = hr;
  // Set after a failed transfer too, so the getters then answer with empty values instead of
  // E_PENDING.
  state_ = 4;
  return hr;
}

HRESULT HttpRequest::abort() {
  aborted_ = true;
  // Blocks until the worker has ended, so its late result cannot overwrite the reset below.
  Join();
  std::lock_guard<std::mutex> lock(mutex_);
  response_ = Response{};
  state_ = 0;
  return S_OK;
}

// The caller must hold mutex_. On success *hr is left untouched.
bool HttpRequest::Done(HRESULT* hr) const {
  if (state_ != 4) {
    *hr = E_PENDING;
    return false;
  }
  return true;
}

// Ignores case and returns the first match, so later headers of the same name are seen only
// through getAllResponseHeaders. The caller must hold mutex_.
std::string HttpRequest::Header(const std::string& name) const {
  std::string wanted = Lower(name);
  for (const auto& [k, v] : response_.headers)
    if (Lower(k) == wanted) return v;
  return {};
}

HRESULT HttpRequest::get_status(LONG* status) {
  if (!status) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  HRESULT hr = S_OK;
  if (!Done(&hr)) return hr;
  *status = static_cast<LONG>(response_.status);
  return S_OK;
}

HRESULT HttpRequest::get_statusText(BSTR* text) {
  if (!text) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  HRESULT hr = S_OK;
  if (!Done(&hr)) return hr;
  *text = vl::FromUtf8(response_.statusText);
  return S_OK;
}

HRESULT HttpRequest::getResponseHeader(BSTR header, BSTR* value) {
  if (!value) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  HRESULT hr = S_OK;
  if (!Done(&hr)) return hr;
  *value = vl::FromUtf8(Header(vl::ToUtf8(header)));
  // A header that is missing and one with an empty value both give S_FALSE.
  return value->empty() ? S_FALSE : S_OK;
}

HRESULT HttpRequest::getAllResponseHeaders(BSTR* headers) {
  if (!headers) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  HRESULT hr = S_OK;
  if (!Done(&hr)) return hr;
  std::string all;
  for (const auto& [k, v] : response_.headers) all += k + ": " + v + "\r\n";
  *headers = vl::FromUtf8(all);
  return S_OK;
}

HRESULT HttpRequest::get_responseText(BSTR* text) {
  if (!text) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  HRESULT hr = S_OK;
  if (!Done(&hr)) return hr;
  std::string body = response_.body;
  std::string charset = CharsetOf(Header("Content-Type"));
  // Zero means that no code page is chosen. That case, 65001 and a failed conversion all end in
  // the UTF-8 reading below.
  UINT cp = charset.empty() ? 0 : vl::CodePageFromCharset(charset);
  if (body.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    body.erase(0, 3);
    cp = 0;  // a byte-order mark wins over the header
  }
  std::wstring wide;
  if (cp != 0 && cp != 65001 && vl::CodePageToWide(cp, body, &wide)) {
    *text = std::move(wide);
  } else {
    *text = vl::FromUtf8(body);
  }
  return S_OK;
}

HRESULT HttpRequest::get_responseXML(IDispatch** document) {
  if (!document) return E_POINTER;
  *document = nullptr;
  std::string body, url;
  {
    // Body and URL are copied out so that parsing runs without the lock. The URL is the one given
    // to open, even after a redirect.
    std::lock_guard<std::mutex> lock(mutex_);
    HRESULT hr = S_OK;
    if (!Done(&hr)) return hr;
    body = response_.body;
    url = url_;
  }
  // Each call parses the body anew into a separate document. If decoding or parsing fails, the
  // caller still gets S_OK, with an empty document. The AddRef below is the caller's reference, as
  // doc drops its own on return.
  ComPtr<Document> doc(new Document());
  std::string utf8;
  TextError err;
  if (DecodeDocumentBytes(body, &utf8, &err)) doc->LoadUtf8(utf8, vl::FromUtf8(url));
  *document = static_cast<IDispatch*>(static_cast<IXMLDOMDocument2*>(doc.get()));
  (*document)->AddRef();
  return S_OK;
}

HRESULT HttpRequest::get_readyState(LONG* state) {
  if (!state) return E_POINTER;
  // No Done check here: the state can be read at any time, also while a transfer runs.
  std::lock_guard<std::mutex> lock(mutex_);
  *state = state_;
  return S_OK;
}

}  // namespace vl::xml
