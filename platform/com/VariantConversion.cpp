// VariantChangeType over the types the platform carries: numbers, booleans, strings, interfaces.
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "vl/com.h"
#include "vl/text.h"

namespace {

// A number on its way between types: integers stay exact, everything else is a double.
struct Number {
  // Says which value counts: i when true, d when false. The default is the integer zero, which is
  // also what an empty variant converts to.
  bool integral = true;
  LONGLONG i = 0;
  double d = 0;
};

// Must list the types NumberOf reads: one accepted here but absent there would silently become
// zero.
bool IsNumeric(VARTYPE vt) {
  switch (vt) {
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_UINT:
    case VT_I8:
    case VT_R8:
    case VT_BOOL:
    case VT_ERROR:
      return true;
    default:
      return false;
  }
}

Number NumberOf(const VARIANT& v) {
  Number n;
  switch (v.vt) {
    case VT_I2:
      n.i = v.iVal;
      break;
    case VT_I4:
      n.i = v.lVal;
      break;
    case VT_INT:
      n.i = v.intVal;
      break;
    case VT_UINT:
      n.i = v.uintVal;
      break;
    case VT_I8:
      n.i = v.llVal;
      break;
    case VT_BOOL:
      // Any non-zero boolean counts as -1, so true converts to the integer -1, not 1.
      n.i = v.boolVal ? -1 : 0;
      break;
    case VT_ERROR:
      n.i = v.scode;
      break;
    case VT_R8:
      n.integral = false;
      n.d = v.dblVal;
      break;
    default:
      break;
  }
  return n;
}

std::optional<Number> ParseNumber(std::wstring_view text) {
  while (!text.empty() && (text.front() == L' ' || text.front() == L'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == L' ' || text.back() == L'\t')) text.remove_suffix(1);
  if (text.empty() || text.size() > 64) return std::nullopt;
  std::string ascii;
  for (wchar_t c : text) {
    // Narrowing a wider character would turn it into another one: U+0131 would be cut to 0x31, the
    // digit "1".
    if (c > 0x7f) return std::nullopt;
    ascii.push_back(static_cast<char>(c));
  }
  // std::from_chars does not accept a leading plus, so it is stepped over. The text is known not
  // to be empty here.
  const char* begin = ascii.data() + (ascii[0] == '+' ? 1 : 0);
  const char* end = ascii.data() + ascii.size();
  Number n;
  // Integers are tried first to stay exact: 9007199254740993 would lose its last digit as a
  // double. Text with a fraction, or an integer too large for 64 bits, fails this test and is read
  // as a double.
  auto [p, ec] = std::from_chars(begin, end, n.i);
  if (ec == std::errc() && p == end) return n;
  n.integral = false;
  auto [q, ec2] = std::from_chars(begin, end, n.d);
  // Trailing characters, as in "12abc", leave q short of the end. The finite test is needed
  // because std::from_chars also reads "inf" and "nan".
  if (ec2 != std::errc() || q != end || !std::isfinite(n.d)) return std::nullopt;
  return n;
}

// Doubles become integers by rounding half to even, as the system's conversions do.
std::optional<LONGLONG> ToInteger(const Number& n) {
  if (n.integral) return n.i;
  // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  double r = std::nearbyint(n.d);
  // The bounds are -2^63 and 2^63; the upper one is excluded because it does not fit, and casting
  // it would be undefined. The negated form also turns NaN away, since its comparisons are false.
  if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)) return std::nullopt;
  return static_cast<LONGLONG>(r);
}

// Compares as signed 64-bit values, so T's limits must fit in LONGLONG. For UINT, -1 fails against
// the minimum of 0 and does not wrap.
template <class T>
bool InRange(LONGLONG v) {
  return v >= static_cast<LONGLONG>(std::numeric_limits<T>::min()) &&
         v <= static_cast<LONGLONG>(std::numeric_limits<T>::max());
}

std::wstring FormatNumber(const Number& n) {
  char buf[64];
  // For doubles this form of std::to_chars writes the shortest text that reads back to the same
  // value, without regard to locale: 0.1 gives "0.1".
  auto r = n.integral ? std::to_chars(buf, buf + sizeof buf, n.i) : std::to_chars(buf, buf + sizeof buf, n.d);
  return std::wstring(buf, r.ptr);
}

HRESULT NumberTo(const Number& n, VARTYPE vt, VARIANT* out) {
  if (vt == VT_R8) {
    out->dblVal = n.integral ? static_cast<double>(n.i) : n.d;
  } else if (vt == VT_BOOL) {
    // Tested before any rounding: 0.4 is true, although it would become 0 as an integer.
    out->boolVal = (n.integral ? n.i != 0 : n.d != 0) ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (vt == VT_BSTR) {
    out->bstrVal = FormatNumber(n);
  } else {
    auto i = ToInteger(n);
    if (!i) return DISP_E_OVERFLOW;
    switch (vt) {
      case VT_I2:
        // 32767 fits and 32768 is an overflow; a cast without the test would wrap to a negative
        // number.
        if (!InRange<SHORT>(*i)) return DISP_E_OVERFLOW;
        out->iVal = static_cast<SHORT>(*i);
        break;
      case VT_I4:
      case VT_INT:
        if (!InRange<LONG>(*i)) return DISP_E_OVERFLOW;
        out->lVal = static_cast<LONG>(*i);
        break;
      case VT_UINT:
        if (!InRange<UINT>(*i)) return DISP_E_OVERFLOW;
        out->uintVal = static_cast<UINT>(*i);
        break;
      case VT_I8:
        out->llVal = *i;
        break;
      default:
        return DISP_E_TYPEMISMATCH;
    }
  }
  // The tag is set only after the value is stored, so the failing paths above leave it unchanged.
  out->vt = vt;
  return S_OK;
}

HRESULT StringTo(const std::wstring& s, VARTYPE vt, VARIANT* out) {
  // The words count only when the target is a boolean; "true" to VT_I4 is a type mismatch. Other
  // text goes through its number: "0" is false and "2" is true.
  if (vt == VT_BOOL) {
    if (vl::EqualsNoCase(s, L"true") || vl::EqualsNoCase(s, L"false")) {
      out->vt = VT_BOOL;
      out->boolVal = vl::EqualsNoCase(s, L"true") ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
  }
  auto n = ParseNumber(s);
  if (!n) return DISP_E_TYPEMISMATCH;
  return NumberTo(*n, vt, out);
}

HRESULT InterfaceTo(IUnknown* p, VARTYPE vt, VARIANT* out) {
  // A null interface converts to a null of the requested type and is a success.
  if (!p) {
    out->vt = vt;
    out->punkVal = nullptr;
    return S_OK;
  }
  void* q = nullptr;
  if (FAILED(p->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &q))) return DISP_E_TYPEMISMATCH;
  out->vt = vt;
  // The reference obtained from QueryInterface passes to out, whose Clear releases it; another
  // AddRef would leak the object.
  out->punkVal = static_cast<IUnknown*>(q);
  return S_OK;
}

// Reads through VT_BYREF to the value it refers to.
HRESULT Dereference(const VARIANT& src, VARIANT* value) {
  if (!(src.vt & VT_BYREF)) {
    *value = src;
    return S_OK;
  }
  VARTYPE base = static_cast<VARTYPE>(src.vt & ~VT_BYREF);
  // Follows one level only: a reference to a variant that is itself a reference is refused, as is
  // a null pointer.
  if (base == VT_VARIANT && src.pvarVal && !(src.pvarVal->vt & VT_BYREF)) {
    *value = *src.pvarVal;
    return S_OK;
  }
  if (base == VT_BOOL && src.pboolVal) {
    *value = VARIANT::FromBool(*src.pboolVal != VARIANT_FALSE);
    return S_OK;
  }
  return DISP_E_TYPEMISMATCH;
}

HRESULT Convert(const VARIANT& v, USHORT flags, VARTYPE vt, VARIANT* out) {
  // Succeeds for any source, VT_NULL included, because it precedes the null rules, and leaves out
  // untouched.
  if (vt == VT_EMPTY) return S_OK;
  // VT_NULL is reached only from null or empty, and null converts to nothing else but VT_EMPTY
  // above.
  if (v.vt == VT_NULL || vt == VT_NULL) {
    if (v.vt != VT_NULL && v.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    if (vt != VT_NULL) return DISP_E_TYPEMISMATCH;
    out->vt = VT_NULL;
    return S_OK;
  }
  // Must come before the default-value step below, or an object asked for as an interface would be
  // replaced by its value.
  if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
    if (v.vt == VT_EMPTY) return InterfaceTo(nullptr, vt, out);
    if (v.vt != VT_DISPATCH && v.vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
    return InterfaceTo(v.punkVal, vt, out);
  }
  if (v.vt == VT_DISPATCH) {  // an object converts through its default value
    if ((flags & VARIANT_NOVALUEPROP) || !v.pdispVal) return DISP_E_TYPEMISMATCH;
    DISPPARAMS none;
    VARIANT value;
    // A default value that is again an object is refused, which keeps the recursion below to one
    // level.
    if (FAILED(v.pdispVal->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr)) ||
        value.vt == VT_DISPATCH)
      return DISP_E_TYPEMISMATCH;
    return Convert(value, flags, vt, out);
  }
  // Only the tag is set, so out must arrive with an empty string.
  if (v.vt == VT_EMPTY && vt == VT_BSTR) {
    out->vt = VT_BSTR;
    return S_OK;
  }
  if (v.vt == VT_EMPTY) return NumberTo(Number{}, vt, out);
  if (v.vt == VT_BSTR) {
    if (vt == VT_BSTR) {
      *out = v;
      return S_OK;
    }
    return StringTo(v.bstrVal, vt, out);
  }
  if (!IsNumeric(v.vt)) return DISP_E_TYPEMISMATCH;
  if (v.vt == VT_BOOL && vt == VT_BSTR) {
    bool t = v.boolVal != VARIANT_FALSE;
    out->vt = VT_BSTR;
    // Without the flag, true is written as the number -1. StringTo reads either form back to the
    // same boolean.
    out->bstrVal = (flags & VARIANT_ALPHABOOL) ? (t ? L"True" : L"False") : (t ? L"-1" : L"0");
    return S_OK;
  }
  return NumberTo(NumberOf(v), vt, out);
}

}  // namespace

HRESULT VariantChangeType(VARIANT* dst, const VARIANT* src, USHORT flags, VARTYPE vt) {
  if (!dst || !src) return E_INVALIDARG;
  if (vt & VT_BYREF) return DISP_E_TYPEMISMATCH;
  VARIANT value;
  // The local copy holds its own string or reference, so the source value stays alive while
  // Convert calls into an object.
  HRESULT hr = Dereference(*src, &value);
  if (FAILED(hr)) return hr;
  VARIANT result;
  // Building the result apart from dst also lets dst and src be the same variant.
  hr = Convert(value, flags, vt, &result);
  if (FAILED(hr)) return hr;  // dst is left as it was
  *dst = std::move(result);
  return S_OK;
}
