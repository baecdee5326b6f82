// Connection points: cookies, the sinks' only references, and firing over a snapshot so that
// sinks may unadvise themselves or others while an event is being delivered.
#include "vl/connection.h"

namespace vl {

// Keeps the sinks of one event interface in a map by cookie and delivers events to them. m_ guards
// the map, the cookie counter and the container pointer, and it is not recursive, so sink code is
// called only while it is free. Delivery walks a copy of the map and asks IsAdvised before each
// call. ConnectionPoints owns the points and cuts them off from their container when it is
// destroyed.
HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
  if (!out) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_);
  *out = container_;
  if (!container_) return E_UNEXPECTED;
  // Taken under the lock, so DetachContainer cannot clear container_ between the test and the
  // AddRef.
  container_->AddRef();
  return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (cookie) *cookie = 0;
  if (!sink || !cookie) return E_POINTER;
  Sink entry;
  // A sink that lacks the event interface is still accepted if it offers IDispatch. Both queries
  // run sink code, so they come before the lock.
  if (FAILED(sink->QueryInterface(iid_, entry.sink.put_void())) &&
      FAILED(sink->QueryInterface(IID_IDispatch, entry.sink.put_void())))
    return CONNECT_E_CANNOTCONNECT;
  // Failure is fine here: dispatch stays null, Fire passes the sink over and ForEachSink still
  // reaches it.
  sink->QueryInterface(IID_IDispatch, entry.dispatch.put_void());
  std::lock_guard<std::mutex> lock(m_);
  // Zero means no connection, so it is skipped when the counter wraps, as is a cookie still in
  // use: after 0xFFFFFFFF comes 1, or 2 if 1 is taken.
  do {
    ++next_;
  } while (next_ == 0 || sinks_.count(next_));
  sinks_.emplace(next_, std::move(entry));
  *cookie = next_;
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
  Sink gone;  // released after the lock: the sink's destructor may call back into this point
  {
    std::lock_guard<std::mutex> lock(m_);
    auto it = sinks_.find(cookie);
    if (it == sinks_.end()) return CONNECT_E_NOCONNECTION;
    gone = std::move(it->second);
    sinks_.erase(it);
  }
  return S_OK;
}

std::size_t ConnectionPoint::Count() const {
  std::lock_guard<std::mutex> lock(m_);
  return sinks_.size();
}

bool ConnectionPoint::IsAdvised(DWORD cookie) const {
  std::lock_guard<std::mutex> lock(m_);
  return sinks_.count(cookie) != 0;
}

std::vector<std::pair<DWORD, ConnectionPoint::Sink>> ConnectionPoint::Snapshot() const {
  std::lock_guard<std::mutex> lock(m_);
  return {sinks_.begin(), sinks_.end()};
}

void ConnectionPoint::ForEachSink(const std::function<void(IUnknown* sink)>& fn) {
  for (auto& [cookie, s] : Snapshot())
    if (IsAdvised(cookie)) fn(s.sink.get());
}

HRESULT ConnectionPoint::Fire(DISPID id, const std::vector<VARIANT>& args) {
  // IDispatch expects arguments last first: {a, b, c} is sent as {c, b, a}.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  HRESULT last = S_OK;
  for (auto& [cookie, s] : Snapshot()) {
    if (!s.dispatch || !IsAdvised(cookie)) continue;
    DISPPARAMS params;
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    params.cArgs = static_cast<UINT>(reversed.size());
    VARIANT result;
    HRESULT hr = s.dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    // A failing sink does not stop the others; the last failure is returned, even if later sinks
    // succeed.
    if (FAILED(hr)) last = hr;
  }
  return last;
}

void ConnectionPoint::UnadviseAll() {
  std::map<DWORD, Sink> gone;
  {
    std::lock_guard<std::mutex> lock(m_);
    gone.swap(sinks_);
  }
}

void ConnectionPoint::DetachContainer() {
  std::lock_guard<std::mutex> lock(m_);
  container_ = nullptr;
}

ConnectionPoints::~ConnectionPoints() {
  for (auto& p : points_) {
    // A client may still hold a point from FindConnectionPoint, so its raw container pointer is
    // cleared before the owner goes.
    p->DetachContainer();
    p->UnadviseAll();
  }
}

// One point per interface: a repeated Add returns the existing one. The pointer is borrowed from
// points_.
ConnectionPoint* ConnectionPoints::Add(REFIID iid) {
  if (ConnectionPoint* existing = Find(iid)) return existing;
  points_.push_back(MakeCom<ConnectionPoint>(iid, owner_));
  return points_.back().get();
}

ConnectionPoint* ConnectionPoints::Find(REFIID iid) const {
  for (const auto& p : points_) {
    IID id;
    p->GetConnectionInterface(&id);
    if (id == iid) return p.get();
  }
  return nullptr;
}

HRESULT ConnectionPoints::FindConnectionPoint(REFIID riid, IConnectionPoint** out) const {
  if (!out) return E_POINTER;
  *out = nullptr;
  ConnectionPoint* p = Find(riid);
  if (!p) return CONNECT_E_NOCONNECTION;
  p->AddRef();
  *out = p;
  return S_OK;
}

}  // namespace vl
