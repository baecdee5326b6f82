// Follows the top browser of a tab with an open toolbar: toolbar command URLs become commands, and
// the page contexts follow the documents the tab and its frames load.
#pragma once

#include "host/AddonTypeInfo.h"
#include "host/EventHandlerInterfaces.h"
#include "vl/shdocvw.h"

class WebBrowserEventHandlerC : public vl::ComObject<IWebBrowserEventHandler> {
 public:
  // The type library describes the dual interface; it plays no part in what Invoke does.
  HRESULT GetTypeInfoCount(UINT* count) override { return AddonTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
    return AddonTypeInfo(vellora::IID_IWebBrowserEventHandler, index, out);
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                 UINT* argErr) override;

 private:
  HRESULT BeforeNavigate2(DISPPARAMS* params);
  HRESULT NavigateComplete(DISPPARAMS* params, int sinkFlag);
  HRESULT OnQuit();
  // The browser has a record, or is a frame inside the page of this sink's browser.
  bool Follows(IWebBrowser2* browser, bool* recorded);
};
