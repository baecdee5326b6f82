// The browser as the add-on calls it: IWebBrowser2 and its events, command targets, the browser's
// service id, the control-host window class, and the pluggable protocol interfaces with their
// status and flag values. Members are the ones the add-on uses.
#pragma once

#include <string>

#include "vl/com.h"

using SHANDLE_PTR = LONG_PTR;
using HANDLE_PTR = ULONG_PTR;
using LPOLESTR = wchar_t*;

// ---------------------------------------------------------------------------------------------
// Command targets
enum OLECMDID : int {
  OLECMDID_OPEN = 1,
  OLECMDID_NEW = 2,
  OLECMDID_SAVE = 3,
  OLECMDID_SAVEAS = 4,
  OLECMDID_PRINT = 6,
  OLECMDID_PRINTPREVIEW = 7,
  OLECMDID_PAGESETUP = 8,
  OLECMDID_REFRESH = 22,
  OLECMDID_STOP = 23,
};

enum OLECMDEXECOPT : int {
  OLECMDEXECOPT_DODEFAULT = 0,
  OLECMDEXECOPT_PROMPTUSER = 1,
  OLECMDEXECOPT_DONTPROMPTUSER = 2,
  OLECMDEXECOPT_SHOWHELP = 3,
};

inline constexpr DWORD OLECMDF_SUPPORTED = 0x1;
inline constexpr DWORD OLECMDF_ENABLED = 0x2;
inline constexpr DWORD OLECMDF_LATCHED = 0x4;
inline constexpr DWORD OLECMDF_NINCHED = 0x8;

struct OLECMD {
  ULONG cmdID = 0;
  DWORD cmdf = 0;
};
struct OLECMDTEXT {
  DWORD cmdtextf = 0;
  ULONG cwActual = 0;
  ULONG cwBuf = 0;
  wchar_t rgwz[1] = {};
};

struct IOleCommandTarget : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIID = {0xB722BCCB, 0x4E68, 0x101B, {0xA2, 0xBC, 0x00, 0xAA, 0x00, 0x40, 0x47, 0x70}};
  virtual HRESULT QueryStatus(const GUID* group, ULONG count, OLECMD* commands, OLECMDTEXT* text) = 0;
  virtual HRESULT Exec(const GUID* group, DWORD id, DWORD options, VARIANT* in, VARIANT* out) = 0;
};
inline constexpr IID IID_IOleCommandTarget = IOleCommandTarget::kIID;

// ---------------------------------------------------------------------------------------------
// The browser
enum BrowserNavConstants : LONG {
  navOpenInNewWindow = 0x1,
  navNoHistory = 0x2,
  navNoReadFromCache = 0x4,
  navNoWriteToCache = 0x8,
  navAllowAutosearch = 0x10,
  navBrowserBar = 0x20,
  navHyperlink = 0x40,
  navEnforceRestricted = 0x80,
  navNewWindowsManaged = 0x100,
  navUntrustedForDownload = 0x200,
  navTrustedForActiveX = 0x400,
  navOpenInNewTab = 0x800,
  navOpenInBackgroundTab = 0x1000,
  navKeepWordWheelText = 0x2000,
};

struct IWebBrowser2 : IDispatch {
  using Base = IDispatch;
  static constexpr IID kIID = {0xD30C1661, 0xCDAF, 0x11D0, {0x8A, 0x3E, 0x00, 0xC0, 0x4F, 0xC9, 0xE2, 0x6E}};
  // The loaded document (IHTMLDocument2), null before the first load.
  virtual HRESULT get_Document(IDispatch** out) = 0;
  // The top-level window of the tab; for a control, the control-host window.
  virtual HRESULT get_HWND(SHANDLE_PTR* out) = 0;
  // A frame's parent browser; the top browser answers itself.
  virtual HRESULT get_Parent(IDispatch** out) = 0;
  virtual HRESULT get_LocationURL(BSTR* out) = 0;
  virtual HRESULT get_Busy(VARIANT_BOOL* out) = 0;
  // url: VT_BSTR; flags: VT_I4 of BrowserNavConstants; target: VT_BSTR ("_blank" opens a new tab).
  virtual HRESULT Navigate2(VARIANT* url, VARIANT* flags, VARIANT* target, VARIANT* postData, VARIANT* headers) = 0;
  virtual HRESULT Stop() = 0;
  // OLECMDID_PRINT and OLECMDID_PRINTPREVIEW; for a print, in may be VT_BOOL: whether the pages carry
  // the title, address, date and page numbers in their margins (absent: the printer's own choice).
  virtual HRESULT ExecWB(OLECMDID id, OLECMDEXECOPT options, VARIANT* in, VARIANT* out) = 0;
  // clsid: VT_BSTR in registry form; show: VT_BOOL; size: ignored.
  virtual HRESULT ShowBrowserBar(VARIANT* clsid, VARIANT* show, VARIANT* size) = 0;
  virtual HRESULT put_StatusText(const BSTR& text) = 0;
  virtual HRESULT get_StatusText(BSTR* out) = 0;
  virtual HRESULT Quit() = 0;
};
inline constexpr IID IID_IWebBrowser2 = IWebBrowser2::kIID;

// The service a hosted object asks its site for to reach the browser of its tab.
inline constexpr GUID SID_SWebBrowserApp = {
    0x0002DF05, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Events of a browser, fired through its connection point to IDispatch sinks.
struct DWebBrowserEvents2 {
  static constexpr IID kIID = {0x34A715A0, 0x6587, 0x11D0, {0x92, 0x4A, 0x00, 0x20, 0xAF, 0xC7, 0xAC, 0x4D}};
};
inline constexpr IID DIID_DWebBrowserEvents2 = DWebBrowserEvents2::kIID;

inline constexpr DISPID DISPID_STATUSTEXTCHANGE = 102;
// (pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel): every argument after pDisp is a
// VT_BYREF|VT_VARIANT; Cancel is VT_BYREF|VT_BOOL.
inline constexpr DISPID DISPID_BEFORENAVIGATE2 = 250;
// (ppDisp by reference, Cancel by reference)
inline constexpr DISPID DISPID_NEWWINDOW2 = 251;
// (pDisp, URL by reference)
inline constexpr DISPID DISPID_NAVIGATECOMPLETE2 = 252;
inline constexpr DISPID DISPID_ONQUIT = 253;
// (pDisp, URL by reference)
inline constexpr DISPID DISPID_DOCUMENTCOMPLETE = 259;
// (pDisp, URL, TargetFrameName, StatusCode, Cancel): the last four by reference.
inline constexpr DISPID DISPID_NAVIGATEERROR = 271;

// ---------------------------------------------------------------------------------------------
// The control-host window class: a window of this class (or one derived from it by taking its
// window procedure) created with a URL as window text holds a WebBrowser control navigated there.
inline constexpr const wchar_t* kControlHostClass = L"AtlAxWin";
// Registers the class (idempotent; the host does it at start).
BOOL AtlAxWinInit();
// The control of a control-host window (the browser, as IUnknown).
HRESULT AtlAxGetControl(HWND hwnd, IUnknown** out);

// ---------------------------------------------------------------------------------------------
// Keyboard for hosted controls
struct MSG;

// The in-place object of a browser control. A hosted control sees accelerator keys (Tab between
// links, Enter on a link, the browser's shortcuts) only when its host hands them to it: S_OK when
// the control used the message, S_FALSE when it should be translated and dispatched as usual.
struct IOleInPlaceActiveObject : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIID = {0x00000117, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  virtual HRESULT TranslateAccelerator(MSG* msg) = 0;
};
inline constexpr IID IID_IOleInPlaceActiveObject = IOleInPlaceActiveObject::kIID;

// A message filter of the calling thread's message loop: the tab offers it every keyboard message
// before the message is translated and dispatched (newest filter first); TRUE means it was used.
struct CMessageFilter {
  virtual BOOL PreTranslateMessage(MSG* msg) = 0;

 protected:
  ~CMessageFilter() = default;
};
// FALSE for a null filter or one already added.
BOOL AddMessageFilter(CMessageFilter* filter);
// FALSE when the filter was not added.
BOOL RemoveMessageFilter(CMessageFilter* filter);

// ---------------------------------------------------------------------------------------------
// Pluggable protocols
inline constexpr DWORD BINDF_ASYNCHRONOUS = 0x1;
inline constexpr DWORD BINDF_ASYNCSTORAGE = 0x2;
inline constexpr DWORD BINDF_NOPROGRESSIVERENDERING = 0x4;
inline constexpr DWORD BINDF_OFFLINEOPERATION = 0x8;
inline constexpr DWORD BINDF_GETNEWESTVERSION = 0x10;
inline constexpr DWORD BINDF_NOWRITECACHE = 0x20;
inline constexpr DWORD BINDF_NEEDFILE = 0x40;
inline constexpr DWORD BINDF_PULLDATA = 0x80;
inline constexpr DWORD BINDF_IGNORESECURITYPROBLEM = 0x100;
inline constexpr DWORD BINDF_RESYNCHRONIZE = 0x200;
inline constexpr DWORD BINDF_HYPERLINK = 0x400;
inline constexpr DWORD BINDF_NO_UI = 0x800;
inline constexpr DWORD BINDF_SILENTOPERATION = 0x1000;
inline constexpr DWORD BINDF_PRAGMA_NO_CACHE = 0x2000;
inline constexpr DWORD BINDF_FROMURLMON = 0x10000;

inline constexpr DWORD BSCF_FIRSTDATANOTIFICATION = 0x1;
inline constexpr DWORD BSCF_INTERMEDIATEDATANOTIFICATION = 0x2;
inline constexpr DWORD BSCF_LASTDATANOTIFICATION = 0x4;
inline constexpr DWORD BSCF_DATAFULLYAVAILABLE = 0x8;
inline constexpr DWORD BSCF_AVAILABLEDATASIZEUNKNOWN = 0x10;

inline constexpr ULONG BINDSTATUS_FINDINGRESOURCE = 1;
inline constexpr ULONG BINDSTATUS_CONNECTING = 2;
inline constexpr ULONG BINDSTATUS_REDIRECTING = 3;
inline constexpr ULONG BINDSTATUS_BEGINDOWNLOADDATA = 4;
inline constexpr ULONG BINDSTATUS_DOWNLOADINGDATA = 5;
inline constexpr ULONG BINDSTATUS_ENDDOWNLOADDATA = 6;
inline constexpr ULONG BINDSTATUS_SENDINGREQUEST = 11;
inline constexpr ULONG BINDSTATUS_MIMETYPEAVAILABLE = 13;
inline constexpr ULONG BINDSTATUS_CACHEFILENAMEAVAILABLE = 14;
inline constexpr ULONG BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE = 22;

inline constexpr DWORD PI_PARSE_URL = 0x1;
inline constexpr DWORD PI_FILTER_MODE = 0x2;
inline constexpr DWORD PI_FORCE_ASYNC = 0x4;

inline constexpr HRESULT INET_E_RESOURCE_NOT_FOUND = VL_HR(0x800C0005);
inline constexpr HRESULT INET_E_DATA_NOT_AVAILABLE = VL_HR(0x800C0007);
inline constexpr HRESULT INET_E_DOWNLOAD_FAILURE = VL_HR(0x800C0008);
inline constexpr HRESULT INET_E_CANNOT_CONNECT = VL_HR(0x800C0004);
inline constexpr HRESULT INET_E_OBJECT_NOT_FOUND = VL_HR(0x800C0006);
inline constexpr HRESULT INET_E_INVALID_URL = VL_HR(0x800C0002);

struct PROTOCOLDATA {
  DWORD grfFlags = 0;
  DWORD dwState = 0;
  void* pData = nullptr;
  ULONG cbData = 0;
};

struct BINDINFO {
  ULONG cbSize = sizeof(BINDINFO);
  std::wstring szExtraInfo;
  DWORD grfBindInfoF = 0;
  DWORD dwBindVerb = 0;  // 0 GET
  std::wstring szCustomVerb;
};

struct LARGE_INTEGER {
  LONGLONG QuadPart = 0;
};
struct ULARGE_INTEGER {
  ULONGLONG QuadPart = 0;
};

struct IInternetProtocolSink : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIID = {0x79EAC9E5, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
  virtual HRESULT Switch(PROTOCOLDATA* data) = 0;
  virtual HRESULT ReportProgress(ULONG status, LPCWSTR text) = 0;
  virtual HRESULT ReportData(DWORD bscf, ULONG progress, ULONG progressMax) = 0;
  virtual HRESULT ReportResult(HRESULT result, DWORD error, LPCWSTR text) = 0;
};

struct IInternetBindInfo : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIID = {0x79EAC9E1, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
  virtual HRESULT GetBindInfo(DWORD* bindf, BINDINFO* info) = 0;
  virtual HRESULT GetBindString(ULONG kind, LPOLESTR* strings, ULONG count, ULONG* fetched) = 0;
};

struct IInternetProtocolRoot : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIID = {0x79EAC9E3, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
  virtual HRESULT Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* bindInfo, DWORD flags,
                        HANDLE_PTR reserved) = 0;
  virtual HRESULT Continue(PROTOCOLDATA* data) = 0;
  virtual HRESULT Abort(HRESULT reason, DWORD options) = 0;
  virtual HRESULT Terminate(DWORD options) = 0;
  virtual HRESULT Suspend() = 0;
  virtual HRESULT Resume() = 0;
};

struct IInternetProtocol : IInternetProtocolRoot {
  using Base = IInternetProtocolRoot;
  static constexpr IID kIID = {0x79EAC9E4, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
  virtual HRESULT Read(void* buffer, ULONG count, ULONG* read) = 0;
  virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) = 0;
  virtual HRESULT LockRequest(DWORD options) = 0;
  virtual HRESULT UnlockRequest() = 0;
};

inline constexpr IID IID_IInternetProtocolRoot = IInternetProtocolRoot::kIID;
inline constexpr IID IID_IInternetProtocol = IInternetProtocol::kIID;
inline constexpr IID IID_IInternetProtocolSink = IInternetProtocolSink::kIID;
inline constexpr IID IID_IInternetBindInfo = IInternetBindInfo::kIID;
