// Hands every event of one page's document to that page's selection.
#pragma once

#include "host/AddonTypeInfo.h"
#include "host/EventHandlerInterfaces.h"

class DocumentEventHandlerC : public vl::ComObject<IDocumentEventHandler> {
 public:
  // The type library describes the dual interface; it plays no part in what Invoke does.
  HRESULT GetTypeInfoCount(UINT* count) override { return AddonTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
    return AddonTypeInfo(vellora::IID_IDocumentEventHandler, index, out);
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                 UINT* argErr) override;
};
