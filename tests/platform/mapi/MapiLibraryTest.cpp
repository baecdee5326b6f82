// The library as the add-on reaches it: loaded at run time as "mapi32.dll", entry points by name.
#include "MailTestSupport.h"
#include "vl/winsystem.h"

namespace mailtest {
namespace {

// Loads the mail library for each test and calls it through function pointers fetched from it, so
// an entry point that is not exported under its name already fails the set-up. The base fixture is
// set up first and torn down last, with the library loaded and released in between. The tests
// follow a session handle from logon to logoff and address records from resolve to free; the last
// one joins both paths in a stored message.
class LoadedLibrary : public MailTest {
 protected:
  void SetUp() override {
    MailTest::SetUp();
    module_ = LoadLibraryW(L"MAPI32.DLL");
    ASSERT_NE(module_, nullptr);
    logon_ = reinterpret_cast<MapiLogonProc>(GetProcAddress(module_, "MAPILogon"));
    send_ = reinterpret_cast<MapiSendMailProc>(GetProcAddress(module_, "MAPISendMail"));
    logoff_ = reinterpret_cast<MapiLogoffProc>(GetProcAddress(module_, "MAPILogoff"));
    resolve_ = reinterpret_cast<MapiResolveNameProc>(GetProcAddress(module_, "MAPIResolveName"));
    free_ = reinterpret_cast<MapiFreeBufferProc>(GetProcAddress(module_, "MAPIFreeBuffer"));
    // A fatal failure here makes GoogleTest skip the test body, so the tests may call the pointers
    // without checking them.
    ASSERT_TRUE(logon_ && send_ && logoff_ && resolve_ && free_);
  }
  void TearDown() override {
    // TearDown runs even after a failed SetUp, when module_ can still be null.
    if (module_) FreeLibrary(module_);
    MailTest::TearDown();
  }

  HMODULE module_ = nullptr;
  MapiLogonProc logon_ = nullptr;
  MapiSendMailProc send_ = nullptr;
  MapiLogoffProc logoff_ = nullptr;
  MapiResolveNameProc resolve_ = nullptr;
  MapiFreeBufferProc free_ = nullptr;
};

TEST_F(LoadedLibrary, SessionsAreCountedAndChecked) {
  LHANDLE a = 0, b = 0;
  ASSERT_EQ(logon_(0, nullptr, nullptr, MAPI_LOGON_UI | MAPI_NEW_SESSION, 0, &a), SUCCESS_SUCCESS);
  ASSERT_EQ(logon_(0, nullptr, nullptr, MAPI_LOGON_UI | MAPI_NEW_SESSION, 0, &b), SUCCESS_SUCCESS);
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(logoff_(a, 0, 0, 0), SUCCESS_SUCCESS);
  // Logging off ends the handle for good: a second logoff, a send and a resolve with it are
  // refused, while b stays valid.
  EXPECT_EQ(logoff_(a, 0, 0, 0), MAPI_E_INVALID_SESSION);
  MapiMessage m;
  EXPECT_EQ(send_(a, 0, &m, 0, 0), MAPI_E_INVALID_SESSION);
  lpMapiRecipDesc r = nullptr;
  EXPECT_EQ(resolve_(a, 0, const_cast<LPSTR>("x@y.example"), 0, 0, &r), MAPI_E_INVALID_SESSION);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(logoff_(b, 0, 0, 0), SUCCESS_SUCCESS);
  EXPECT_EQ(logon_(0, nullptr, nullptr, 0, 0, nullptr), MAPI_E_FAILURE);
}

TEST_F(LoadedLibrary, LogonFailsWhenTheOutboxCannotBeMade) {
  fs::path blocker = MakeFile("not-a-folder", "x");
  setenv("VELLORA_HOME", blocker.c_str(), 1);
  // A non-zero start value, so that the zero checked below proves the failed logon cleared it.
  LHANDLE s = 123;
  EXPECT_EQ(logon_(0, nullptr, nullptr, 3, 0, &s), MAPI_E_LOGIN_FAILURE);
  EXPECT_EQ(s, 0u);
}

TEST_F(LoadedLibrary, ResolveGivesRecordsThatFreeReleasesOnce) {
  struct Case {
    const char* name;
    ULONG result;
    const char* address;
  } cases[] = {
      {"you@example.com", SUCCESS_SUCCESS, "SMTP:you@example.com"},
      {"smtp:you@example.com", SUCCESS_SUCCESS, "SMTP:you@example.com"},
      {"Bob", MAPI_E_UNKNOWN_RECIPIENT, nullptr},
      {"", MAPI_E_UNKNOWN_RECIPIENT, nullptr},
      {"@example.com", MAPI_E_UNKNOWN_RECIPIENT, nullptr},
      {"a@b@example.com", MAPI_E_UNKNOWN_RECIPIENT, nullptr},
      {"you@example.com\r\nBcc: spy@evil.example", MAPI_E_UNKNOWN_RECIPIENT, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lpMapiRecipDesc r = nullptr;
    EXPECT_EQ(resolve_(0, 0, const_cast<LPSTR>(c.name), 0, 0, &r), c.result);
    if (!c.address) {
      EXPECT_EQ(r, nullptr);
      continue;
    }
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->lpszAddress, c.address);
    EXPECT_STREQ(r->lpszName, "you@example.com");
    EXPECT_EQ(free_(r), SUCCESS_SUCCESS);
    EXPECT_EQ(free_(r), MAPI_E_FAILURE);  // a second free is refused, not a crash
  }
  // The address of a local variable never came from the library, so free has to recognise its own
  // records instead of releasing whatever it is given.
  int notOurs = 0;
  EXPECT_EQ(free_(&notOurs), MAPI_E_FAILURE);
  EXPECT_EQ(free_(nullptr), SUCCESS_SUCCESS);
}

// The add-on's way: resolve, set the class on the record, send, then free the records.
TEST_F(LoadedLibrary, ResolvedRecordsAddressTheMessage) {
  fs::path page = MakeFile("p.html", "<p>x</p>");
  lpMapiRecipDesc to = nullptr, from = nullptr;
  ASSERT_EQ(resolve_(0, 0, const_cast<LPSTR>("you@example.com"), 0, 0, &to), SUCCESS_SUCCESS);
  ASSERT_EQ(resolve_(0, 0, const_cast<LPSTR>("me@example.org"), 0, 0, &from), SUCCESS_SUCCESS);
  from->ulRecipClass = MAPI_ORIG;
  // This copies the record but not the strings it points to, which still belong to "to". Both
  // resolved records must therefore stay unfreed until the send is done.
  std::vector<MapiRecipDesc> recips = {*to};
  recips[0].ulRecipClass = MAPI_TO;
  std::string path = page.string(), name = "Page";
  MapiFileDesc file;
  file.lpszPathName = path.data();
  file.lpszFileName = name.data();
  MapiMessage m;
  m.lpOriginator = from;
  m.nRecipCount = 1;
  m.lpRecips = recips.data();
  m.nFileCount = 1;
  m.lpFiles = &file;
  LHANDLE s = 0;
  ASSERT_EQ(logon_(0, nullptr, nullptr, 3, 0, &s), SUCCESS_SUCCESS);
  EXPECT_EQ(send_(s, 0, &m, 0, 0), SUCCESS_SUCCESS);
  EXPECT_EQ(logoff_(s, 0, 0, 0), SUCCESS_SUCCESS);
  EXPECT_EQ(free_(to), SUCCESS_SUCCESS);
  EXPECT_EQ(free_(from), SUCCESS_SUCCESS);

  ASSERT_EQ(Messages().size(), 1u);
  std::string eml = ReadAll(Messages()[0]);
  EXPECT_TRUE(eml.starts_with("From: me@example.org\r\n")) << eml;
  // The leading line break in the search text shows that To starts a header line of its own.
  EXPECT_NE(eml.find("\r\nTo: you@example.com\r\n"), std::string::npos) << eml;
}

}  // namespace
}  // namespace mailtest
