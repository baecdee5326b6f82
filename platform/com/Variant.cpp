// VARIANT ownership: a variant owns its string and one reference to the interface it holds.
#include "vl/com.h"

namespace {

bool HoldsInterface(VARTYPE vt) { return vt == VT_DISPATCH || vt == VT_UNKNOWN; }

void CopyFrom(VARIANT& dst, const VARIANT& src) {
  dst.vt = src.vt;
  dst.llVal = src.llVal;
  dst.bstrVal = src.vt == VT_BSTR ? src.bstrVal : BSTR();
  if (HoldsInterface(src.vt) && src.punkVal) src.punkVal->AddRef();
}

}  // namespace

VARIANT::VARIANT(const VARIANT& o) : llVal(0) { CopyFrom(*this, o); }

VARIANT::VARIANT(VARIANT&& o) noexcept : vt(o.vt), llVal(o.llVal), bstrVal(std::move(o.bstrVal)) {
  o.vt = VT_EMPTY;
  o.llVal = 0;
  o.bstrVal.clear();
}

VARIANT& VARIANT::operator=(const VARIANT& o) {
  if (this != &o) {
    VARIANT copy(o);  // copy first: o may be owned by what this variant holds
    *this = std::move(copy);
  }
  return *this;
}

VARIANT& VARIANT::operator=(VARIANT&& o) noexcept {
  if (this != &o) {
    Clear();
    vt = o.vt;
    llVal = o.llVal;
    bstrVal = std::move(o.bstrVal);
    o.vt = VT_EMPTY;
    o.llVal = 0;
    o.bstrVal.clear();
  }
  return *this;
}

VARIANT::~VARIANT() { Clear(); }

void VARIANT::Clear() {
  IUnknown* held = HoldsInterface(vt) ? punkVal : nullptr;
  vt = VT_EMPTY;
  llVal = 0;
  bstrVal.clear();
  if (held) held->Release();  // last: the release may run code that looks at this variant
}

VARIANT VARIANT::FromString(std::wstring s) {
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = std::move(s);
  return v;
}

VARIANT VARIANT::FromInt(LONG value) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

VARIANT VARIANT::FromBool(bool value) {
  VARIANT v;
  v.vt = VT_BOOL;
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

VARIANT VARIANT::FromDispatch(IDispatch* d) {
  VARIANT v;
  v.vt = VT_DISPATCH;
  v.pdispVal = d;
  if (d) d->AddRef();
  return v;
}

VARIANT VARIANT::FromUnknown(IUnknown* u) {
  VARIANT v;
  v.vt = VT_UNKNOWN;
  v.punkVal = u;
  if (u) u->AddRef();
  return v;
}

VARIANT VARIANT::RefVariant(VARIANT* target) {
  VARIANT v;
  v.vt = VT_BYREF | VT_VARIANT;
  v.pvarVal = target;
  return v;
}

VARIANT VARIANT::RefBool(VARIANT_BOOL* target) {
  VARIANT v;
  v.vt = VT_BYREF | VT_BOOL;
  v.pboolVal = target;
  return v;
}

// Like the system call, this does not release what the variant held: it is for fresh variants.
void VariantInit(VARIANT* v) {
  if (!v) return;
  v->vt = VT_EMPTY;
  v->llVal = 0;
  v->bstrVal.clear();
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  v->Clear();
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dst, const VARIANT* src) {
  if (!dst || !src) return E_INVALIDARG;
  *dst = *src;
  return S_OK;
}
