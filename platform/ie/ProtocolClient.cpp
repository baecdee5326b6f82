// Drives a registered pluggable protocol object: Start with our sink and bind information, Read
// until it says there is no more, Terminate. The sink collects the MIME type and the result.
#include <algorithm>

#include "PageLoader.h"
#include "RegistryText.h"
#include "vl/registry.h"
#include "vl/shdocvw.h"
#include "vl/text.h"

namespace vl::ie {
namespace {

// 64 MiB. The read loop tests this before each Read, so a body can end up to 16383 bytes above it.
constexpr std::size_t kMaxBytes = 64u << 20;

// Start is given this one object both as the sink and as the bind information. LoadThroughProtocol
// looks at its MIME type and result only after Terminate.
class ProtocolSink final : public ComObject<IInternetProtocolSink, IInternetBindInfo> {
 public:
  std::string mimeType;
  HRESULT result = S_OK;
  bool resultReported = false;
  bool lastData = false;

  HRESULT Switch(PROTOCOLDATA*) override { return S_OK; }
  HRESULT ReportProgress(ULONG status, LPCWSTR text) override {
    // The type may be reported more than once: the latest report wins, and one without text
    // changes nothing.
    if ((status == BINDSTATUS_MIMETYPEAVAILABLE || status == BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE) && text)
      mimeType = ToUtf8(ToLowerAscii(text));
    return S_OK;
  }
  HRESULT ReportData(DWORD bscf, ULONG, ULONG) override {
    if (bscf & BSCF_LASTDATANOTIFICATION) lastData = true;
    return S_OK;
  }
  HRESULT ReportResult(HRESULT hr, DWORD, LPCWSTR) override {
    result = hr;
    resultReported = true;
    return S_OK;
  }
  HRESULT GetBindInfo(DWORD* bindf, BINDINFO* info) override {
    if (bindf) *bindf = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE | BINDF_PULLDATA | BINDF_FROMURLMON;
    if (info) *info = BINDINFO{};
    return S_OK;
  }
  HRESULT GetBindString(ULONG, LPOLESTR*, ULONG, ULONG* fetched) override {
    // A zero count goes with the refusal, so a handler that looks only at the count finds no
    // strings to use.
    if (fetched) *fetched = 0;
    return E_NOTIMPL;
  }
};

// For the scheme foo this reads the CLSID value of PROTOCOLS\Handler\foo under HKEY_CLASSES_ROOT.
// clsid may be used only when the result is true.
bool HandlerClass(const std::wstring& scheme, CLSID* clsid) {
  const std::wstring key = L"PROTOCOLS\\Handler\\" + scheme;
  const std::wstring text = ReadRegString(HKEY_CLASSES_ROOT, key.c_str(), L"CLSID");
  return !text.empty() && SUCCEEDED(CLSIDFromString(text, clsid));
}

}  // namespace

PageData LoadThroughProtocol(const std::wstring& url) {
  PageData d;
  CLSID clsid;
  const std::wstring scheme = SchemeOf(url);
  if (scheme.empty() || !HandlerClass(scheme, &clsid)) {
    d.status = INET_E_INVALID_URL;
    d.error = L"No program is registered for addresses beginning with " + scheme + L":.";
    return d;
  }
  ComPtr<IInternetProtocol> protocol;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IInternetProtocol, protocol.put_void())) ||
      !protocol) {
    d.status = INET_E_INVALID_URL;
    d.error = L"The handler of " + scheme + L": cannot be started.";
    return d;
  }
  auto sink = MakeCom<ProtocolSink>();
  const HRESULT started = protocol->Start(url.c_str(), sink.get(), sink.get(), PI_FORCE_ASYNC, 0);
  if (FAILED(started)) {
    protocol->Terminate(0);
    d.status = started;
    d.error = L"The handler of " + scheme + L": refused the address.";
    return d;
  }
  // S_FALSE from Start means the handler has nothing to give: an empty document.
  if (started == S_OK) {
    char buffer[16384];
    while (d.bytes.size() < kMaxBytes) {
      ULONG read = 0;
      const HRESULT hr = protocol->Read(buffer, sizeof(buffer), &read);
      // A count above the buffer's size would make the append read past the buffer, so it ends the
      // loop just as a failed Read does.
      if (FAILED(hr) || read > sizeof(buffer)) break;
      d.bytes.append(buffer, read);
      // Tested after the append, so bytes that come together with S_FALSE are kept. A zero count
      // with S_OK ends the loop too, which could otherwise spin.
      if (hr == S_FALSE || read == 0) break;
    }
  }
  protocol->Terminate(0);
  if (sink->resultReported && FAILED(sink->result)) {
    d.status = sink->result;
    d.error = L"The handler of " + scheme + L": reported a failure.";
    // A reported failure outweighs what was read: the partial body is dropped, not shown.
    d.bytes.clear();
    return d;
  }
  d.ok = true;
  // The HTTP success code is used for every scheme, so callers see the same status as for a web
  // page.
  d.status = 200;
  d.mimeType = sink->mimeType.empty() ? "text/html" : sink->mimeType;
  return d;
}

}  // namespace vl::ie
