// Connection points for event sources: sinks advise and unadvise by cookie, the source fires
// events through IDispatch::Invoke. A point holds the only reference to each advised sink.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "vl/com.h"

namespace vl {

class ConnectionPoint final : public ComObject<IConnectionPoint> {
 public:
  // The container owns the point; the point only points back to it (see DetachContainer).
  ConnectionPoint(REFIID iid, IConnectionPointContainer* container) : iid_(iid), container_(container) {}

  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) override;
  // Cookies are never 0. CONNECT_E_CANNOTCONNECT when the sink has neither the point's interface nor IDispatch.
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  // CONNECT_E_NOCONNECTION for a cookie that is not advised (any more).
  HRESULT Unadvise(DWORD cookie) override;

  std::size_t Count() const;
  bool IsAdvised(DWORD cookie) const;
  // Calls fn with each sink (as the point's interface) advised when the call starts, skipping
  // those unadvised in the meantime; sinks may advise and unadvise from inside fn.
  void ForEachSink(const std::function<void(IUnknown* sink)>& fn);
  // Invokes the event on every sink. args are in natural order (the first parameter first); the
  // sinks receive them reversed in rgvarg, as Invoke counts them. The last failure, or S_OK.
  HRESULT Fire(DISPID id, const std::vector<VARIANT>& args = {});
  // Drops every sink (the source is going away).
  void UnadviseAll();
  // The container is going away: GetConnectionPointContainer answers E_UNEXPECTED from now on.
  void DetachContainer();

 private:
  struct Sink {
    ComPtr<IUnknown> sink;
    ComPtr<IDispatch> dispatch;
  };
  std::vector<std::pair<DWORD, Sink>> Snapshot() const;

  const IID iid_;
  mutable std::mutex m_;
  IConnectionPointContainer* container_;
  std::map<DWORD, Sink> sinks_;
  DWORD next_ = 0;
};

// The connection points of a container, by interface id; a member of the container object.
class ConnectionPoints {
 public:
  explicit ConnectionPoints(IConnectionPointContainer* owner) : owner_(owner) {}
  ~ConnectionPoints();  // detaches the points and drops their sinks
  ConnectionPoints(const ConnectionPoints&) = delete;
  ConnectionPoints& operator=(const ConnectionPoints&) = delete;

  ConnectionPoint* Add(REFIID iid);
  ConnectionPoint* Find(REFIID iid) const;
  // The body of IConnectionPointContainer::FindConnectionPoint.
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** out) const;

 private:
  IConnectionPointContainer* owner_;
  std::vector<ComPtr<ConnectionPoint>> points_;
};

}  // namespace vl
