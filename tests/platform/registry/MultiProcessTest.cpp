// Several processes on one hive: no write is lost, and a process killed in the middle of writing
// leaves the hive readable with a whole old or new value.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TempStateFolder.h"
#include "vl/registry.h"

// Starts a separate writer program against the registry of a temporary state folder and checks,
// from the test's own process, what the writers left behind. Spawn launches a writer and Wait
// turns its end into one number, so that a normal exit and a death by signal can be told apart.
// One test lets six writers run at once and counts the values afterwards; the other kills a writer
// at growing delays and looks for a blob mixed from two writes.
extern char** environ;

namespace {

// Returns the child's pid, or -1 when the pipe or the spawn fails. With stdoutFd set, the child's
// output goes into a pipe whose read end the caller gets and has to close.
pid_t Spawn(std::vector<std::string> args, int* stdoutFd = nullptr) {
  args.insert(args.begin(), VL_REG_WRITER);
  std::vector<char*> argv;
  // The pointers lead into args, so args must stay unchanged until posix_spawn has returned.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipeFds[2] = {-1, -1};
  if (stdoutFd) {
    if (::pipe(pipeFds) != 0) return -1;
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  }
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // While the parent still held the write end, a read could not see end of file after the child
  // had died.
  if (stdoutFd) {
    ::close(pipeFds[1]);
    *stdoutFd = pipeFds[0];
  }
  return pid;
}

// A signal gives 128 plus its number, as in a shell: SIGKILL (9) becomes 137. -1 means waitpid
// itself failed.
int Wait(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class MultiProcess : public ::testing::Test {
 protected:
  vltest::TempStateFolder folder_;
};

TEST_F(MultiProcess, ConcurrentWritersLoseNothing) {
  constexpr int kWriters = 6, kValues = 150;
  std::vector<pid_t> pids;
  for (int w = 0; w < kWriters; ++w)
    pids.push_back(Spawn({"values", "Software\\Shared", "w" + std::to_string(w), std::to_string(kValues)}));
  // Every writer is reaped before the hive is read, so the count below sees finished work.
  for (pid_t pid : pids) {
    ASSERT_GT(pid, 0);
    EXPECT_EQ(Wait(pid), 0);
  }

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, L"Software\\Shared", 0, KEY_READ, &key), ERROR_SUCCESS);
  std::set<std::wstring> seen;
  wchar_t name[64];
  for (DWORD i = 0;; ++i) {
    DWORD n = 64, value = 0, size = 4, type = 0;
    LONG err = RegEnumValue(key, i, name, &n, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    if (err == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(err, ERROR_SUCCESS);
    std::wstring text(name, n);
    // The digits after the first dash must equal the stored number: a value named w3-17 has to
    // hold 17.
    EXPECT_EQ(std::to_wstring(value), text.substr(text.find(L'-') + 1)) << "value of " << seen.size();
    seen.insert(text);
  }
  RegCloseKey(key);
  // 6 writers with 150 values make 900 distinct names; a lost write leaves the set smaller.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kWriters * kValues));
}

TEST_F(MultiProcess, KilledWriterLeavesAWholeValue) {
  constexpr std::size_t kSize = 512 * 1024;
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyEx(HKEY_CURRENT_USER, L"Software\\Churn", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  const std::vector<BYTE> old(kSize, 0);  // generation 0: what the value was before the writer ran
  ASSERT_EQ(RegSetValueEx(key, L"blob", 0, REG_BINARY, old.data(), kSize), ERROR_SUCCESS);
  RegCloseKey(key);

  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    int out = -1;
    pid_t pid = Spawn({"churn", "Software\\Churn", std::to_string(kSize)}, &out);
    ASSERT_GT(pid, 0);
    char ready[8] = {};
    ASSERT_GT(::read(out, ready, sizeof ready - 1), 0);  // at least one new value committed
    ::close(out);
    // Waits 3, 10, 17 and 24 ms over the rounds, so the kill falls at different points of the
    // writer's work.
    std::this_thread::sleep_for(std::chrono::milliseconds(7 * round + 3));
    ::kill(pid, SIGKILL);
    // An ordinary exit code here would mean the writer had ended before the kill.
    EXPECT_EQ(Wait(pid), 128 + SIGKILL);

    vl::CloseRegistry();  // read as a new process would, through recovery of what the writer left
    // The 16 spare bytes let a slightly overlong value show up in the size check.
    std::vector<BYTE> data(kSize + 16);
    DWORD size = static_cast<DWORD>(data.size()), type = 0;
    ASSERT_EQ(RegGetValue(HKEY_CURRENT_USER, L"Software\\Churn", L"blob", RRF_RT_ANY, &type, data.data(), &size),
              ERROR_SUCCESS);
    ASSERT_EQ(size, kSize);
    EXPECT_EQ(type, REG_BINARY);
    data.resize(size);
    EXPECT_EQ(std::count(data.begin(), data.end(), data.front()), static_cast<long>(kSize))
        << "bytes of more than one write";
  }
  // The hive still takes writes afterwards.
  DWORD v = 1;
  ASSERT_EQ(
      RegCreateKeyEx(HKEY_CURRENT_USER, L"Software\\After", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueEx(key, L"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
  RegCloseKey(key);
}

}  // namespace
