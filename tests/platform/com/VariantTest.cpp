/*
 * Checks how VARIANT values own what they hold, how they convert and compare, and how COM objects
 * are told apart. Ownership is read from the reference count of a Probe object, which every copy
 * raises and every release lowers. Conversion and comparison run from tables, one row per rule,
 * with small builders for the value types the tables need. The conversion table also holds
 * failures to leaving the target as it was. Each test creates its own objects, so they can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "TestObjects.h"
#include "vl/com.h"

// The count starts at 1 for probe itself. It is 2 with a, 4 with b and c, still 4 after the move,
// 3 once b is overwritten and 2 once c is cleared. The end of the scope releases moved, which
// leaves 1.
TEST(Variant, CopiesShareTheObjectAndTheLastOneReleasesIt) {
  std::atomic<int> destroyed{0};
  auto probe = vl::MakeCom<Probe>(&destroyed);
  {
    VARIANT a = VARIANT::FromDispatch(probe.get());
    EXPECT_EQ(probe->RefCount(), 2u);
    VARIANT b = a;
    VARIANT c;
    ASSERT_EQ(VariantCopy(&c, &b), S_OK);
    EXPECT_EQ(probe->RefCount(), 4u);
    VARIANT moved = std::move(a);
    // The source of a move must end up empty, or its destructor would release the reference that
    // now belongs to moved.
    EXPECT_EQ(a.vt, VT_EMPTY);
    EXPECT_EQ(probe->RefCount(), 4u);
    b = VARIANT::FromString(L"text");  // overwriting releases the old value
    EXPECT_EQ(probe->RefCount(), 3u);
    EXPECT_EQ(b.bstrVal, L"text");
    ASSERT_EQ(VariantClear(&c), S_OK);
    EXPECT_EQ(c.vt, VT_EMPTY);
    EXPECT_EQ(probe->RefCount(), 2u);
  }
  EXPECT_EQ(probe->RefCount(), 1u);
  probe = nullptr;
  EXPECT_EQ(destroyed, 1);
}

// Releasing the old value before taking the new one would lose it when both are the same variant.
// A count of 2, for probe and v, shows that nothing was dropped or added.
TEST(Variant, SelfAssignmentKeepsTheValue) {
  auto probe = vl::MakeCom<Probe>();
  VARIANT v = VARIANT::FromUnknown(probe.get());
  VARIANT& alias = v;
  v = alias;
  ASSERT_EQ(VariantCopy(&v, &v), S_OK);
  EXPECT_EQ(v.vt, VT_UNKNOWN);
  EXPECT_EQ(v.punkVal, static_cast<IUnknown*>(probe.get()));
  EXPECT_EQ(probe->RefCount(), 2u);
}

// When hr is a failure, expected is not looked at, so such rows leave it empty.
struct ChangeCase {
  const char* name;
  VARIANT from;
  VARTYPE to;
  USHORT flags;
  HRESULT hr;
  VARIANT expected;
};

// The type tag and the union member have to be set as a pair, since vt tells readers which member
// is valid.
static VARIANT I2(SHORT v) {
  VARIANT r;
  r.vt = VT_I2;
  r.iVal = v;
  return r;
}
static VARIANT R8(double v) {
  VARIANT r;
  r.vt = VT_R8;
  r.dblVal = v;
  return r;
}
// Null is not the same as empty: an empty variant converts to 0 or "", a null one refuses.
static VARIANT Null() {
  VARIANT r;
  r.vt = VT_NULL;
  return r;
}

TEST(Variant, ChangeTypeTable) {
  // Strings may have blanks around the number but nothing else, so " 42 " converts and "12px" does
  // not. Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. 40000 is above the 32767 a
  // short can hold and overflows. True is -1 as a number and as text.
  const ChangeCase cases[] = {
      {"string to int", VARIANT::FromString(L" 42 "), VT_I4, 0, S_OK, VARIANT::FromInt(42)},
      {"negative string", VARIANT::FromString(L"-7"), VT_I4, 0, S_OK, VARIANT::FromInt(-7)},
      {"decimal rounds half to even", VARIANT::FromString(L"2.5"), VT_I4, 0, S_OK, VARIANT::FromInt(2)},
      {"decimal rounds up", VARIANT::FromString(L"3.5"), VT_I4, 0, S_OK, VARIANT::FromInt(4)},
      {"not a number", VARIANT::FromString(L"12px"), VT_I4, 0, DISP_E_TYPEMISMATCH, {}},
      {"empty string", VARIANT::FromString(L""), VT_I4, 0, DISP_E_TYPEMISMATCH, {}},
      {"too big for I2", VARIANT::FromInt(40000), VT_I2, 0, DISP_E_OVERFLOW, {}},
      {"fits I2", VARIANT::FromInt(-300), VT_I2, 0, S_OK, I2(-300)},
      {"int to string", VARIANT::FromInt(-15), VT_BSTR, 0, S_OK, VARIANT::FromString(L"-15")},
      {"double to string", R8(1.25), VT_BSTR, 0, S_OK, VARIANT::FromString(L"1.25")},
      {"bool to string", VARIANT::FromBool(true), VT_BSTR, 0, S_OK, VARIANT::FromString(L"-1")},
      {"bool to alpha string", VARIANT::FromBool(false), VT_BSTR, VARIANT_ALPHABOOL, S_OK,
       VARIANT::FromString(L"False")},
      {"bool to int", VARIANT::FromBool(true), VT_I4, 0, S_OK, VARIANT::FromInt(-1)},
      {"int to bool", VARIANT::FromInt(5), VT_BOOL, 0, S_OK, VARIANT::FromBool(true)},
      {"word to bool", VARIANT::FromString(L"TRUE"), VT_BOOL, 0, S_OK, VARIANT::FromBool(true)},
      {"zero string to bool", VARIANT::FromString(L"0"), VT_BOOL, 0, S_OK, VARIANT::FromBool(false)},
      {"empty to int", VARIANT(), VT_I4, 0, S_OK, VARIANT::FromInt(0)},
      {"empty to string", VARIANT(), VT_BSTR, 0, S_OK, VARIANT::FromString(L"")},
      {"null to int", Null(), VT_I4, 0, DISP_E_TYPEMISMATCH, {}},
      {"string to dispatch", VARIANT::FromString(L"x"), VT_DISPATCH, 0, DISP_E_TYPEMISMATCH, {}},
  };
  for (const auto& c : cases) {
    // Starting with a string shows both sides: a failure must leave it readable, and a success
    // must replace it.
    VARIANT out = VARIANT::FromString(L"untouched");
    HRESULT hr = VariantChangeType(&out, &c.from, c.flags, c.to);
    EXPECT_EQ(hr, c.hr) << c.name;
    if (FAILED(c.hr)) {
      EXPECT_EQ(out.bstrVal, L"untouched") << c.name << ": a failed conversion leaves the target alone";
      continue;
    }
    // The type is compared on its own because VarCmp calls equal numbers of different types equal,
    // such as an int and a short of 300.
    ASSERT_EQ(out.vt, c.expected.vt) << c.name;
    if (out.vt == VT_BSTR) EXPECT_EQ(out.bstrVal, c.expected.bstrVal) << c.name;
    else EXPECT_EQ(VarCmp(&out, &c.expected), VARCMP_EQ) << c.name;
  }
}

TEST(Variant, ChangeTypeInPlaceAndThroughReferences) {
  VARIANT v = VARIANT::FromString(L"12");
  // Source and target are the same variant, so the string must be read before the result
  // overwrites it.
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 12);

  VARIANT_BOOL flag = VARIANT_TRUE;
  // The variant holds just a pointer to flag, so flag has to outlive it.
  VARIANT ref = VARIANT::RefBool(&flag);
  VARIANT out;
  ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_I4), S_OK);
  EXPECT_EQ(out.lVal, -1);

  // Two steps in one call: the reference is followed to the string, then "7" becomes a short.
  VARIANT inner = VARIANT::FromString(L"7");
  VARIANT refVar = VARIANT::RefVariant(&inner);
  ASSERT_EQ(VariantChangeType(&out, &refVar, 0, VT_I2), S_OK);
  EXPECT_EQ(out.vt, VT_I2);
  EXPECT_EQ(out.iVal, 7);
}

// The callback answers for the default member only, so the text can come from nowhere else. The
// conversion asks the object for that value and converts the answer.
TEST(Variant, ObjectConvertsThroughItsDefaultValue) {
  auto probe = vl::MakeCom<Probe>(nullptr, [](DISPID id, DISPPARAMS*, VARIANT* result) {
    if (id != DISPID_VALUE) return DISP_E_MEMBERNOTFOUND;
    *result = VARIANT::FromString(L"http://example.org/");
    return S_OK;
  });
  VARIANT v = VARIANT::FromDispatch(probe.get());
  VARIANT out;
  ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_BSTR), S_OK);
  EXPECT_EQ(out.bstrVal, L"http://example.org/");
  // The flag forbids asking for the default value, which leaves an object that has no text form.
  EXPECT_EQ(VariantChangeType(&out, &v, VARIANT_NOVALUEPROP, VT_BSTR), DISP_E_TYPEMISMATCH);
}

// The comparison results are themselves success codes, so one field can hold either an order or an
// error.
struct CmpCase {
  const char* name;
  VARIANT a, b;
  ULONG flags;
  HRESULT expected;
};

TEST(Variant, CompareTable) {
  // A string against a number is an error, not a conversion, while an empty variant equals both 0
  // and "". Upper case sorts before lower case unless NORM_IGNORECASE is given.
  const CmpCase cases[] = {
      {"ints", VARIANT::FromInt(1), VARIANT::FromInt(2), 0, VARCMP_LT},
      {"int and short", VARIANT::FromInt(300), I2(300), 0, VARCMP_EQ},
      {"int and double", VARIANT::FromInt(3), R8(2.5), 0, VARCMP_GT},
      {"true is minus one", VARIANT::FromBool(true), VARIANT::FromInt(-1), 0, VARCMP_EQ},
      {"empty is zero", VARIANT(), VARIANT::FromInt(0), 0, VARCMP_EQ},
      {"strings ordinal", VARIANT::FromString(L"B"), VARIANT::FromString(L"a"), 0, VARCMP_LT},
      {"prefix sorts first", VARIANT::FromString(L"ab"), VARIANT::FromString(L"abc"), 0, VARCMP_LT},
      {"ignore case", VARIANT::FromString(L"Width"), VARIANT::FromString(L"wIDTH"), NORM_IGNORECASE, VARCMP_EQ},
      {"case matters by default", VARIANT::FromString(L"Width"), VARIANT::FromString(L"width"), 0, VARCMP_LT},
      // UTF-16 order: a surrogate pair (D83D..) sorts below U+FF01
      {"utf-16 order", VARIANT::FromString(L"\U0001F600"), VARIANT::FromString(L"\uFF01"), 0, VARCMP_LT},
      {"empty and string", VARIANT(), VARIANT::FromString(L""), 0, VARCMP_EQ},
      {"null", Null(), VARIANT::FromInt(1), 0, VARCMP_NULL},
      {"string and number", VARIANT::FromString(L"1"), VARIANT::FromInt(1), 0, E_INVALIDARG},
  };
  for (const auto& c : cases) EXPECT_EQ(VarCmp(&c.a, &c.b, 0, c.flags), c.expected) << c.name;
}

TEST(Identity, SameObjectFollowsIUnknown) {
  // The methods are stubs; what matters is that one object carries two interfaces.
  struct Two : vl::ComObject<IDispatch, IServiceProvider> {
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return S_OK; }
    HRESULT QueryService(REFGUID, REFIID, void**) override { return E_NOINTERFACE; }
  };
  auto obj = vl::MakeCom<Two>();
  ComPtr<IServiceProvider> sp = obj.As<IServiceProvider>();
  ASSERT_TRUE(sp);
  // Each interface has its own address inside the object, so comparing raw pointers would call
  // them different. SameObject has to compare the IUnknown that both lead to.
  EXPECT_NE(static_cast<void*>(sp.get()), static_cast<void*>(static_cast<IDispatch*>(obj.get())));
  EXPECT_TRUE(vl::SameObject(sp.get(), static_cast<IDispatch*>(obj.get())));
  auto other = vl::MakeCom<Two>();
  EXPECT_FALSE(vl::SameObject(sp.get(), static_cast<IDispatch*>(other.get())));
  // Null is accepted as an argument and matches no object.
  EXPECT_FALSE(vl::SameObject(sp.get(), nullptr));
}
