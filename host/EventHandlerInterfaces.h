// The type library's dual interfaces of the three event sinks. They declare no methods: events
// arrive through IDispatch::Invoke.
#pragma once

#include "host/ProductIds.h"

struct IDocumentEventHandler : IDispatch {
  using Base = IDispatch;
  static constexpr IID kIID = vellora::IID_IDocumentEventHandler;
};
struct IWindowEventHandler : IDispatch {
  using Base = IDispatch;
  static constexpr IID kIID = vellora::IID_IWindowEventHandler;
};
struct IWebBrowserEventHandler : IDispatch {
  using Base = IDispatch;
  static constexpr IID kIID = vellora::IID_IWebBrowserEventHandler;
};
