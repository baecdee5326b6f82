// Hands every event of one page's document to that page's selection.
#pragma once

#include "host/EventHandlerInterfaces.h"

class DocumentEventHandlerC : public vl::ComObject<IDocumentEventHandler> {
 public:
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excep, UINT* argErr) override;
};
