/*
 * Looks up an object's connection point for one event interface and advises or unadvises a sink on
 * it. The point is found afresh for both steps, so a caller keeps only the cookie and must return
 * it with the same source and event id.
 */
#include "host/SinkConnection.h"

namespace {
ComPtr<IConnectionPoint> PointOf(IUnknown* source, REFIID events) {
  ComPtr<IConnectionPoint> point;
  if (!source) return point;
  ComPtr<IConnectionPointContainer> container;
  if (FAILED(source->QueryInterface(IConnectionPointContainer::kIID, container.put_void())) || !container) return point;
  container->FindConnectionPoint(events, point.put());
  return point;
}
}  // namespace

DWORD ConnectSink(IUnknown* source, REFIID events, IUnknown* sink) {
  auto point = PointOf(source, events);
  DWORD cookie = 0;
  if (!point || !sink || FAILED(point->Advise(sink, &cookie))) return 0;
  return cookie;
}

void DisconnectSink(IUnknown* source, REFIID events, DWORD cookie) {
  if (cookie == 0) return;
  if (auto point = PointOf(source, events)) point->Unadvise(cookie);
}

// COM gives one IUnknown pointer per object, so comparing two results tells whether two interfaces
// belong to the same object.
ComPtr<IUnknown> IdentityOf(IUnknown* object) {
  ComPtr<IUnknown> identity;
  if (object) object->QueryInterface(IID_IUnknown, identity.put_void());
  return identity;
}
