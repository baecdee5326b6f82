/*
 * Takes the event object from a dispatch call's first argument and passes it with this sink to
 * PageContextTable, whatever the dispatch id.
 */
#include "host/WindowEventHandlerC.h"

#include "host/CallbackScope.h"
#include "host/EventArguments.h"
#include "host/PageContextTable.h"

HRESULT WindowEventHandlerC::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
  if (!params || params->cArgs < 1 || !params->rgvarg || params->rgvarg[0].vt != VT_DISPATCH) return E_INVALIDARG;
  // Keeps this sink alive if handling the event releases it.
  ComPtr<WindowEventHandlerC> self(this);
  CallbackScope scope;
  auto event = ArgumentAs<IHTMLEventObj>(params->rgvarg[0]);
  return PageContextTable::DeliverWindowEvent(this, event.get());
}
