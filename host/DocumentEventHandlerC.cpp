#include "host/DocumentEventHandlerC.h"

#include "host/CallbackScope.h"
#include "host/EventArguments.h"
#include "host/PageContextTable.h"

HRESULT DocumentEventHandlerC::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
  if (!params || params->cArgs < 1 || !params->rgvarg || params->rgvarg[0].vt != VT_DISPATCH) return E_INVALIDARG;
  // Detaching the page from inside the event releases this sink; keep it until we return.
  ComPtr<DocumentEventHandlerC> self(this);
  CallbackScope scope;
  auto event = ArgumentAs<IHTMLEventObj>(params->rgvarg[0]);
  return PageContextTable::DeliverDocumentEvent(this, event.get());
}
