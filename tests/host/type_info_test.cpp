// The add-on's COM objects describe their dual interfaces from the library's own type library:
// one description each, named as the library names the interface, none at any other index.
#include <gtest/gtest.h>

#include <functional>

#include "host/DocumentEventHandlerC.h"
#include "host/IEButton.h"
#include "host/ProductIds.h"
#include "host/WebBrowserEventHandlerC.h"
#include "host/WindowEventHandlerC.h"
#include "toolbar/PluggableProtocol.h"
#include "vl/typelib.h"

namespace {

// One object under test with the description it must give. The object is made by a function rather
// than stored, so it is created only when its row runs.
struct DualCase {
  const char* name;
  std::function<ComPtr<IDispatch>()> make;
  IID iid;
  const wchar_t* interfaceName;
};

// Takes a class's static creation function and asks for IDispatch, with no outer object. A failure
// is recorded here and the pointer returned as it is; the caller's ASSERT_TRUE then stops before
// using a null one.
ComPtr<IDispatch> FromFactory(HRESULT (*create)(IUnknown*, REFIID, void**)) {
  ComPtr<IDispatch> out;
  EXPECT_EQ(create(nullptr, IID_IDispatch, out.put_void()), S_OK);
  return out;
}

TEST(AddonTypeInfo, EachDualInterfaceIsDescribedByTheLibrarysTypeLibrary) {
  // The three sinks are built directly, the button and the protocol through their CreateInstance
  // functions.
  const DualCase cases[] = {
      {"document sink", [] { return ComPtr<IDispatch>(vl::MakeCom<DocumentEventHandlerC>().get()); },
       vellora::IID_IDocumentEventHandler, L"IDocumentEventHandler"},
      {"window sink", [] { return ComPtr<IDispatch>(vl::MakeCom<WindowEventHandlerC>().get()); },
       vellora::IID_IWindowEventHandler, L"IWindowEventHandler"},
      {"browser sink", [] { return ComPtr<IDispatch>(vl::MakeCom<WebBrowserEventHandlerC>().get()); },
       vellora::IID_IWebBrowserEventHandler, L"IWebBrowserEventHandler"},
      {"button", [] { return FromFactory(&CIEButton::CreateInstance); }, vellora::IID_IIEButton, L"IIEButton"},
      {"protocol", [] { return FromFactory(&PluggableProtocol::CreateInstance); },
       vellora::IID_IVelloraPluggableProtocol, L"IVelloraPluggableProtocol"},
  };
  for (const DualCase& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IDispatch> object = c.make();
    ASSERT_TRUE(object);
    UINT count = 0;
    EXPECT_EQ(object->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);

    ComPtr<ITypeInfo> info;
    ASSERT_EQ(object->GetTypeInfo(0, 0, info.put()), S_OK);
    ASSERT_TRUE(info);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    // The id must be that of the object's own interface; a description of plain IDispatch would
    // fail here.
    EXPECT_EQ(attr->guid, c.iid);
    EXPECT_EQ(attr->cFuncs, 0);  // the interfaces declare no methods of their own
    // The attributes belong to the type info and must not be read after this call, so both checks
    // come before it.
    info->ReleaseTypeAttr(attr);
    BSTR name;
    // MEMBERID_NIL asks for the name of the type itself instead of one of its members; the null
    // arguments are outputs that are not wanted.
    EXPECT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(name, c.interfaceName);

    ComPtr<ITypeInfo> none;
    // With a count of 1 the only valid index is 0, so 1 is the first one out of range. The out
    // pointer must stay empty too.
    EXPECT_EQ(object->GetTypeInfo(1, 0, none.put()), DISP_E_BADINDEX);
    EXPECT_FALSE(none);
  }
}

}  // namespace
