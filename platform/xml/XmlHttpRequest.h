// The XML HTTP request over libcurl: one transfer per send, run on the caller's thread
// (synchronous) or on a thread of its own (asynchronous), bounded in time and size.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vl/msxml.h"

namespace vl::xml {

class HttpRequest : public vl::ComObject<IXMLHTTPRequest> {
 public:
  // Largest body kept; a longer answer fails the transfer.
  static constexpr std::size_t kMaxBody = 64u * 1024 * 1024;

  ~HttpRequest() override;

  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT open(BSTR method, BSTR url, VARIANT async, VARIANT user, VARIANT password) override;
  HRESULT setRequestHeader(BSTR header, BSTR value) override;
  HRESULT getResponseHeader(BSTR header, BSTR* value) override;
  HRESULT getAllResponseHeaders(BSTR* headers) override;
  HRESULT send(VARIANT body) override;
  HRESULT abort() override;
  HRESULT get_status(LONG* status) override;
  HRESULT get_statusText(BSTR* text) override;
  HRESULT get_responseXML(IDispatch** document) override;
  HRESULT get_responseText(BSTR* text) override;
  HRESULT get_readyState(LONG* state) override;

 private:
  struct Response {
    long status = 0;
    std::string statusText;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
  };
  HRESULT Perform(const std::string& body);  // runs the transfer, fills response_
  bool Done(HRESULT* hr) const;              // false (and E_PENDING) until the answer is complete
  void Join();
  std::string Header(const std::string& name) const;

  mutable std::mutex mutex_;
  LONG state_ = 0;
  bool async_ = false;
  std::string method_, url_, user_, password_;
  std::vector<std::string> requestHeaders_;
  Response response_;
  HRESULT result_ = S_OK;
  std::atomic<bool> aborted_{false};
  std::thread worker_;
};

}  // namespace vl::xml
