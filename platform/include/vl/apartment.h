// Apartments: each UI thread has one message queue that carries window messages and calls posted
// from other threads. Windows' GetMessage/PostMessage (vl/win.h) and the global interface table's
// proxies are both built on it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "vl/com.h"

namespace vl {

// One entry of a thread's queue: a window message, or a task to run on that thread.
struct QueuedItem {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::function<void()> task;  // set for calls posted by other threads; run by the loop
};

class Apartment {
 public:
  using Clock = std::chrono::steady_clock;

  // The apartment of the calling thread, made on first use.
  static std::shared_ptr<Apartment> Current();
  // The apartment of the calling thread if it has one, else null.
  static std::shared_ptr<Apartment> CurrentIfAny();

  virtual ~Apartment() = default;
  virtual std::thread::id ThreadId() const = 0;
  bool IsCurrent() const { return ThreadId() == std::this_thread::get_id(); }

  // Appends an item; false once the apartment has ended (the item is dropped), except for a task the
  // apartment's own thread posts: that one still runs when the thread finishes the apartment.
  virtual bool Post(QueuedItem item) = 0;
  bool PostTask(std::function<void()> task) {
    QueuedItem i;
    i.task = std::move(task);
    return Post(std::move(i));
  }
  // Runs fn on the apartment's thread and waits for it; runs it directly when called on that thread.
  // RPC_E_DISCONNECTED when the apartment has ended or ends before running it.
  // While waiting, the caller's own apartment (if any) keeps serving posted tasks, so two
  // apartments calling each other do not dead-lock.
  virtual HRESULT Call(const std::function<void()>& fn) = 0;

  // Takes the next item, waiting until deadline; false on time-out or when the apartment has ended.
  // Only the owning thread calls these.
  virtual bool Get(QueuedItem* out, Clock::time_point deadline) = 0;
  // Like Get without waiting; remove=false leaves the item in the queue.
  virtual bool Peek(QueuedItem* out, bool remove) = 0;
  // Runs every task that is waiting now (window messages are left for the message loop).
  virtual void RunPendingTasks() = 0;

  // True when the queue is empty and the owning thread is waiting in Get.
  virtual bool IsIdle() const = 0;
  // Ends the apartment: window messages and calls are dropped (waiting callers get
  // RPC_E_DISCONNECTED), as is what other threads post later. Tasks already queued are kept and run
  // on the apartment's thread once it leaves its loop (CoUninitialize or the thread's end), before it
  // lets go of what it held for other threads, so work deferred to the queue is never lost.
  virtual void End() = 0;
  virtual bool HasEnded() const = 0;
};

// A thread with its own apartment running a message loop until Quit (the tabs' UI threads).
class UiThread {
 public:
  // starts the thread; init runs on it first (CoInitialize is already done there)
  explicit UiThread(std::function<void()> init = {});
  ~UiThread();  // quits and joins
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  std::shared_ptr<Apartment> apartment() const { return apartment_; }
  HRESULT Call(const std::function<void()>& fn) { return apartment_->Call(fn); }
  // Blocks until the thread's queue is empty and the thread waits for work (or timeout).
  bool WaitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  void Quit();

 private:
  std::shared_ptr<Apartment> apartment_;
  std::thread thread_;
};

// Hook for the message loop of the window manager: when set, UiThread's loop hands every window
// message (an item without a task) to it.
using MessageDispatcher = void (*)(const QueuedItem& item);
void SetMessageDispatcher(MessageDispatcher dispatcher);

// Proxies for the global interface table: a platform library that owns an interface registers
// how to wrap a pointer of that interface so that each call runs in the owner apartment.
// IDispatch has a built-in proxy. The factory returns a new proxy with one reference, or null.
using ProxyFactory = IUnknown* (*)(IUnknown* target, REFIID riid, std::shared_ptr<Apartment> owner);
void RegisterProxyFactory(REFIID riid, ProxyFactory factory);
// Wraps target for use from another apartment (through the factory of riid); null when none fits.
ComPtr<IUnknown> MakeProxy(IUnknown* target, REFIID riid, std::shared_ptr<Apartment> owner);

// A reference a proxy holds on an object of another apartment. The reference is taken and given
// back on the owner's thread, and dropped there when the owner apartment finishes, after which
// every Call answers RPC_E_DISCONNECTED without running. Proxy factories build on it.
class RemoteRef {
 public:
  // target must be a pointer of the interface the proxy forwards (seen as IUnknown*).
  RemoteRef(IUnknown* target, std::shared_ptr<Apartment> owner);
  ~RemoteRef();
  RemoteRef(const RemoteRef&) = delete;
  RemoteRef& operator=(const RemoteRef&) = delete;

  const std::shared_ptr<Apartment>& owner() const { return owner_; }
  bool connected() const;
  // Runs fn with the object on the owner's thread and waits for its result.
  HRESULT Call(const std::function<HRESULT(IUnknown*)>& fn) const;
  template <class I>
  HRESULT CallAs(const std::function<HRESULT(I*)>& fn) const {
    return Call([&](IUnknown* p) { return fn(static_cast<I*>(p)); });
  }
  // The object itself; only on the owner's thread (null once disconnected).
  IUnknown* Target() const;

 private:
  friend class ApartmentImpl;
  std::shared_ptr<Apartment> owner_;
  IUnknown* target_ = nullptr;  // guarded by the owner's lock
};

// Implemented by every proxy, so that an object coming back to its own apartment is handed over
// as itself rather than as a proxy of a proxy.
struct IRemoteProxy : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIID = {0x7A3C51E2, 0x4B0D, 0x4F6A, {0x9E, 0x21, 0x5C, 0x8D, 0x3F, 0x60, 0xA1, 0x17}};
  virtual const RemoteRef& Ref() const = 0;
};

// Variants crossing apartments, for proxies that carry them. ExportVariant runs on the thread of
// home: an object of home in v becomes a proxy for it (one no proxy can carry is dropped, and v
// becomes empty). ImportVariant runs on any thread: a proxy in v for an object of the calling
// thread's apartment becomes the object itself.
void ExportVariant(VARIANT& v, const std::shared_ptr<Apartment>& home);
void ImportVariant(VARIANT& v);

// The process's global interface table (what CoCreateInstance of CLSID_StdGlobalInterfaceTable gives).
ComPtr<IGlobalInterfaceTable> GlobalInterfaceTable();

}  // namespace vl
