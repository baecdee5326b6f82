// Every command that reads a local file refuses what is not one (a folder, a device, a pipe) and
// what is too big, with a message that says why and status 1, instead of reading on for ever.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "TempStateFolder.h"
#include "VelloraProcess.h"

namespace {

namespace fs = std::filesystem;

// Runs the Vellora program as a separate process on awkward inputs and judges it by its exit
// status and the text it writes to stderr. The fixture gives a test one temporary folder, which
// holds its input files, the rendered image and the captured stderr. A failing check prints that
// stderr text, so the reason for a refusal can be read in the test log.
class ShellInputFiles : public ::testing::Test {
 protected:
  fs::path Work() const { return fs::path(state_.path()); }
  vltest::TempStateFolder state_;
};

TEST_F(ShellInputFiles, FoldersDevicesAndPipesAreRefused) {
  const fs::path folder = Work() / "folder";
  fs::create_directory(folder);
  const fs::path fifo = Work() / "pipe";
  // Opening a pipe for reading waits until something opens it for writing, and nothing does here.
  // A command that opened it before looking at its type would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"dump", "/dev/zero"}, "not a regular file"},
      {{"dump", "--dom", fifo.string()}, "not a regular file"},
      {{"dump", folder.string()}, "is a folder"},
      {{"extract", folder.string()}, "is a folder"},
      {{"extract", "--auto", folder.string()}, "is a folder"},
      {{"render", folder.string(), (Work() / "out.png").string()}, "is a folder"},
      {{"script", folder.string()}, "is a folder"},
      {{"open", folder.string()}, "is a folder"},
      {{"open", "/dev/zero"}, "not a regular file"},
      {{"reg", "import", folder.string()}, "is a folder"},
      {{"reg", "import", fifo.string()}, "not a regular file"},
      {{"dump", (Work() / "missing.html").string()}, "No such file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const auto run = vltest::RunVellora(c.args, Work() / "err.txt");
    EXPECT_TRUE(vltest::ExitedWith(run, 1)) << run.stderrText;
    EXPECT_NE(run.stderrText.find(c.says), std::string::npos) << run.stderrText;
  }
}

// A page is outside input too: what it names on disk is read only when it is a file.
TEST_F(ShellInputFiles, APageNamingADeviceAsItsSheetIsStillLaidOut) {
  const fs::path page = Work() / "page.html";
  {
    // The inner block closes the stream, so the whole page is on disk before the child process
    // reads it.
    std::ofstream out(page);
    out << "<html><head><link rel=\"stylesheet\" href=\"/dev/zero\"><link rel=\"stylesheet\" href=\"" << Work().string()
        << "\"></head><body><p>text</p></body></html>";
  }
  // One sheet is an endless device and the other is a folder. Neither may stop the layout, so the
  // run must end with status 0 and leave an image.
  const auto run = vltest::RunVellora({"render", page.string(), (Work() / "out.png").string()}, Work() / "err.txt");
  EXPECT_TRUE(vltest::ExitedWith(run, 0)) << run.stderrText;
  EXPECT_TRUE(fs::exists(Work() / "out.png"));
}

TEST_F(ShellInputFiles, OfflineARemotePageIsNotFetched) {
  for (const char* command : {"open", "extract"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args = {command};
    if (std::string(command) == "extract") args.push_back("--auto");
    args.insert(args.end(), {"http://127.0.0.1:9/page.html", "--offline"});
    // The URL names this machine itself, so even an attempted fetch would stay local. The message,
    // not just status 1, tells the offline refusal from a failed connection.
    const auto run = vltest::RunVellora(args, Work() / "err.txt");
    EXPECT_TRUE(vltest::ExitedWith(run, 1)) << run.stderrText;
    EXPECT_NE(run.stderrText.find("working offline"), std::string::npos) << run.stderrText;
  }
}

TEST_F(ShellInputFiles, PagesLargerThan256MiBAreRefused) {
  const fs::path big = Work() / "big.html";
  {
    std::ofstream out(big);
    out << "<p>x</p>";
  }
  // 256 << 20 is 268435456 bytes; the one byte more makes this the smallest size above the limit.
  fs::resize_file(big, (std::uintmax_t{256} << 20) + 1);  // sparse: costs no disk
  for (const char* command : {"dump", "extract", "open"}) {
    SCOPED_TRACE(command);
    const auto run = vltest::RunVellora({command, big.string()}, Work() / "err.txt");
    EXPECT_TRUE(vltest::ExitedWith(run, 1)) << run.stderrText;
    EXPECT_NE(run.stderrText.find("larger than 256 MiB"), std::string::npos) << run.stderrText;
  }
}

}  // namespace
