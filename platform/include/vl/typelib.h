// Type libraries: a module's own description of its library, interfaces and classes (resource TYPELIB 1
// in our text format), loaded as ITypeLib / ITypeInfo and registered under TypeLib and Interface keys.
// Behaviour lives in platform/win (it reads module files and writes the registry).
//
// The description, one entry a line ('#' starts a comment line):
//   library {libid} Name major.minor help string...
//   interface {iid} Name [dual] [oleautomation]
//   coclass {clsid} Name
#pragma once

#include "vl/com.h"

inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = VL_HR(0x8002802B);
inline constexpr HRESULT TYPE_E_LIBNOTREGISTERED = VL_HR(0x8002801D);
inline constexpr HRESULT TYPE_E_UNSUPFORMAT = VL_HR(0x80028019);
inline constexpr HRESULT TYPE_E_CANTLOADLIBRARY = VL_HR(0x80029C4A);

enum TYPEKIND {
  TKIND_ENUM = 0,
  TKIND_RECORD = 1,
  TKIND_MODULE = 2,
  TKIND_INTERFACE = 3,
  TKIND_DISPATCH = 4,
  TKIND_COCLASS = 5,
  TKIND_ALIAS = 6,
  TKIND_UNION = 7,
};

enum SYSKIND {
  SYS_WIN16 = 0,
  SYS_WIN32 = 1,
  SYS_MAC = 2,
  SYS_WIN64 = 3,
};

enum REGKIND {
  REGKIND_DEFAULT = 0,
  REGKIND_REGISTER = 1,
  REGKIND_NONE = 2,
};

// TYPEATTR::wTypeFlags
inline constexpr WORD TYPEFLAG_FCANCREATE = 0x2;
inline constexpr WORD TYPEFLAG_FDUAL = 0x40;
inline constexpr WORD TYPEFLAG_FOLEAUTOMATION = 0x100;
inline constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;

inline constexpr MEMBERID MEMBERID_NIL = -1;

struct TLIBATTR {
  GUID guid;
  LCID lcid = 0;
  SYSKIND syskind = SYS_WIN32;
  WORD wMajorVerNum = 0;
  WORD wMinorVerNum = 0;
  WORD wLibFlags = 0;
};

struct TYPEATTR {
  GUID guid;
  LCID lcid = 0;
  TYPEKIND typekind = TKIND_INTERFACE;
  WORD cFuncs = 0;
  WORD cVars = 0;
  WORD cImplTypes = 0;
  WORD wTypeFlags = 0;
  WORD wMajorVerNum = 0;
  WORD wMinorVerNum = 0;
};

struct ITypeLib;

struct ITypeInfo : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIID = {0x00020401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  virtual HRESULT GetTypeAttr(TYPEATTR** out) = 0;
  virtual void ReleaseTypeAttr(TYPEATTR* attr) = 0;
  // MEMBERID_NIL describes the type itself; any out-parameter may be null.
  virtual HRESULT GetDocumentation(MEMBERID member, BSTR* name, BSTR* docString, DWORD* helpContext,
                                   BSTR* helpFile) = 0;
  virtual HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) = 0;
};

struct ITypeLib : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIID = {0x00020402, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  virtual UINT GetTypeInfoCount() = 0;
  virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** out) = 0;
  virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) = 0;
  virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** out) = 0;
  virtual HRESULT GetLibAttr(TLIBATTR** out) = 0;
  virtual void ReleaseTLibAttr(TLIBATTR* attr) = 0;
  // Index -1 describes the library itself; any out-parameter may be null.
  virtual HRESULT GetDocumentation(INT index, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) = 0;
};
inline constexpr IID IID_ITypeInfo = ITypeInfo::kIID;
inline constexpr IID IID_ITypeLib = ITypeLib::kIID;

// Reads the TYPELIB resource 1 of the module file at path ("path\N" names resource N instead).
// TYPE_E_CANTLOADLIBRARY: no such file or no such resource; TYPE_E_UNSUPFORMAT: a malformed description.
// REGKIND_REGISTER also registers it (as RegisterTypeLib with no help folder); LoadTypeLib never registers.
HRESULT LoadTypeLibEx(LPCWSTR path, REGKIND kind, ITypeLib** out);
HRESULT LoadTypeLib(LPCWSTR path, ITypeLib** out);

// HKCR\TypeLib\{libid}\major.minor (help string; "0\win32" = fullPath, FLAGS, HELPDIR = helpDir or "")
// and HKCR\Interface\{iid} of every dual or automation interface. The ForUser forms write below
// HKCU\Software\Classes. Registry failures: TYPE_E_REGISTRYACCESS.
HRESULT RegisterTypeLib(ITypeLib* lib, LPCWSTR fullPath, LPCWSTR helpDir);
HRESULT RegisterTypeLibForUser(ITypeLib* lib, LPCWSTR fullPath, LPCWSTR helpDir);
// Removes that registration (TypeLib\{libid} too once nothing else is left in it) and the Interface keys
// that name the library. TYPE_E_LIBNOTREGISTERED when the version is not registered.
HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND syskind);
HRESULT UnRegisterTypeLibForUser(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND syskind);
