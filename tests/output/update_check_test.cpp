// The weekly update check against a feed server on 127.0.0.1: when it is due, what it asks for, what
// the user is offered, and that bad or slow answers end it quietly.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "LocalHttpServer.h"
#include "TempStateFolder.h"
#include "host/Module.h"
#include "output/UpdateCheck.h"
#include "settings/Settings.h"
#include "vl/com.h"
#include "vl/text.h"
#include "vl/uidriver.h"
#include "vl/windialogs.h"
#include "vl/winsystem.h"

namespace {

using vl::test::HttpReply;
using vl::test::HttpRequestSeen;
using vl::test::LocalHttpServer;

const HKEY kRoot = HKEY_CURRENT_USER;
const std::wstring kKey = settings::kProductKey;

// Writes UTC with zero-padded fields of fixed width, so comparing two such strings as text also
// compares their times. The tests below rely on that.
std::wstring TimeText(std::chrono::system_clock::time_point at) {
  std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
  return vl::FromUtf8(buffer);
}

// Takes fractions and negative values: 7.01 days is 605664 seconds, 864 more than a week, and -1
// gives a time one day ahead.
std::wstring DaysAgo(double days) {
  auto ago = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::duration<double>(days * 86400));
  return TimeText(std::chrono::system_clock::now() - ago);
}

// The second entry has the lower id 0.1, so a reader that took the last entry instead of the first
// would offer nothing. The id goes in unescaped and must be valid XML text.
std::string Feed(const std::string& firstId) {
  return "<?xml version=\"1.0\"?><feed><title>Vellora</title>"
         "<entry><id>" +
         firstId +
         "</id><link href=\"http://example.test/dl\"/><title>New</title>"
         "<summary>s</summary><updated>2026-12-01</updated></entry>"
         "<entry><id>0.1</id></entry></feed>";
}

HttpReply XmlReply(std::string body) { return HttpReply::Html(std::move(body), "text/xml"); }

// Checks end on their own threads; everything a test started has ended before it returns.
void WaitForChecks() {
  // Waits up to 30 seconds, 3000 rounds of 10 ms. The assertion leaves only this helper, so the
  // caller goes on even when a check is still running.
  for (int i = 0; i < 3000 && CheckThread::Running() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(CheckThread::Running(), 0);
}

// Each test writes the server address and the last check time as settings, runs a check directly
// or on its own thread, then reads back the requests, the settings and the recorded dialogs.
class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("DISPLAY");  // the opener is recorded, never started
    ::unsetenv("WAYLAND_DISPLAY");
    // Some tests run the check or create the XML document on this thread, which needs COM
    // initialised here too.
    CoInitialize(nullptr);
    vl::UiDriver::Instance().ClearAnswers();
    vl::UiDriver::Instance().ClearTranscript();
    // Taken before any check starts, so a test can tell whether its checks gave back every lock
    // they took on the module.
    baseLocks_ = CVelloraModule::Instance().LockCount();
  }
  void TearDown() override {
    // Must come first: a running check may still be talking to the server that the next line
    // destroys.
    WaitForChecks();
    server_.reset();
    CoUninitialize();
  }

  // The new server is built before the old one goes, so the two cannot share a port. The Server
  // setting has to be written again after each call.
  void Serve(LocalHttpServer::Handler handler) { server_ = std::make_unique<LocalHttpServer>(std::move(handler)); }
  void Serve(HttpReply reply) {
    // The handler keeps its own copy of the reply, because it answers long after the caller's
    // argument is gone.
    Serve([reply](const HttpRequestSeen&) { return reply; });
  }
  static void Set(const wchar_t* name, const std::wstring& value) {
    // The temporary ends with this statement, so the value must be stored by then for the check to
    // find it.
    registry_string<std::wstring>(kKey + L"\\" + name, kRoot, L"", registry_value::kAlwaysSave) = value;
  }
  static std::wstring Get(const wchar_t* name) {
    // A new object for each call reads what is stored now, including what a check on another
    // thread has just written.
    return registry_string<std::wstring>(kKey + L"\\" + name, kRoot, L"", registry_value::kNoSaveOnExit);
  }
  static std::vector<vl::TranscriptEntry> Shown(vl::TranscriptEntry::Kind kind) {
    std::vector<vl::TranscriptEntry> out;
    for (auto& e : vl::UiDriver::Instance().Transcript())
      if (e.kind == kind) out.push_back(e);
    return out;
  }
  std::size_t RequestCount() const { return server_ ? server_->Requests().size() : 0; }

  vltest::TempStateFolder state_;
  std::unique_ptr<LocalHttpServer> server_;
  long baseLocks_ = 0;
};

TEST_F(UpdateCheckTest, ScheduleFromTheLastSuccessfulCheck) {
  // With no time noted yet, the answer is no, and asking notes the current time. The first real
  // check thus falls a week after first use.
  EXPECT_FALSE(IsUpdateCheckDue(kRoot, kKey)) << "first use";
  std::wstring noted = Get(L"LastCheckTime");
  ASSERT_EQ(noted.size(), 19u) << vl::ToUtf8(noted);
  EXPECT_LE(noted, TimeText(std::chrono::system_clock::now()));
  // One twenty-fourth of a day is an hour, wide enough for a slow run and still proof that the
  // time is fresh.
  EXPECT_GE(noted, DaysAgo(1.0 / 24));

  // The limit lies at seven days: 6.9 is too early and 7.01 is due. A time in the future is not
  // due, an unreadable one is, and with automatic updates off even 30 days are not.
  struct Case {
    std::wstring last;
    long autoUpdate;
    bool due;
  } cases[] = {
      {DaysAgo(6.9), 1, false}, {DaysAgo(7.01), 1, true}, {DaysAgo(30), 1, true},
      {DaysAgo(30), 0, false},  {DaysAgo(-1), 1, false},  {L"not a time", 1, true},
  };
  for (const Case& c : cases) {
    Set(L"LastCheckTime", c.last);
    Setting(settings::AutoUpdate, registry_value::kAlwaysSave) = c.autoUpdate;
    EXPECT_EQ(IsUpdateCheckDue(kRoot, kKey), c.due) << vl::ToUtf8(c.last) << " auto " << c.autoUpdate;
  }
}

TEST_F(UpdateCheckTest, FirstShowingRequestsNothingAndNotesTheTime) {
  // Version 9.0 would be offered if it were fetched, so a check that ran too early would show up
  // both as a request and as a message box.
  Serve(XmlReply(Feed("9.0")));
  Set(L"Server", vl::FromUtf8(server_->Url("/")));
  StartUpdateCheck(kRoot, kKey, L"Global\\VlTestFirstShowing", 0);
  WaitForChecks();
  EXPECT_EQ(RequestCount(), 0u);
  EXPECT_FALSE(Get(L"LastCheckTime").empty());
  EXPECT_TRUE(Shown(vl::TranscriptEntry::Kind::MessageBox).empty());
}

TEST_F(UpdateCheckTest, RequestNamesProductVersionAndTime) {
  // The setting may end in a slash, lack one or have no path at all: the request path gets exactly
  // one slash before "checkupdate".
  struct Case {
    std::string serverPath;
    std::string requestPath;
  } cases[] = {
      {"/", "/checkupdate"}, {"", "/checkupdate"}, {"/feeds", "/feeds/checkupdate"}, {"/feeds/", "/feeds/checkupdate"}};
  Serve(XmlReply(Feed("1.0")));
  for (const Case& c : cases) {
    // One server serves all four cases and its list of requests keeps growing, so each case counts
    // from where the last one stopped.
    std::size_t before = RequestCount();
    Set(L"Server", vl::FromUtf8("http://" + server_->Authority() + c.serverPath));
    EXPECT_EQ(CheckForUpdate(kRoot, kKey), kCheckDone) << c.serverPath;
    ASSERT_EQ(RequestCount(), before + 1) << c.serverPath;
    HttpRequestSeen seen = server_->Requests().back();
    EXPECT_EQ(seen.method, "GET");
    std::string prefix = c.requestPath + "?product=Vellora&version=1.7.5.0&time=";
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix.
    ASSERT_EQ(seen.target.rfind(prefix, 0), 0u) << seen.target;
    std::string time = seen.target.substr(prefix.size());
    // The time has 19 characters, and its one space becomes the three of "%20", which makes 21.
    // The date before it takes ten, so the escape starts at index 10.
    EXPECT_EQ(time.size(), 21u) << time;  // "YYYY-MM-DD%20HH:MM:SS"
    EXPECT_EQ(time.substr(10, 3), "%20") << time;
  }
}

TEST_F(UpdateCheckTest, NewerFirstIdIsOfferedByCharacterOrder) {
  struct Case {
    const char* firstId;
    bool offered;
  } cases[] = {{"1.7.5.1", true}, {"1.7.10.0", false}, {"1.7.5.0", false}, {"1.7.6", true}, {"2", true}, {"", false}};
  Serve([](const HttpRequestSeen&) { return HttpReply(); });  // replaced per case below
  for (const Case& c : cases) {
    Serve(XmlReply(Feed(c.firstId)));
    Set(L"Server", vl::FromUtf8(server_->Url("/")));
    // Emptied for each case, so a time found afterwards was written by this check. It also shows
    // that a direct call runs without asking whether a check is due.
    Set(L"LastCheckTime", L"");
    vl::UiDriver::Instance().ClearTranscript();
    vl::UiDriver::Instance().QueueButton(IDNO);
    EXPECT_EQ(CheckForUpdate(kRoot, kKey), kCheckDone) << c.firstId;
    auto boxes = Shown(vl::TranscriptEntry::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), c.offered ? 1u : 0u) << c.firstId;
    if (c.offered) {
      EXPECT_EQ(boxes[0].title, L"Vellora for IE");
      EXPECT_EQ(boxes[0].text,
                L"A new version(" + vl::FromUtf8(c.firstId) + L") of Vellora is available!\r\nDo you want to update?");
      EXPECT_EQ(boxes[0].buttons, (std::vector<std::wstring>{L"Yes", L"No"}));
    } else {
      // No box used up the queued answer, and left in place it would answer a box in a later case.
      vl::UiDriver::Instance().ClearAnswers();
    }
    EXPECT_TRUE(Shown(vl::TranscriptEntry::Kind::Shell).empty()) << "No opens nothing";
    // A check that finds nothing newer counts as successful too and starts the next week.
    EXPECT_FALSE(Get(L"LastCheckTime").empty()) << c.firstId;
  }
}

TEST_F(UpdateCheckTest, YesOpensTheServerInTheBrowser) {
  Serve(XmlReply(Feed("1.8")));
  // There is no slash at the end here, and the address that is opened below has one added.
  std::string base = "http://" + server_->Authority() + "/site";
  Set(L"Server", vl::FromUtf8(base));
  vl::UiDriver::Instance().QueueButton(IDYES);
  EXPECT_EQ(CheckForUpdate(kRoot, kKey), kCheckDone);
  auto opened = Shown(vl::TranscriptEntry::Kind::Shell);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].text, vl::FromUtf8(base + "/"));
  EXPECT_EQ(opened[0].note, L"") << "the URL reaches the opener as its argument";
}

// A failed check leaves the last successful time alone, so the next one is still due, and notes
// the failure under a name of its own.
TEST_F(UpdateCheckTest, FailedRequestsRecordTheErrorAndKeepTheLastCheck) {
  const std::wstring last = DaysAgo(8);
  HttpReply notFound;
  notFound.status = 404;
  notFound.reason = "Not Found";
  HttpReply tooLarge = XmlReply("");
  // At 80 MiB the request itself fails. The 17 MiB document in the next test is still received,
  // and its check ends as done.
  tooLarge.generatedBytes = 80u * 1024 * 1024;
  HttpReply cut = XmlReply(Feed("9.9"));
  cut.closeAfter = 20;
  struct Case {
    const char* name;
    HttpReply reply;
  } cases[] = {{"404", notFound}, {"larger than any answer is read", tooLarge}, {"cut off", cut}};
  for (const Case& c : cases) {
    Serve(c.reply);
    Set(L"Server", vl::FromUtf8(server_->Url("/")));
    Set(L"LastCheckTime", last);
    // Cleared so that each case has to write its own error time instead of passing on the one
    // before.
    Set(L"LastCheckErrorTime", L"");
    EXPECT_EQ(CheckForUpdate(kRoot, kKey), kCheckFailed) << c.name;
    EXPECT_EQ(Get(L"LastCheckTime"), last) << c.name;
    EXPECT_FALSE(Get(L"LastCheckErrorTime").empty()) << c.name;
  }
  Set(L"Server", L"http://127.0.0.1:" + std::to_wstring(LocalHttpServer::RefusedPort()) + L"/");
  EXPECT_EQ(CheckForUpdate(kRoot, kKey), kCheckFailed) << "nobody listening";
  // An empty server setting has its own result and is not treated as a failure, so no error time
  // is noted.
  Set(L"Server", L"");
  Set(L"LastCheckErrorTime", L"");
  EXPECT_EQ(CheckForUpdate(kRoot, kKey), kCheckNoServer);
  EXPECT_EQ(Get(L"LastCheckErrorTime"), L"");
  // The transcript is not cleared between the cases, so this one look covers every check above.
  EXPECT_TRUE(Shown(vl::TranscriptEntry::Kind::MessageBox).empty()) << "failures are silent";
}

TEST_F(UpdateCheckTest, AnswersThatAreNoFeedEndQuietly) {
  // A well-formed feed whose id would be offered; the comment of 17 MiB makes its size the only
  // thing against it.
  std::string huge =
      "<feed><entry><id>9.9</id></entry><!--" + LocalHttpServer::Pattern(17u * 1024 * 1024) + "--></feed>";
  std::string many = "<feed>";
  // The first id is "0.0", below the current version, so no offer is right here and the case is
  // about the sheer number of entries.
  for (int i = 0; i < 20000; ++i) many += "<entry><id>0." + std::to_string(i) + "</id><title>t</title></entry>";
  many += "</feed>";
  // Several bodies contain 9.9, which would be offered if it were read, so a missing box shows
  // that the body was turned down. In the entity case, "&b;" would expand to 64 letters "a", which
  // sort after "1" and would be offered as well.
  struct Case {
    const char* name;
    std::string body;
    bool offered;
  } cases[] = {
      {"not XML", "<html><body>Hello</body></html", false},
      {"plain text", "version 9.9", false},
      {"malformed", "<feed><entry><id>9.9</id></feed>", false},
      {"empty", "", false},
      {"no entries", "<feed><title>x</title></feed>", false},
      {"entry elsewhere", "<other><entry><id>9.9</id></entry></other>", false},
      {"document too large to load", huge, false},
      {"many entries", many, false},
      {"entity trick",
       "<!DOCTYPE f [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
       "<feed><entry><id>&b;</id></entry></feed>",
       false},
  };
  for (const Case& c : cases) {
    Serve(XmlReply(c.body));
    Set(L"Server", vl::FromUtf8(server_->Url("/")));
    vl::UiDriver::Instance().ClearTranscript();
    vl::UiDriver::Instance().QueueButton(IDNO);
    // The request was answered, so the check counts as done although the answer is of no use.
    EXPECT_EQ(CheckForUpdate(kRoot, kKey), kCheckDone) << c.name;
    EXPECT_EQ(Shown(vl::TranscriptEntry::Kind::MessageBox).size(), c.offered ? 1u : 0u) << c.name;
    vl::UiDriver::Instance().ClearAnswers();
  }
}

TEST_F(UpdateCheckTest, FeedEntriesCarryTheirFields) {
  ComPtr<IXMLDOMDocument> document;
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_ALL, IXMLDOMDocument::kIID,
                                         reinterpret_cast<void**>(document.put()))));
  VARIANT_BOOL loaded = VARIANT_FALSE;
  // Each field has a value of its own, so two swapped fields would show. The link comes from the
  // href attribute, the others from the text of their elements.
  document->loadXML(
      L"<feed><entry><id>2.0</id><link href='http://x.test/a'/><title>T</title><summary>S</summary>"
      L"<content>C</content><published>P</published><updated>U</updated></entry>"
      L"<entry><title>only a title</title></entry></feed>",
      &loaded);
  ASSERT_EQ(loaded, VARIANT_TRUE);
  std::vector<FeedEntry> entries = ReadFeedEntries(document.get());
  ASSERT_EQ(entries.size(), 2u);
  const FeedEntry& e = entries[0];
  EXPECT_EQ(std::vector<std::wstring>({e.id, e.link, e.title, e.summary, e.content, e.published, e.updated}),
            std::vector<std::wstring>({L"2.0", L"http://x.test/a", L"T", L"S", L"C", L"P", L"U"}));
  // A missing element leaves its field empty, and the entry is still returned.
  EXPECT_EQ(entries[1].id, L"");
  EXPECT_EQ(entries[1].title, L"only a title");
}

TEST_F(UpdateCheckTest, ADueCheckRunsOnItsOwnThreadAndReleasesTheModule) {
  Serve(XmlReply(Feed("1.8")));
  Set(L"Server", vl::FromUtf8(server_->Url("/")));
  // Half a day past the week, so the check is due without the first-use rule coming in.
  Set(L"LastCheckTime", DaysAgo(7.5));
  vl::UiDriver::Instance().QueueButton(IDNO);
  StartUpdateCheck(kRoot, kKey, L"Global\\VlTestOwnThread", 0);
  WaitForChecks();
  EXPECT_EQ(RequestCount(), 1u);
  EXPECT_EQ(Shown(vl::TranscriptEntry::Kind::MessageBox).size(), 1u);
  EXPECT_TRUE(Shown(vl::TranscriptEntry::Kind::Shell).empty());
  // The time moved from 7.5 days ago to within the last hour, so the check on the other thread
  // recorded its success.
  EXPECT_GE(Get(L"LastCheckTime"), DaysAgo(1.0 / 24));
  EXPECT_EQ(CVelloraModule::Instance().LockCount(), baseLocks_);
}

// Both calls pass the same name while the stored time makes a check due. A single request shows
// that the second one gave way instead of asking again later.
TEST_F(UpdateCheckTest, TwoWindowsStartOneCheck) {
  Serve(XmlReply(Feed("1.0")));
  Set(L"Server", vl::FromUtf8(server_->Url("/")));
  Set(L"LastCheckTime", DaysAgo(10));
  StartUpdateCheck(kRoot, kKey, L"Global\\VlTestTwoWindows", 300);
  StartUpdateCheck(kRoot, kKey, L"Global\\VlTestTwoWindows", 300);
  WaitForChecks();
  EXPECT_EQ(RequestCount(), 1u);
  EXPECT_EQ(CVelloraModule::Instance().LockCount(), baseLocks_);
}

TEST_F(UpdateCheckTest, ACheckHeldElsewhereStopsThisOne) {
  Serve(XmlReply(Feed("1.0")));
  Set(L"Server", vl::FromUtf8(server_->Url("/")));
  Set(L"LastCheckTime", DaysAgo(10));
  // Created without being owned, so it is the existence of the name, not a held lock, that stops
  // the check. The handle stays open until the checks have ended, because closing the last one
  // removes the name.
  HANDLE elsewhere = CreateMutexW(nullptr, FALSE, L"Global\\VlTestHeldElsewhere");
  ASSERT_NE(elsewhere, nullptr);
  StartUpdateCheck(kRoot, kKey, L"Global\\VlTestHeldElsewhere", 0);
  WaitForChecks();
  CloseHandle(elsewhere);
  EXPECT_EQ(RequestCount(), 0u);
  EXPECT_EQ(CVelloraModule::Instance().LockCount(), baseLocks_);
}

TEST_F(UpdateCheckTest, ASilentServerNeverHoldsTheCaller) {
  HttpReply silent;
  silent.neverAnswer = true;
  Serve(silent);
  Set(L"Server", vl::FromUtf8(server_->Url("/")));
  Set(L"LastCheckTime", DaysAgo(10));
  StartUpdateCheck(kRoot, kKey, L"Global\\VlTestSilent", 0);
  // The call came back while its check still waits for an answer.
  EXPECT_EQ(CheckThread::Running(), 1);
  // Waits up to five seconds for the request to arrive. Without this the server could leave before
  // the check had connected, and the test would cover a refused connection instead of a silent
  // one.
  for (int i = 0; i < 500 && RequestCount() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(RequestCount(), 1u);
  server_.reset();  // the server leaves; the check fails and ends
  WaitForChecks();
  EXPECT_FALSE(Get(L"LastCheckErrorTime").empty());
  // The lock on the module must also come back when the check fails.
  EXPECT_EQ(CVelloraModule::Instance().LockCount(), baseLocks_);
}

}  // namespace
