// Small COM objects the com tests share.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "vl/com.h"

// A dispatch object that reports its destruction and runs a handler for every Invoke.
class Probe : public vl::ComObject<IDispatch> {
 public:
  using Handler = std::function<HRESULT(DISPID, DISPPARAMS*, VARIANT*)>;
  explicit Probe(std::atomic<int>* destroyed = nullptr, Handler handler = {})
      : destroyed_(destroyed), handler_(std::move(handler)) {}
  ~Probe() override {
    destroyedOn = std::this_thread::get_id();
    if (destroyed_) ++*destroyed_;
    if (onDestroy) onDestroy();
  }

  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override {
    ++calls;
    lastThread = std::this_thread::get_id();
    return handler_ ? handler_(id, params, result) : S_OK;
  }

  std::atomic<int> calls{0};
  std::thread::id lastThread;
  std::thread::id destroyedOn;
  static inline std::function<void()> onDestroy;

 private:
  std::atomic<int>* destroyed_;
  Handler handler_;
};
