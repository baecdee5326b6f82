// The product's class, interface and type-library ids. All share the product prefix (the first two
// groups); the registration scripts, the button's extension entry and the side bar use these.
#pragma once

#include <string>

#include "vl/com.h"

namespace vellora {

inline constexpr DWORD kIdPrefix1 = 0x7C3B29E5;
inline constexpr WORD kIdPrefix2 = 0x4A1D;

// {prefix-g3-g4-g5}: g4 is the first two bytes of Data4, g5 the last six.
constexpr GUID ProductId(WORD g3, WORD g4, ULONGLONG g5) {
  return GUID{
      kIdPrefix1,
      kIdPrefix2,
      g3,
      {static_cast<BYTE>(g4 >> 8), static_cast<BYTE>(g4), static_cast<BYTE>(g5 >> 40), static_cast<BYTE>(g5 >> 32),
       static_cast<BYTE>(g5 >> 24), static_cast<BYTE>(g5 >> 16), static_cast<BYTE>(g5 >> 8), static_cast<BYTE>(g5)}};
}

inline constexpr GUID LIBID_VelloraLib = ProductId(0x0001, 0x0000, 0x000000000000);

inline constexpr IID IID_IDocumentEventHandler = ProductId(0x0001, 0x0001, 0x00AA00000001);
inline constexpr IID IID_IWindowEventHandler = ProductId(0x0001, 0x0001, 0x00AA00000002);
inline constexpr IID IID_IWebBrowserEventHandler = ProductId(0x0001, 0x0001, 0x00AA00000003);
inline constexpr IID IID_IIEButton = ProductId(0x0001, 0x0001, 0x00AA00000004);
inline constexpr IID IID_IGrabButton = ProductId(0x0001, 0x0001, 0x00AA00000005);
inline constexpr IID IID_IVelloraPluggableProtocol = ProductId(0x0001, 0x0001, 0x00AA00000006);

inline constexpr CLSID CLSID_DocumentEventHandlerC = ProductId(0x0001, 0x0002, 0x00AA00000001);
inline constexpr CLSID CLSID_WindowEventHandlerC = ProductId(0x0001, 0x0002, 0x00AA00000002);
inline constexpr CLSID CLSID_WebBrowserEventHandlerC = ProductId(0x0001, 0x0002, 0x00AA00000003);
inline constexpr CLSID CLSID_IEButton = ProductId(0x0001, 0x0002, 0x00AA00000004);
inline constexpr CLSID CLSID_GrabButton = ProductId(0x0001, 0x0002, 0x00AA00000005);
inline constexpr CLSID CLSID_PluggableProtocol = ProductId(0x0001, 0x0002, 0x00AA00000006);

// The IE extension entry of the command-bar button.
inline constexpr GUID GUID_IEButtonExtension = ProductId(0x0001, 0x0002, 0x00AABB000004);
// The product's side bar: a browser bar that lives outside this library.
inline constexpr CLSID CLSID_SideBar = ProductId(0x0002, 0x0002, 0x00AA00000007);

// Registry form: braces, upper-case hexadecimal digits.
inline std::wstring IdString(const GUID& id) { return vl::GuidToString(id); }

}  // namespace vellora
