// CoCreateInstance finds in-process servers through HKCR\CLSID\{id}\InprocServer32.
#include <gtest/gtest.h>

#include "TempStateFolder.h"
#include "helpers/TestServer.h"
#include "vl/com.h"
#include "vl/registry.h"

namespace {

// Registers a class under the current user and then asks COM for its object, so the whole way from
// registry entry to loaded library and class factory is covered. Register writes the library path,
// and CoCreateInstance or CoGetClassObject has to find it again by the class id. The failure cases
// break that way at different points and expect a different error for each.
class Activation : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override { CoUninitialize(); }

  // Per-user registration, as an installer without rights on the machine does it.
  static void Register(const CLSID& clsid, DWORD type, const std::wstring& path) {
    const std::wstring key = L"Software\\Classes\\CLSID\\" + vl::GuidToString(clsid) + L"\\InprocServer32";
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    auto data = vl::RegStringData(path);
    // The null name writes the key's default value, which is where COM looks for the library path.
    // The type is passed in, as it decides whether variables in the path are expanded.
    ASSERT_EQ(RegSetValueEx(k, nullptr, 0, type, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
    RegCloseKey(k);
  }

  // Being a member, it is constructed before SetUp initialises COM and destroyed after TearDown
  // has closed it.
  vltest::TempStateFolder folder_;
};

// Widens byte by byte, which is right for ASCII paths only.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

TEST_F(Activation, CreatesTheRegisteredServersObject) {
  Register(CLSID_RegTestServer, REG_SZ, Wide(VL_REG_SERVER));
  ComPtr<IRegTestAnswer> answer;
  ASSERT_EQ(
      CoCreateInstance(CLSID_RegTestServer, nullptr, CLSCTX_INPROC_SERVER, IRegTestAnswer::kIID, answer.put_void()),
      S_OK);
  EXPECT_EQ(answer->Answer(), 42);

  // The same server reached in two steps: first its class factory, then an object from it.
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(
      CoGetClassObject(CLSID_RegTestServer, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::kIID, factory.put_void()),
      S_OK);
  ComPtr<IRegTestAnswer> second;
  EXPECT_EQ(factory->CreateInstance(nullptr, IRegTestAnswer::kIID, second.put_void()), S_OK);
}

TEST_F(Activation, ExpandsTheLibraryPath) {
  const std::string path = VL_REG_SERVER;
  const auto slash = path.find_last_of('/');
  ::setenv("VL_REG_TEST_SERVER_DIR", path.substr(0, slash).c_str(), 1);
  // The slash stays with the file name: "/a/b.so" is split into "/a" for the variable and "/b.so"
  // for the rest.
  Register(CLSID_RegTestServer, REG_EXPAND_SZ, L"%VL_REG_TEST_SERVER_DIR%" + Wide(path.substr(slash)));
  ComPtr<IRegTestAnswer> answer;
  EXPECT_EQ(
      CoCreateInstance(CLSID_RegTestServer, nullptr, CLSCTX_INPROC_SERVER, IRegTestAnswer::kIID, answer.put_void()),
      S_OK);
}

TEST_F(Activation, FailuresSayWhy) {
  // The three ids differ in their last byte alone, so a lookup that compared less than the full id
  // would mix them up.
  const CLSID missingLibrary = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
  const CLSID noEntryPoint = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 9}};
  const CLSID unregistered = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 10}};
  Register(missingLibrary, REG_SZ, L"/nonexistent/libnothing.so");
  // The C maths library can be loaded but exports no DllGetClassObject, so the failure comes after
  // loading.
  Register(noEntryPoint, REG_SZ, L"libm.so.6");
  struct Case {
    const char* what;
    const CLSID& clsid;
    HRESULT expected;
  };
  const Case cases[] = {
      {"library not found", missingLibrary, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
      {"no DllGetClassObject", noEntryPoint, HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)},
      {"not registered", unregistered, REGDB_E_CLASSNOTREG},
  };
  for (const auto& c : cases) {
    ComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.put_void()), c.expected)
        << c.what;
    // Whatever the reason for the failure, no object may be handed out.
    EXPECT_FALSE(object);
  }
}

}  // namespace
