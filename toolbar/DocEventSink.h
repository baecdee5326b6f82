// The toolbar page's document events: nothing on it can be selected or dragged, tool tips go to the
// tab's status bar, and clicks and right clicks may open the toolbar's menus.
#pragma once

#include "vl/mshtml.h"
#include "vl/shdocvw.h"

class Toolbox;

class DocEventSink final : public vl::ComObject<IDispatch> {
 public:
  explicit DocEventSink(Toolbox* owner) : owner_(owner) {}
  // The toolbar is going away; later events do nothing.
  void Detach() { owner_ = nullptr; }

  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                 UINT* argErr) override;

 private:
  void ShowToolTip(IHTMLEventObj* event);
  Toolbox* owner_;  // not counted: the toolbox owns the connection
};

// Connects a DocEventSink to the toolbar browser's document; any failure leaves the page without one.
void ConnectPageSink(Toolbox* toolbox, IWebBrowser2* toolbarBrowser);
// Translates the texts of the page's links and spans and their tool tips into the interface language.
void TranslatePage(Toolbox* toolbox, IWebBrowser2* toolbarBrowser);
