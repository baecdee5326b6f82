// Fetches one web page by HTTP GET over the asynchronous WinINet calls and decodes it by the
// charset its markup declares. Used from one thread at a time (a Grab Links request task).
#pragma once

#include <string>

#include "RequestContext.h"

class HttpRequest : public RequestContext {
 public:
  // Largest body kept; a longer one ends the fetch with -9. No readable page comes near it.
  static constexpr std::size_t kMaxResponseBytes = std::size_t{32} << 20;
  // A whole attempt never lasts longer than this, whatever time-out it is given.
  static constexpr int kMaxTransferSeconds = 120;
  // The whole-attempt limit for a time-out of none or less.
  static constexpr int kDefaultTransferSeconds = 20;
  static constexpr DWORD kReadBlockBytes = 40960;

  HttpRequest() = default;
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;
  ~HttpRequest() override;

  // 0 the whole response was read; -1 neither an "http://" nor (when allowed) an "https://" URL;
  // -2 no internet handle; -3 no status callback; -4 connecting failed; -5 opening or sending the
  // request failed; -6 no wait event; -7 a wait timed out, the server fell silent, or the whole
  // attempt took `timeout` seconds (at most kMaxTransferSeconds); -8 reading failed; -9 the body
  // does not fit (over kMaxResponseBytes, or out of memory).
  int Get(const std::wstring& url, int timeout);
  // Whether "https://" URLs are fetched (over TLS, port 443 unless given); they are by default.
  void AllowHttps(bool allow) { allowHttps_ = allow; }
  // Makes a running Get end soon with -7 and every later one at once; callable from any thread,
  // so that a fetch can be given up without waiting for the server.
  void Abort();
  // The body decoded by its declared charset (system ANSI code page when none is known); "" when none.
  std::wstring GetResponseText() const;

  // The page as a browser decodes it: byte order mark, the Content-Type header's charset, the
  // markup's declaration, else what the bytes show; "" when there is no response.
  std::wstring GetPageText() const;
  // The code page of a declared charset name, compared without regard to case; 0 when unknown.
  static UINT CodePageOfCharset(const std::wstring& charset);
  // The charset declared by a text/html content type in the markup, lower-cased; "" when none.
  static std::wstring DeclaredCharset(const char* bytes, std::size_t length);

 private:
  static void StatusCallback(HINTERNET handle, DWORD_PTR context, DWORD status, void* info, DWORD length);
  void OnStatus(DWORD status, const void* info);

  void SplitUrl(const std::wstring& url, std::size_t schemeLength, INTERNET_PORT defaultPort);
  int Open();
  int Connect();
  int OpenRequest();
  int Send();
  void ReadContentType();
  int ReadResponse();
  int Append(const char* data, std::size_t size);
  void CloseAll();

  bool Arm(EventSlot slot);
  bool Wait(EventSlot slot, DWORD milliseconds);
  void Disarm(EventSlot slot);
  void Signal(EventSlot slot);
  DWORD WaitLimit(DWORD fixedMs) const;
  bool PastDeadline() const;
  static int TransferSeconds(int timeout);
};
