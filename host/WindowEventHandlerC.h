// Hands every event of one page's window to that page's selection.
#pragma once

#include "host/EventHandlerInterfaces.h"

class WindowEventHandlerC : public vl::ComObject<IWindowEventHandler> {
 public:
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excep, UINT* argErr) override;
};
