// Reading event arguments as the browser passes them (rgvarg in reverse order).
#pragma once

#include <string>

#include "vl/com.h"

// The interface inside a VT_DISPATCH or VT_UNKNOWN argument, or null.
template <class I>
ComPtr<I> ArgumentAs(const VARIANT& v) {
  IUnknown* unknown = nullptr;
  if (v.vt == VT_DISPATCH) unknown = v.pdispVal;
  if (v.vt == VT_UNKNOWN) unknown = v.punkVal;
  ComPtr<I> out;
  if (unknown) unknown->QueryInterface(uuidof<I>(), out.put_void());
  return out;
}

// The string of a VT_BSTR argument or of one referenced by a VT_BYREF|VT_VARIANT; false otherwise.
inline bool ArgumentString(const VARIANT& v, std::wstring* out) {
  const VARIANT* inner = &v;
  if (v.vt == (VT_BYREF | VT_VARIANT)) inner = v.pvarVal;
  if (!inner || inner->vt != VT_BSTR) return false;
  *out = inner->bstrVal;
  return true;
}
