// VarCmp: numbers against numbers by value, strings against strings by UTF-16 code units.
#include <algorithm>
#include <optional>
#include <string_view>

#include "vl/com.h"

namespace {

const VARIANT* Target(const VARIANT* v) {
  if (v && v->vt == (VT_BYREF | VT_VARIANT)) return v->pvarVal;
  return v;
}

// Integer view of a numeric variant; nullopt for doubles and non-numbers.
std::optional<LONGLONG> IntegerOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY:
      return 0;
    case VT_I2:
      return v.iVal;
    case VT_I4:
      return v.lVal;
    case VT_INT:
      return v.intVal;
    case VT_UINT:
      return v.uintVal;
    case VT_I8:
      return v.llVal;
    case VT_BOOL:
      return v.boolVal ? -1 : 0;
    case (VT_BYREF | VT_BOOL):
      return v.pboolVal && *v.pboolVal ? -1 : 0;
    default:
      return std::nullopt;
  }
}

template <class T>
HRESULT Order(T a, T b) {
  return a < b ? VARCMP_LT : (b < a ? VARCMP_GT : VARCMP_EQ);
}

// Ordinal order as UTF-16 sorts: a character above U+FFFF sorts by its high surrogate (0xD800..0xDBFF).
unsigned SortKey(wchar_t c) {
  unsigned u = static_cast<unsigned>(c);
  return u > 0xFFFF ? 0xD800 + ((u - 0x10000) >> 10) : u;
}

wchar_t Fold(wchar_t c, bool ignoreCase) { return ignoreCase && c >= L'a' && c <= L'z' ? c - 32 : c; }

HRESULT CompareStrings(std::wstring_view a, std::wstring_view b, bool ignoreCase) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    wchar_t x = Fold(a[i], ignoreCase), y = Fold(b[i], ignoreCase);
    if (x == y) continue;
    unsigned kx = SortKey(x), ky = SortKey(y);
    if (kx != ky) return kx < ky ? VARCMP_LT : VARCMP_GT;
    return Order(static_cast<unsigned>(x), static_cast<unsigned>(y));
  }
  return Order(a.size(), b.size());
}

bool IsNumber(const VARIANT& v) { return IntegerOf(v).has_value() || v.vt == VT_R8; }

double DoubleOf(const VARIANT& v) { return v.vt == VT_R8 ? v.dblVal : static_cast<double>(*IntegerOf(v)); }

}  // namespace

HRESULT VarCmp(const VARIANT* left, const VARIANT* right, LCID, ULONG flags) {
  const VARIANT* a = Target(left);
  const VARIANT* b = Target(right);
  if (!a || !b) return E_INVALIDARG;
  if (a->vt == VT_NULL || b->vt == VT_NULL) return VARCMP_NULL;
  bool ignoreCase = (flags & NORM_IGNORECASE) != 0;
  if (a->vt == VT_BSTR && b->vt == VT_BSTR) return CompareStrings(a->bstrVal, b->bstrVal, ignoreCase);
  // An empty variant is the empty string next to a string and zero next to a number.
  if (a->vt == VT_BSTR && b->vt == VT_EMPTY) return CompareStrings(a->bstrVal, L"", ignoreCase);
  if (a->vt == VT_EMPTY && b->vt == VT_BSTR) return CompareStrings(L"", b->bstrVal, ignoreCase);
  if (!IsNumber(*a) || !IsNumber(*b)) return E_INVALIDARG;
  auto ia = IntegerOf(*a), ib = IntegerOf(*b);
  if (ia && ib) return Order(*ia, *ib);
  double da = DoubleOf(*a), db = DoubleOf(*b);
  if (da != da || db != db) return VARCMP_NULL;  // NaN has no order
  return Order(da, db);
}
