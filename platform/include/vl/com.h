// The COM stand-in: results, identifiers, counted interfaces, variants, dispatch and connection points.
// Declarations are written from what the add-on calls; behaviour lives in platform/com.
#pragma once

#include <atomic>
#include <compare>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "vl/wintypes.h"

// ---------------------------------------------------------------------------------------------
// Results
using HRESULT = std::int32_t;
using SCODE = HRESULT;

constexpr HRESULT VL_HR(std::uint32_t v) { return static_cast<HRESULT>(v); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = VL_HR(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = VL_HR(0x80004002);
inline constexpr HRESULT E_POINTER = VL_HR(0x80004003);
inline constexpr HRESULT E_ABORT = VL_HR(0x80004004);
inline constexpr HRESULT E_FAIL = VL_HR(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = VL_HR(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = VL_HR(0x80070005);
inline constexpr HRESULT E_HANDLE = VL_HR(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = VL_HR(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = VL_HR(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = VL_HR(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = VL_HR(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = VL_HR(0x80040154);
inline constexpr HRESULT CO_E_NOTINITIALIZED = VL_HR(0x800401F0);
inline constexpr HRESULT CO_E_OBJNOTCONNECTED = VL_HR(0x800401FD);
inline constexpr HRESULT RPC_E_DISCONNECTED = VL_HR(0x80010108);
inline constexpr HRESULT RPC_E_WRONG_THREAD = VL_HR(0x8001010E);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = VL_HR(0x80020003);
inline constexpr HRESULT DISP_E_BADINDEX = VL_HR(0x8002000B);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = VL_HR(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = VL_HR(0x80020006);
inline constexpr HRESULT DISP_E_EXCEPTION = VL_HR(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = VL_HR(0x8002000A);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = VL_HR(0x8002000E);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = VL_HR(0x80040200);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = VL_HR(0x80040201);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = VL_HR(0x80040202);
inline constexpr HRESULT SELFREG_E_CLASS = VL_HR(0x80040201);
inline constexpr HRESULT TYPE_E_REGISTRYACCESS = VL_HR(0x8002801C);
inline constexpr HRESULT OLECMDERR_E_NOTSUPPORTED = VL_HR(0x80040100);
inline constexpr HRESULT OLECMDERR_E_UNKNOWNGROUP = VL_HR(0x80040104);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr HRESULT HRESULT_FROM_WIN32(DWORD err) {
  return err == 0 ? S_OK : static_cast<HRESULT>((err & 0x0000FFFF) | (7u << 16) | 0x80000000u);
}

// ---------------------------------------------------------------------------------------------
// Identifiers
struct GUID {
  DWORD Data1 = 0;
  WORD Data2 = 0;
  WORD Data3 = 0;
  BYTE Data4[8] = {};

  friend constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.Data4[i] != b.Data4[i]) return false;
    return true;
  }
  friend bool operator<(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

inline constexpr GUID GUID_NULL{};

namespace vl {
// Registry form: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex.
std::wstring GuidToString(const GUID& g);
// Accepts the registry form with or without braces, any case. False (and GUID_NULL) when malformed.
bool GuidFromString(const std::wstring& text, GUID* out);
struct GuidHash {
  std::size_t operator()(const GUID& g) const noexcept;
};
}  // namespace vl

HRESULT CLSIDFromString(const std::wstring& text, CLSID* out);  // CO_E_CLASSSTRING style failure: E_INVALIDARG
HRESULT IIDFromString(const std::wstring& text, IID* out);
int StringFromGUID2(const GUID& g, std::wstring* out);  // characters written including the terminator (39)
HRESULT CoCreateGuid(GUID* out);

// ---------------------------------------------------------------------------------------------
// Interfaces. Every interface names its id as kIID and its parent interface as Base.
struct IUnknown {
  using Base = void;
  static constexpr IID kIID = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};
inline constexpr IID IID_IUnknown = IUnknown::kIID;

template <class T>
constexpr const IID& uuidof() {
  return T::kIID;
}

namespace vl {
// True when riid names I or one of the interfaces I derives from.
template <class I>
constexpr bool InterfaceMatches(REFIID riid) {
  if (riid == I::kIID) return true;
  if constexpr (std::is_same_v<typename I::Base, void>) return false;
  else return InterfaceMatches<typename I::Base>(riid);
}
}  // namespace vl

// Counted reference to an interface.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  ComPtr(T* p) : p_(p) {  // adds a reference, like CComPtr
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ComPtr(const ComPtr<U>& o) : ComPtr(static_cast<T*>(o.get())) {}
  ~ComPtr() { reset(); }

  ComPtr& operator=(const ComPtr& o) {
    if (this != &o) ComPtr(o).swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  ComPtr& operator=(T* p) {
    ComPtr(p).swap(*this);
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) {
    reset();
    return *this;
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  operator T*() const { return p_; }

  // For out-parameters: releases what is held and hands out the slot.
  T** put() {
    reset();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }

  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  void swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }
  // Takes over a reference the caller already owns.
  void attach(T* p) {
    reset();
    p_ = p;
  }
  T* detach() { return std::exchange(p_, nullptr); }
  // Hands out an added reference through an out-parameter.
  HRESULT copy_to(T** out) const {
    if (!out) return E_POINTER;
    *out = p_;
    if (p_) p_->AddRef();
    return S_OK;
  }

  template <class U>
  HRESULT As(ComPtr<U>* out) const {
    if (!out) return E_POINTER;
    if (!p_) {
      out->reset();
      return E_POINTER;
    }
    return p_->QueryInterface(uuidof<U>(), out->put_void());
  }
  template <class U>
  ComPtr<U> As() const {
    ComPtr<U> r;
    if (p_) p_->QueryInterface(uuidof<U>(), r.put_void());
    return r;
  }

 private:
  T* p_ = nullptr;
};

namespace vl {
// COM identity: two pointers are the same object when their IUnknown pointers agree.
bool SameObject(IUnknown* a, IUnknown* b);

// Reference-counted implementation of one or more interfaces; the first one answers IUnknown.
// Derive as `class Foo : public vl::ComObject<IFoo, IBar>`; create with vl::MakeCom<Foo>(...).
template <class First, class... Rest>
class ComObject : public First, public Rest... {
 public:
  // Part of an aggregate, the object answers as the outer object does and counts on it.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return outer_ ? outer_->QueryInterface(riid, ppv) : OwnQueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return outer_ ? outer_->AddRef() : ++refs_; }
  ULONG Release() override {
    if (outer_) return outer_->Release();
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  ULONG RefCount() const { return refs_.load(); }

 protected:
  ComObject() = default;
  ~ComObject() override = default;
  // Hook for interfaces answered by another object (tear-offs); must AddRef what it hands out.
  virtual bool QueryExtra(REFIID, void**) { return false; }

 private:
  template <class>
  friend class InnerUnknown;

  // The object's own interfaces; what it hands out is counted through AddRef (on the outer object
  // when aggregated, as COM's rules want).
  HRESULT OwnQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(static_cast<First*>(this));
    } else if (!Find<First, Rest...>(riid, ppv)) {
      if (!QueryExtra(riid, ppv)) return E_NOINTERFACE;
      return S_OK;  // QueryExtra added its own reference
    }
    AddRef();
    return S_OK;
  }

  template <class I, class... More>
  bool Find(REFIID riid, void** ppv) {
    if (InterfaceMatches<I>(riid)) {
      *ppv = static_cast<I*>(this);
      return true;
    }
    if constexpr (sizeof...(More) > 0) return Find<More...>(riid, ppv);
    return false;
  }
  std::atomic<ULONG> refs_{0};
  IUnknown* outer_ = nullptr;  // not held: the outer object holds this one, through its inner unknown
};

template <class T, class... Args>
ComPtr<T> MakeCom(Args&&... args) {
  return ComPtr<T>(new T(std::forward<Args>(args)...));
}

// The inner unknown of an object aggregated by an outer one: only it counts the object's own
// references and answers for the object's interfaces (those it hands out count on the outer object).
template <class T>
class InnerUnknown final : public IUnknown {
 public:
  InnerUnknown(IUnknown* outer, T* object) : object_(object) {
    object_->AddRef();  // the inner unknown's own reference, taken before the object delegates
    object_->outer_ = outer;
  }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid != IID_IUnknown) return object_->OwnQueryInterface(riid, ppv);
    *ppv = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) {
      object_->outer_ = nullptr;
      object_->Release();
      delete this;
    }
    return n;
  }

 private:
  ~InnerUnknown() override = default;
  T* object_;
  std::atomic<ULONG> refs_{0};
};

// What a class factory's CreateInstance does for T: a new object alone, or, with an outer object,
// one aggregated by it, handing back its inner unknown (the only interface an aggregate may ask for).
template <class T, class... Args>
HRESULT CreateComInstance(IUnknown* outer, REFIID riid, void** ppv, Args&&... args) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  if (!outer) {
    ComPtr<T> object(new T(std::forward<Args>(args)...));
    return object->QueryInterface(riid, ppv);
  }
  // No counted pointer to the object here: once aggregated, its Release would go to the outer object.
  auto* inner = new InnerUnknown<T>(outer, new T(std::forward<Args>(args)...));
  return inner->QueryInterface(IID_IUnknown, ppv);
}
}  // namespace vl

// ---------------------------------------------------------------------------------------------
// Strings and variants. BSTR is a wide string; an empty BSTR stands for a null one.
using BSTR = std::wstring;
using OLECHAR = wchar_t;
using LPCWSTR = const wchar_t*;
using LPWSTR = wchar_t*;
using LPCSTR = const char*;
using LPSTR = char*;
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using DISPID = LONG;
using MEMBERID = DISPID;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R8 = 5,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_I8 = 20,
  VT_INT = 22,
  VT_UINT = 23,
  VT_BYREF = 0x4000,
};

struct IDispatch;

// A variant owns what it holds: copies add references to interfaces, destruction releases them.
struct VARIANT {
  VARTYPE vt = VT_EMPTY;
  union {
    SHORT iVal;
    LONG lVal;
    INT intVal;
    UINT uintVal;
    LONGLONG llVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    VARIANT* pvarVal;        // VT_BYREF | VT_VARIANT
    VARIANT_BOOL* pboolVal;  // VT_BYREF | VT_BOOL
    void* byref;
  };
  BSTR bstrVal;  // VT_BSTR

  VARIANT() : llVal(0) {}
  VARIANT(const VARIANT& o);
  VARIANT(VARIANT&& o) noexcept;
  VARIANT& operator=(const VARIANT& o);
  VARIANT& operator=(VARIANT&& o) noexcept;
  ~VARIANT();

  // Convenience constructors used by the platform and tests.
  static VARIANT FromString(std::wstring s);
  static VARIANT FromInt(LONG v);  // VT_I4
  static VARIANT FromBool(bool v);
  static VARIANT FromDispatch(IDispatch* d);  // adds a reference
  static VARIANT FromUnknown(IUnknown* u);    // adds a reference
  static VARIANT RefVariant(VARIANT* target);
  static VARIANT RefBool(VARIANT_BOOL* target);
  void Clear();
};
using VARIANTARG = VARIANT;

void VariantInit(VARIANT* v);
HRESULT VariantClear(VARIANT* v);
HRESULT VariantCopy(VARIANT* dst, const VARIANT* src);
// VariantChangeType flags: VARIANT_ALPHABOOL turns booleans into "True"/"False" (else "-1"/"0").
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x1;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x2;
// Conversions between the types above (VT_BSTR, VT_I4, VT_INT, VT_I2, VT_BOOL); DISP_E_TYPEMISMATCH otherwise.
HRESULT VariantChangeType(VARIANT* dst, const VARIANT* src, USHORT flags, VARTYPE vt);

// VarCmp results.
inline constexpr HRESULT VARCMP_LT = 0;
inline constexpr HRESULT VARCMP_EQ = 1;
inline constexpr HRESULT VARCMP_GT = 2;
inline constexpr HRESULT VARCMP_NULL = 3;
// VarCmp flag: strings compare with ASCII letters folded.
inline constexpr ULONG NORM_IGNORECASE = 0x1;
// Compares numbers with numbers and strings with strings (ordinal); E_INVALIDARG for other mixes.
HRESULT VarCmp(const VARIANT* a, const VARIANT* b, LCID lcid = 0, ULONG flags = 0);

// ---------------------------------------------------------------------------------------------
// Automation
struct DISPPARAMS {
  VARIANTARG* rgvarg = nullptr;  // in reverse order: rgvarg[0] is the last parameter
  DISPID* rgdispidNamedArgs = nullptr;
  UINT cArgs = 0;
  UINT cNamedArgs = 0;
};

struct EXCEPINFO {
  WORD wCode = 0;
  BSTR bstrSource, bstrDescription;
  SCODE scode = 0;
};

inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr IID IID_NULL{};

struct ITypeInfo;

struct IDispatch : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIID = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  virtual HRESULT GetTypeInfoCount(UINT* count) {
    if (count) *count = 0;
    return S_OK;
  }
  virtual HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  virtual HRESULT GetIDsOfNames(REFIID, const std::wstring* names, UINT count, LCID, DISPID* ids) {
    for (UINT i = 0; names && ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  virtual HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* excep, UINT* argErr) = 0;
};
inline constexpr IID IID_IDispatch = IDispatch::kIID;

// ---------------------------------------------------------------------------------------------
// Connection points. A point holds the only reference to each advised sink.
struct IConnectionPointContainer;

struct IConnectionPoint : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIID = {0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) = 0;
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;
};

struct IConnectionPointContainer : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIID = {0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
  virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** out) = 0;
};

// ---------------------------------------------------------------------------------------------
// Class objects and activation
struct IClassFactory : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIID = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};

struct IServiceProvider : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIID = {0x6D5140C1, 0x7436, 0x11CE, {0x80, 0x34, 0x00, 0xAA, 0x00, 0x60, 0x09, 0xFA}};
  virtual HRESULT QueryService(REFGUID service, REFIID riid, void** ppv) = 0;
};

struct IObjectWithSite : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIID = {0xFC4801A3, 0x2BA9, 0x11CF, {0xA2, 0x29, 0x00, 0xAA, 0x00, 0x3D, 0x73, 0x52}};
  virtual HRESULT SetSite(IUnknown* site) = 0;
  virtual HRESULT GetSite(REFIID riid, void** ppv) = 0;
};

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_SERVER = 0x15;
inline constexpr DWORD CLSCTX_ALL = 0x17;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;

HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD flags);
void CoUninitialize();
// Looks the class up in the platform's own classes, then in the registry
// (HKCR\CLSID\{id}\InprocServer32 -> library -> DllGetClassObject).
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD ctx, REFIID riid, void** ppv);
HRESULT CoGetClassObject(REFCLSID clsid, DWORD ctx, void* reserved, REFIID riid, void** ppv);

namespace vl {
// The platform's built-in classes (HTML document, XML document, ...) register a factory here.
using ClassFactoryFn = HRESULT (*)(REFIID riid, void** ppv);
void RegisterPlatformClass(REFCLSID clsid, ClassFactoryFn create);
void UnregisterPlatformClass(REFCLSID clsid);
// Some platform classes exist only when their registration says so; this predicate is asked first.
using PlatformClassAvailableFn = bool (*)();
void SetPlatformClassCondition(REFCLSID clsid, PlatformClassAvailableFn available);
// The registry's half of activation: gives the class object of a registered in-process server
// (REGDB_E_CLASSNOTREG when the class is not registered). Installed by the registry library.
using RegistryActivator = HRESULT (*)(REFCLSID clsid, REFIID riid, void** ppv);
void SetRegistryActivator(RegistryActivator activator);

// The lock count of an in-process server: live objects and LockServer calls keep the library loaded.
class ModuleLockCount {
 public:
  long Lock() { return ++count_; }
  long Unlock() { return --count_; }
  long Count() const { return count_.load(); }
  bool CanUnload() const { return count_.load() == 0; }

 private:
  std::atomic<long> count_{0};
};
}  // namespace vl

// ---------------------------------------------------------------------------------------------
// Global interface table: a proxy handed to another thread runs each call on the owner's thread.
struct IGlobalInterfaceTable : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIID = {0x00000146, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  virtual HRESULT RegisterInterfaceInGlobal(IUnknown* unk, REFIID riid, DWORD* cookie) = 0;
  virtual HRESULT RevokeInterfaceFromGlobal(DWORD cookie) = 0;
  virtual HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID riid, void** ppv) = 0;
};
inline constexpr CLSID CLSID_StdGlobalInterfaceTable = {
    0x00000323, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
