// The handler of the "vellora:" scheme: serves files of the installation's data folder to the browser
// (the toolbar page, its images and style sheets). One object serves one request; the whole file is
// read in Start and Read copies from that buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/AddonTypeInfo.h"
#include "host/Module.h"
#include "host/ProductIds.h"
#include "vl/shdocvw.h"

// Dual automation interface without methods of its own.
struct IVelloraPluggableProtocol : IDispatch {
  using Base = IDispatch;
  static constexpr IID kIID = vellora::IID_IVelloraPluggableProtocol;
};

// URL decoding: percent escapes and "+" first, then three-byte UTF-8 sequences recombined. A URL
// longer than 1024 characters decodes to "".
std::wstring DecodeProtocolUrl(const std::wstring& url);

// The file a "vellora://" relative path names below the data folder; "" when its ".." segments would
// lead outside it (or it holds a null character). Both separators count.
std::wstring MapProtocolPath(const std::wstring& dataFolder, const std::wstring& relativePath);

// The extension of the path's file name, dot included ("" when the name has none or starts with it).
std::wstring FileExtensionOf(const std::wstring& path);

class PluggableProtocol final : public vl::ComObject<IInternetProtocol, IVelloraPluggableProtocol> {
 public:
  static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv);

  HRESULT Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* bindInfo, DWORD flags,
                HANDLE_PTR reserved) override;
  HRESULT Continue(PROTOCOLDATA*) override { return S_OK; }
  HRESULT Abort(HRESULT, DWORD) override { return S_OK; }
  HRESULT Terminate(DWORD options) override;
  HRESULT Suspend() override { return E_NOTIMPL; }
  HRESULT Resume() override { return E_NOTIMPL; }
  HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
  HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT LockRequest(DWORD) override { return S_OK; }
  HRESULT UnlockRequest() override { return S_OK; }
  // The type library describes the dual interface; it plays no part in what Invoke does.
  HRESULT GetTypeInfoCount(UINT* count) override { return AddonTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
    return AddonTypeInfo(vellora::IID_IVelloraPluggableProtocol, index, out);
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  PluggableProtocol() = default;
  template <class T, class... Args>
  friend HRESULT vl::CreateComInstance(IUnknown*, REFIID, void**, Args&&...);
  void FreeData();
  // Reads the whole file; the MIME type of its extension from the registry. Nothing when it does not open.
  void LoadFile(const std::wstring& path, std::wstring* mimeType);

  ComPtr<IInternetProtocolSink> sink_;
  std::unique_ptr<std::uint8_t[]> data_;
  std::uint32_t size_ = 0;
  std::uint32_t position_ = 0;
  ModuleLock alive_;
};
