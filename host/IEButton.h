// The command-bar button's object: IE gives it its site and calls Exec on every press. A press opens
// the tab's toolbar, or closes it (taking back every edit) when it is open.
#pragma once

#include "host/AddonTypeInfo.h"
#include "host/Module.h"
#include "host/ProductIds.h"
#include "vl/shdocvw.h"

// Dual automation interface without methods of its own.
struct IIEButton : IDispatch {
  using Base = IDispatch;
  static constexpr IID kIID = vellora::IID_IIEButton;
};

class CIEButton final : public vl::ComObject<IIEButton, IObjectWithSite, IOleCommandTarget> {
 public:
  static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv);

  HRESULT SetSite(IUnknown* site) override;
  HRESULT GetSite(REFIID riid, void** ppv) override;
  HRESULT QueryStatus(const GUID* group, ULONG count, OLECMD* commands, OLECMDTEXT* text) override;
  HRESULT Exec(const GUID* group, DWORD id, DWORD options, VARIANT* in, VARIANT* out) override;
  // The type library describes the dual interface; it plays no part in what Invoke does.
  HRESULT GetTypeInfoCount(UINT* count) override { return AddonTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
    return AddonTypeInfo(vellora::IID_IIEButton, index, out);
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  CIEButton() = default;
  ComPtr<IUnknown> site_;
  ComPtr<IWebBrowser2> browser_;
  ModuleLock alive_;
};
