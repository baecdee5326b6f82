// Threads, events, waits, machine-wide named mutexes across processes, code pages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "vl/registry.h"
#include "vl/win.h"

// Tests threads, events, mutexes, code pages, string comparison and the tick count through their
// Win32 calls. For mutexes across processes, NamedMutexTest starts this program again so that only
// NamedMutexHelper.Run executes, hands it the name, mode and report path in environment variables,
// and reads the outcome from the report file. The child inherits VELLORA_RUN as well, so these
// variables must be set before the spawn. CodePagesTest points the registry at a temporary
// directory and has the ANSI code page read again, because that value is cached.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// ----- threads and events -----

DWORD AddOne(LPVOID p) {
  auto* n = static_cast<std::atomic<int>*>(p);
  Sleep(20);
  // Increments the counter, not the pointer: the first run makes it 1 and returns 101 as the exit
  // code.
  return static_cast<DWORD>(++*n + 100);
}

TEST(Threads, ThreadHandleIsSignalledWhenTheThreadEndsWithItsExitCode) {
  std::atomic<int> n{0};
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, AddOne, &n, 0, &id);
  ASSERT_TRUE(t);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  DWORD code = 0;
  // The wait comes before GetExitCodeThread, which would give STILL_ACTIVE for a thread that is
  // still running.
  EXPECT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 101u);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);  // stays signalled
  EXPECT_TRUE(CloseHandle(t));
  // The first close made the handle invalid, so both a second close and a wait on it must fail.
  EXPECT_FALSE(CloseHandle(t));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_FAILED);

  HANDLE suspended = CreateThread(nullptr, 0, AddOne, &n, CREATE_SUSPENDED, nullptr);
  // Sixty milliseconds are well over the 20 that AddOne sleeps, so the time-out and the unchanged
  // count show that the thread has not started.
  EXPECT_EQ(WaitForSingleObject(suspended, 60), WAIT_TIMEOUT);
  EXPECT_EQ(n.load(), 1);
  ResumeThread(suspended);
  EXPECT_EQ(WaitForSingleObject(suspended, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(n.load(), 2);
  CloseHandle(suspended);
}

// Has no delay, unlike AddOne, so a new thread can be finished before its creator has gone on.
DWORD Count(LPVOID p) {
  ++*static_cast<std::atomic<int>*>(p);
  return 0;
}

// Threads started at once from several threads, suspended or not: each creation returns with the
// new thread's id and every thread runs once (a wake-up lost between the new thread and its
// creator would leave the creator waiting for ever).
TEST(Threads, ManyThreadsStartedAtOnceAllStartAndRun) {
  constexpr int kCreators = 8, kEach = 150;
  std::atomic<int> ran{0};
  std::vector<std::thread> creators;
  for (int c = 0; c < kCreators; ++c)
    creators.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        DWORD id = 0;
        // Every second thread starts suspended: 75 of the 150 for each creator, all of which must
        // still be counted in the final 1200.
        HANDLE t = CreateThread(nullptr, 0, Count, &ran, i % 2 ? CREATE_SUSPENDED : 0, &id);
        // A failed ASSERT leaves only this lambda; the other creators go on, and the total at the
        // end is then too low.
        ASSERT_TRUE(t);
        EXPECT_NE(id, 0u);
        if (i % 2) ResumeThread(t);
        EXPECT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
        CloseHandle(t);
      }
    });
  for (auto& c : creators) c.join();
  EXPECT_EQ(ran.load(), kCreators * kEach);
}

TEST(Events, AutoResetLetsOneWaiterThroughManualResetLetsAll) {
  // The second argument chooses manual reset and the third the first state, so both events start
  // unsignalled.
  HANDLE autoEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(autoEvent, 30), WAIT_TIMEOUT);
  SetEvent(autoEvent);
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);  // the wait consumed it
  SetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

  // Another thread signals while this one waits with a time-out.
  std::thread signaller([&] {
    Sleep(30);
    SetEvent(autoEvent);
  });
  auto start = std::chrono::steady_clock::now();
  // The earlier wait used up the signal, so only the other thread can end this one.
  EXPECT_EQ(WaitForSingleObject(autoEvent, 20000), WAIT_OBJECT_0);
  // A waiter that missed the wake-up and noticed the event only at its time-out would still return
  // WAIT_OBJECT_0; this limit catches it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  signaller.join();

  HANDLE both[2] = {autoEvent, manual};
  SetEvent(manual);
  // The auto-reset event at index 0 is unsignalled, so the result names index 1.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
  SetEvent(autoEvent);
  // Waiting for all consumes the auto-reset event too, as the next line shows.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
  CloseHandle(autoEvent);
  CloseHandle(manual);
}

TEST(Mutexes, OwnedByOneThreadRecursively) {
  // Created as owned, which counts as one acquisition; the wait below makes it two, so two
  // releases succeed and the third fails.
  HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // again, by its owner
  DWORD other = 0;
  std::thread([&] { other = WaitForSingleObject(m, 20); }).join();
  EXPECT_EQ(other, WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  std::thread([&] {
    other = WaitForSingleObject(m, 1000);
    EXPECT_FALSE(ReleaseMutex(nullptr));
    // Ownership belongs to a thread, so the one that acquired the mutex has to release it.
    ReleaseMutex(m);
  }).join();
  EXPECT_EQ(other, WAIT_OBJECT_0);
  CloseHandle(m);
}

// ----- named mutexes across processes -----
// The helper is this program started again with a filter that runs only the helper test.

class NamedMutexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep runs and tests apart.
    run_ = fs::temp_directory_path() / ("vl-run-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(run_);
    setenv("VELLORA_RUN", run_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VELLORA_RUN");
    fs::remove_all(run_);
  }
  // Starts the helper in `mode`; waits for its report (for "hold": that it holds the name).
  pid_t StartHelper(const std::string& name, const std::string& mode) {
    // The mode is also the report's tag, so a second start in the same mode uses the same file
    // name again.
    pid_t pid = Spawn(name, mode, mode);
    lastReport_ = Report(mode);
    return pid;
  }
  pid_t Spawn(const std::string& name, const std::string& mode, const std::string& tag) {
    fs::path report = run_ / (tag + ".report");
    // An old report under this tag would satisfy Report at once with the previous helper's answer.
    fs::remove(report);
    // Changes this process's own environment, which the child copies when it is spawned; helpers
    // started one after another therefore each keep their own values.
    setenv("VL_MUTEX_HELPER", name.c_str(), 1);
    setenv("VL_MUTEX_MODE", mode.c_str(), 1);
    setenv("VL_MUTEX_REPORT", report.c_str(), 1);
    std::string self = fs::read_symlink("/proc/self/exe");
    std::string filter = "--gtest_filter=NamedMutexHelper.Run";
    // The array points into self and filter, which must live until posix_spawn has returned.
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = 0;
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // Discards the child's standard output so that its test report does not mix with this one.
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return a pid.
    EXPECT_EQ(posix_spawn(&pid, self.c_str(), &quiet, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&quiet);
    // NamedMutexHelper.Run also runs in this process and would take itself for a child if the name
    // were still set.
    unsetenv("VL_MUTEX_HELPER");
    return pid;
  }
  std::string Report(const std::string& tag) {
    fs::path report = run_ / (tag + ".report");
    // Waits up to 2000 * 5 ms, about ten seconds; if no report comes, the stream does not open and
    // the result is empty.
    for (int i = 0; i < 2000 && !fs::exists(report); ++i) usleep(5000);
    std::ifstream in(report);
    std::string line;
    std::getline(in, line);
    return line;
  }
  fs::path run_;
  std::string lastReport_;
};

TEST_F(NamedMutexTest, AnotherProcessSeesTheNameUntilItsHolderEndsEvenByACrash) {
  pid_t holder = StartHelper("Global\\TrovikCheckUpdate", "hold");
  ASSERT_EQ(lastReport_, "created");
  HANDLE seen = CreateMutexW(nullptr, FALSE, L"Global\\TrovikCheckUpdate");
  ASSERT_TRUE(seen);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Closed before the kill, since an open handle here would keep the name alive after the helper's
  // end.
  CloseHandle(seen);
  HANDLE unrelated = CreateMutexW(nullptr, FALSE, L"Global\\SomethingElse");
  EXPECT_EQ(GetLastError(), 0u);
  CloseHandle(unrelated);

  kill(holder, SIGKILL);  // a crash: nothing is cleaned up by the holder
  int status = 0;
  // Collects the killed process, so that it has really ended before the name is tried again.
  waitpid(holder, &status, 0);
  HANDLE fresh = CreateMutexW(nullptr, FALSE, L"Global\\TrovikCheckUpdate");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(GetLastError(), 0u);

  // Now this process holds it: a second process is told it exists.
  pid_t second = StartHelper("Global\\TrovikCheckUpdate", "hold");
  EXPECT_EQ(lastReport_, "exists");
  kill(second, SIGKILL);
  waitpid(second, &status, 0);
  CloseHandle(fresh);
  pid_t third = StartHelper("Global\\TrovikCheckUpdate", "hold");
  EXPECT_EQ(lastReport_, "created");  // the last holder closed it
  kill(third, SIGKILL);
  waitpid(third, &status, 0);
}

TEST_F(NamedMutexTest, OwnershipExcludesOtherProcessesUntilReleased) {
  HANDLE m = CreateMutexW(nullptr, TRUE, L"Local\\Owned");
  ASSERT_TRUE(m);
  int status = 0;
  pid_t p = StartHelper("Owned", "acquire");  // "Local\" is the default namespace
  // In this mode the helper ends by itself after its 100 ms wait, so it needs no kill before
  // waitpid.
  EXPECT_EQ(lastReport_, "exists timeout");
  waitpid(p, &status, 0);
  EXPECT_TRUE(ReleaseMutex(m));
  p = StartHelper("Owned", "acquire");
  EXPECT_EQ(lastReport_, "exists acquired");
  waitpid(p, &status, 0);
  // Two handles in one process share the ownership.
  HANDLE again = CreateMutexW(nullptr, FALSE, L"Owned");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  DWORD other = 0;
  // Waits on another thread, because the owning thread would simply acquire the mutex again.
  std::thread([&] { other = WaitForSingleObject(again, 20); }).join();
  EXPECT_EQ(other, WAIT_TIMEOUT);
  ReleaseMutex(m);
  CloseHandle(again);
  CloseHandle(m);
}

TEST_F(NamedMutexTest, ProcessesStartingTogetherAgreeOnOneCreator) {
  constexpr int kProcesses = 5;
  std::vector<pid_t> pids;
  // Starts all of them before reading a report, so that their starts overlap; the numbered tags
  // keep their files apart.
  for (int i = 0; i < kProcesses; ++i) pids.push_back(Spawn("Global\\Race", "hold", "hold" + std::to_string(i)));
  int created = 0, exists = 0;
  for (int i = 0; i < kProcesses; ++i) {
    std::string r = Report("hold" + std::to_string(i));
    // The comparison adds 0 or 1; an empty or different report counts in neither sum. The helpers
    // hold the name until they are killed, so a late one cannot become a second creator.
    created += r == "created";
    exists += r == "exists";
  }
  EXPECT_EQ(created, 1);
  EXPECT_EQ(exists, kProcesses - 1);
  for (pid_t p : pids) {
    kill(p, SIGKILL);
    waitpid(p, nullptr, 0);
  }
}

TEST(NamedMutexHelper, Run) {
  const char* name = std::getenv("VL_MUTEX_HELPER");
  if (!name) GTEST_SKIP() << "started by NamedMutexTest only";
  std::string mode = std::getenv("VL_MUTEX_MODE");
  std::wstring wide(name, name + std::strlen(name));
  HANDLE m = CreateMutexW(nullptr, FALSE, wide.c_str());
  // The last error is read right after CreateMutexW, before the wait below can change it.
  std::string report = GetLastError() == static_cast<DWORD>(ERROR_ALREADY_EXISTS) ? "exists" : "created";
  if (mode == "acquire") report += WaitForSingleObject(m, 100) == WAIT_OBJECT_0 ? " acquired" : " timeout";
  std::string path = std::getenv("VL_MUTEX_REPORT");
  { std::ofstream(path + ".tmp") << report << "\n"; }
  // Report waits for the file to exist, so it is renamed into place only once it is written and
  // closed.
  fs::rename(path + ".tmp", path);
  // A helper that nobody kills ends after a minute.
  if (mode == "hold") Sleep(60000);  // until killed
}

// ----- code pages -----

class CodePagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("vl-cp-" + std::to_string(getpid()));
    fs::create_directories(home_);
    setenv("VELLORA_HOME", home_.c_str(), 1);
    setenv("VELLORA_MACHINE", home_.c_str(), 1);
    // Comes after the variables are set, so the page is read from this test's own directory and
    // not from a value cached earlier.
    vl::RefreshAnsiCodePage();
  }
  void TearDown() override {
    // The registry is closed before its directory is deleted, and the page is then read again so
    // that a value set by a test does not stay cached.
    vl::CloseRegistry();
    fs::remove_all(home_);
    vl::RefreshAnsiCodePage();
  }
  fs::path home_;
};

// Converts twice: the call without a buffer gives the size, and the second fills it. The explicit
// length leaves the terminator out, and a failed conversion gives an empty string.
std::string Narrow(UINT cp, const std::wstring& w) {
  int n = WideCharToMultiByte(cp, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(cp, 0, w.c_str(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring Widen(UINT cp, const std::string& s) {
  int n = MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

TEST_F(CodePagesTest, EveryPageConvertsBothWays) {
  // Each text uses characters its page has, so both directions must match exactly. The bytes for
  // 28592 are two literals because the d after \xf3 would be read as a hex digit.
  struct Case {
    UINT cp;
    std::wstring text;
    std::string bytes;
  } cases[] = {
      {1252, L"Caf\u00e9 \u20ac", "Caf\xe9 \x80"},
      {932, L"\u65e5\u672c", "\x93\xfa\x96\x7b"},
      {936, L"\u4e2d\u6587", "\xd6\xd0\xce\xc4"},
      {949, L"\ud55c\uae00", "\xc7\xd1\xb1\xdb"},
      {950, L"\u4e2d\u6587", "\xa4\xa4\xa4\xe5"},
      {65001, L"\u00e9\U0001F600", "\xc3\xa9\xf0\x9f\x98\x80"},
      {28592, L"\u0141\u00f3d\u017a",
       "\xa3\xf3"
       "d\xbc"},
      {20866, L"\u041f\u0440\u0438", "\xf0\xd2\xc9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Narrow(c.cp, c.text), c.bytes) << c.cp;
    EXPECT_EQ(Widen(c.cp, c.bytes), c.text) << c.cp;
  }
}

TEST_F(CodePagesTest, FailuresGiveNoOutput) {
  // The x is a marker: finding it unchanged shows that the failed call wrote nothing.
  wchar_t out[16] = {L'x'};
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "abc", 3, out, 16), 0);  // a page the system cannot convert
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(out[0], L'x');
  // The flag makes invalid bytes an error; 0xff cannot occur in UTF-8.
  EXPECT_EQ(MultiByteToWideChar(65001, MB_ERR_INVALID_CHARS, "\xff\xfe", 2, out, 16), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abcdef", 6, out, 3), 0);  // too small
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // A length of -1 means up to and including the NUL, so three letters give 4.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, out, 16), 4);  // with the terminator
  EXPECT_STREQ(out, L"abc");
  // A character the page lacks becomes the default character, and the caller is told.
  char bytes[8] = {};
  BOOL used = FALSE;
  // The result 3 includes no terminator; the comparison below works because the buffer started as
  // zeros.
  EXPECT_EQ(WideCharToMultiByte(1252, 0, L"a\u4e2db", 3, bytes, 8, nullptr, &used), 3);
  EXPECT_STREQ(bytes, "a?b");
  EXPECT_TRUE(used);
  // The flag is still TRUE from the call before and has to be set back, since the given '*' is not
  // needed.
  EXPECT_EQ(WideCharToMultiByte(1252, 0, L"ab", 2, bytes, 8, "*", &used), 2);
  EXPECT_FALSE(used);
}

TEST_F(CodePagesTest, AnsiCodePageComesFromTheMachineHive) {
  EXPECT_EQ(GetACP(), 1252u);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", 0, nullptr, 0,
                           KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  auto data = vl::RegStringData(L"932");
  ASSERT_EQ(RegSetValueEx(key, L"ACP", 0, REG_SZ, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(GetACP(), 1252u);  // read once, as the system reads it at start
  vl::RefreshAnsiCodePage();
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_EQ(Widen(CP_ACP, "\x93\xfa"), L"\u65e5");
}

TEST(Strings, CompareIgnoringCase) {
  EXPECT_EQ(lstrcmpiW(L"Options", L"OPTIONS"), 0);
  // The third characters decide: '1' sorts before '7'.
  EXPECT_LT(lstrcmpiW(L"1.10.0.0", L"1.7.5.0"), 0);  // text order, not numbers
  EXPECT_GT(lstrcmpW(L"b", L"a"), 0);
  EXPECT_EQ(lstrlenW(L"abc"), 3);
}

TEST(Time, TickCountAdvancesWithSleep) {
  DWORD a = GetTickCount();
  Sleep(30);
  // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 14 is 30. The
  // limit is 25 and not 30 to leave room for a coarse tick.
  EXPECT_GE(GetTickCount() - a, 25u);
  SYSTEMTIME st;
  GetSystemTime(&st);
  EXPECT_GE(st.wYear, 2024);
}

}  // namespace
