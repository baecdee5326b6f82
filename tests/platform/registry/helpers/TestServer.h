// The class a test in-process server offers through DllGetClassObject.
#pragma once

#include "vl/com.h"

inline constexpr CLSID CLSID_RegTestServer = {
    0x5E1A0C3B, 0x7D22, 0x4F0E, {0x9A, 0x61, 0x2B, 0x8C, 0x4D, 0x10, 0xE7, 0x93}};

struct IRegTestAnswer : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIID = {0x5E1A0C3C, 0x7D22, 0x4F0E, {0x9A, 0x61, 0x2B, 0x8C, 0x4D, 0x10, 0xE7, 0x93}};
  virtual LONG Answer() = 0;
};
