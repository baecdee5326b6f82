// The command line as a user meets it: help for any command, the names the installed add-on knows,
// names it does not know refused with the list, --opt=value, extensions in any case, every file written
// named, and errors that say why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LocalHttpServer.h"
#include "TempStateFolder.h"
#include "VelloraProcess.h"
#include "../../api/AddonApi.h"
#include "vl/text.h"

namespace {

namespace fs = std::filesystem;
using vltest::ExitedWith;
using vltest::Process;
using vltest::ReadText;
using vltest::RunVellora;

// Runs the real program in a process of its own and judges it by exit status, captured output and
// the files it leaves. Each test starts with a fresh state folder holding a work folder and one
// small article page; tests that need other input add files or a local server. The statuses
// expected here are 0 for success, 1 when something named could not be read, opened or used, and 2
// when the command line itself is refused.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = fs::path(state_.path()) / "work";
    fs::create_directories(work_);
    // The temporary stream is closed at the end of this statement, so the page is complete before
    // a test starts the program on it.
    std::ofstream(Page()) << "<html><head><title>Note</title></head><body><article><h1>Harbour news</h1><p>"
                          << std::string(40, 'x') << " The library opens again on Monday with new shelves.</p>"
                          << "</article></body></html>";
  }
  fs::path Out(const std::string& name) const { return work_ / name; }
  fs::path Page() const { return work_ / "page.html"; }
  // The run number names the capture files, 0.err and 0.out, then 1.err and 1.out, so a second run
  // in the same test does not overwrite the output of the first.
  Process Run(const std::vector<std::string>& args) {
    const std::string n = std::to_string(runs_++);
    return RunVellora(args, Out(n + ".err"), Out(n + ".out"));
  }

  vltest::TempStateFolder state_;
  fs::path work_;
  int runs_ = 0;
};

TEST_F(CommandLineTest, HelpForACommandIsItsOwnHelp) {
  for (const char* command : {"open", "batch", "list", "extract", "reg"}) {
    Process help = Run({"help", command});
    Process own = Run({command, "--help"});
    ASSERT_TRUE(ExitedWith(help, 0)) << command << ": " << help.stderrText;
    EXPECT_EQ(help.stdoutText, own.stdoutText) << command;
    // rfind from position 0 can match only at the very start, so this is a prefix test; the "%PDF"
    // checks further down work the same way.
    EXPECT_EQ(help.stdoutText.rfind(std::string("Usage: vellora ") + command, 0), 0u) << help.stdoutText;
  }
  Process general = Run({"help"});
  EXPECT_TRUE(ExitedWith(general, 0));
  EXPECT_NE(general.stdoutText.find("  batch "), std::string::npos) << general.stdoutText;
}

TEST_F(CommandLineTest, ListsComeFromTheInstalledData) {
  // The newline in each expected name ties it to the end of an output line, so a longer name that
  // merely begins with "print" does not satisfy "print\n".
  struct Case {
    const char* what;
    std::vector<std::string> has;
  } cases[] = {
      {"commands", {"select-grab\n", "font-size/\n", "format/\n", "print\n", "undo\n"}},
      {"styles", {"Novel\n", "Ink Saver\n", "Basic\\Large\n"}},
      {"themes", {"Orange\n"}},
      {"languages", {"English\n", "Deutsch\n"}},
  };
  for (const Case& c : cases) {
    Process list = Run({"list", c.what});
    ASSERT_TRUE(ExitedWith(list, 0)) << c.what << ": " << list.stderrText;
    for (const std::string& name : c.has)
      EXPECT_NE(list.stdoutText.find(name), std::string::npos) << c.what << ": " << name;
  }
  // A style the data folder does not have is not listed: the list is read, not written in the program.
  EXPECT_EQ(Run({"list", "styles"}).stdoutText.find("command-"), std::string::npos);
}

// The program asks the library the button's registration names; one that is not the add-on (here a
// platform library) is refused with a message, never called into.
TEST_F(CommandLineTest, ARegisteredLibraryThatIsNotTheAddonIsRefused) {
  const std::string key =
      "HKCU\\Software\\Classes\\CLSID\\" + vl::ToUtf8(vl::GuidToString(vellora::kButtonClassId)) + "\\InprocServer32";
  const std::string other = std::string(VL_BINARY_DIR) + "/bin/libvl_com.so";
  // Without this check a missing file could cause the refusal, and the test would no longer be
  // about a real library that is not the add-on.
  ASSERT_TRUE(fs::exists(other));
  // The registration is changed through the program's own reg command, and the runs below must
  // then meet the other library.
  ASSERT_TRUE(ExitedWith(Run({"reg", "set", key, "@", "REG_SZ", other}), 0));
  const std::vector<std::vector<std::string>> runs = {
      {"list", "commands"}, {"list", "styles"}, {"open", Page().string(), "--do", "remove-images"}};
  for (const auto& args : runs) {
    Process run = Run(args);
    EXPECT_TRUE(ExitedWith(run, 1)) << args.back() << ": " << run.stderrText;
    EXPECT_NE(run.stderrText.find("the add-on library " + other + " offers this program nothing"), std::string::npos)
        << run.stderrText;
    // The refusal has to come before any output: a partial list on standard output would look like
    // a valid answer to a script.
    EXPECT_TRUE(run.stdoutText.empty()) << run.stdoutText;
  }
}

TEST_F(CommandLineTest, UnknownNamesAreRefusedWithTheNamesThereAre) {
  const std::string page = Page().string();
  // The first text in says is the complaint, the others are valid names that must be offered with
  // it. "Ink%20Savr" is expected back as 'Ink Savr', so the name is decoded before it is looked
  // up. The batch case gives no page list, yet the unknown style is what must be reported.
  struct Case {
    std::vector<std::string> args;
    std::vector<const char*> says;
  } cases[] = {
      {{"open", page, "--do", "format/Nope"}, {"unknown page style 'Nope'", "Novel", "Ink Saver"}},
      {{"open", page, "--do=format/Ink%20Savr"}, {"unknown page style 'Ink Savr'", "Ink Saver"}},
      {{"open", page, "--do", "select-grap"}, {"unknown command 'select-grap'", "select-grab", "remove-images"}},
      {{"open", page, "--do", "toolbar-reload/Purple"}, {"unknown toolbar theme 'Purple'", "Orange"}},
      {{"batch", "--out", Out("b").string(), "--do", "format/Nope"}, {"unknown page style 'Nope'", "Novel"}},
      {{"help", "opne"}, {"no command 'opne'", "open", "batch"}},
      {{"list", "colours"}, {"cannot list 'colours'", "styles"}},
      {{"opne"}, {"unknown command 'opne'", "open, reg"}},
  };
  for (const Case& c : cases) {
    Process run = Run(c.args);
    EXPECT_TRUE(ExitedWith(run, 2)) << c.args.back() << ": " << run.stderrText;
    for (const char* text : c.says)
      EXPECT_NE(run.stderrText.find(text), std::string::npos) << text << " in " << run.stderrText;
  }
}

TEST_F(CommandLineTest, OptionValuesAfterAnEqualsSignAndExtensionsInAnyCase) {
  // The = form is used for four options at once, and the upper-case extensions must still select
  // PDF for --print and markup for --save.
  Process pdf = Run({"open", Page().string(), "--do=select-grab", "--print=" + Out("a.PDF").string(),
                     "--save=" + Out("a.HTML").string(), "--width=700"});
  ASSERT_TRUE(ExitedWith(pdf, 0)) << pdf.stderrText;
  EXPECT_NE(pdf.stderrText.find("ran select-grab"), std::string::npos) << pdf.stderrText;
  // Both files are read under the exact spelling given, so a program that changed the case of the
  // extension would fail here on a case-sensitive file system.
  EXPECT_EQ(ReadText(Out("a.PDF")).rfind("%PDF", 0), 0u);
  EXPECT_NE(ReadText(Out("a.HTML")).find("readable_body"), std::string::npos);
  // .HTML printed is the printed markup, not a PDF under another name.
  Process html = Run({"open", Page().string(), "--do", "select-grab", "--do", "format/Ink%20Saver", "--print",
                      Out("b.Html").string()});
  ASSERT_TRUE(ExitedWith(html, 0)) << html.stderrText;
  const std::string printed = ReadText(Out("b.Html"));
  EXPECT_NE(printed.find("<html"), std::string::npos);
  EXPECT_NE(printed.find("style_inksaver"), std::string::npos) << "the style named with %20 was applied";
}

TEST_F(CommandLineTest, AToolbarPrintIntoTheStateFolderSaysWhereItWent) {
  Process run = Run({"open", Page().string(), "--do", "select-grab", "--do", "print"});
  ASSERT_TRUE(ExitedWith(run, 0)) << run.stderrText;
  const std::string printed = fs::path(state_.path()) / "Printed";
  // The slash after the folder makes sure the line names a file inside Printed, not the folder
  // itself.
  const std::size_t at = run.stderrText.find("vellora: wrote " + printed + "/");
  ASSERT_NE(at, std::string::npos) << run.stderrText;
  const std::size_t end = run.stderrText.find('\n', at);
  // 15 is the length of "vellora: wrote ", so the text from there up to the line break is the path
  // of the written file.
  const std::string file = run.stderrText.substr(at + 15, end - at - 15);
  EXPECT_EQ(ReadText(file).rfind("%PDF", 0), 0u) << file;
  EXPECT_EQ(run.stderrText.find("registry-user"), std::string::npos) << "the registry's files are no output";
}

TEST_F(CommandLineTest, ErrorsSayWhy) {
  // Every request gets a 404 with a readable HTML body, so the case below shows that the status
  // decides and the error page is not opened as if it were the article.
  vl::test::LocalHttpServer server([](const vl::test::HttpRequestSeen&) {
    vl::test::HttpReply reply = vl::test::HttpReply::Html("<p>gone</p>");
    reply.status = 404;
    reply.reason = "Not Found";
    return reply;
  });
  const std::string page = Page().string();
  // Status 1 goes with an input that cannot be read or opened, status 2 with an output target that
  // is refused, as with a missing folder for --print or a folder given to --save.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{"open", Out("missing.html").string()},
       1,
       "cannot read '" + Out("missing.html").string() + "': No such file or directory"},
      {{"open", work_.string()}, 1, "is a folder"},
      {{"open", server.Url("/gone.html")}, 1, "The server answered 404."},
      {{"open", "http://127.0.0.1:1/refused.html"}, 1, "cannot open 'http://127.0.0.1:1/refused.html': "},
      {{"open", page, "--print", Out("no/such/folder/x.pdf").string()}, 2, "does not exist"},
      {{"open", page, "--save", work_.string()}, 2, "is a folder"},
      {{"extract", Out("missing.html").string()}, 1, "No such file or directory"},
      {{"render", Out("missing.html").string(), Out("x.png").string()}, 1, "No such file or directory"},
      {{"script", Out("missing.vls").string()}, 1, "No such file or directory"},
  };
  for (const Case& c : cases) {
    Process run = Run(c.args);
    // args[1] is the input in each case, which identifies the failing case better than the last
    // argument would.
    EXPECT_TRUE(ExitedWith(run, c.status)) << c.args[1] << ": " << run.stderrText;
    EXPECT_NE(run.stderrText.find(c.says), std::string::npos) << c.says << " in " << run.stderrText;
  }
  // A refused connection names the transfer's own error after the page.
  Process refused = Run({"open", "http://127.0.0.1:1/refused.html"});
  // The table entry for this address stops at the colon and would pass with no reason after it.
  // Output longer than that prefix plus a line break proves that some text follows.
  EXPECT_GT(refused.stderrText.size(),
            std::string("vellora: cannot open 'http://127.0.0.1:1/refused.html': \n").size());
}

// The browser that lays the page out and prints it runs none of the page's scripts. The page's own image
// is fetched for it (so the server is reachable), the one a script would add is never asked for.
TEST_F(CommandLineTest, PrintingThroughChromiumRunsNoPageScript) {
  if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "no Chromium at /usr/bin/chromium";
  // The six-byte body is just a GIF signature, not a whole image; that is enough, since the test
  // looks at which addresses are requested and not at what is drawn.
  vl::test::LocalHttpServer server(
      [](const vl::test::HttpRequestSeen&) { return vl::test::HttpReply::Html("GIF89a", "image/gif"); });
  // One image stands in the markup and one is requested by the script, both on the same server, so
  // the only difference between them is whether the script ran.
  std::ofstream(Out("scripted.html")) << "<html><body><article><h1>Harbour news</h1><p>" << std::string(300, 'w')
                                      << "</p><img src='" << server.Url("/static.gif") << "'></article><script>"
                                      << "new Image().src='" << server.Url("/script-ran.gif") << "';</script>"
                                      << "</body></html>";
  Process run = Run({"open", Out("scripted.html").string(), "--print", Out("scripted.pdf").string()});
  ASSERT_TRUE(ExitedWith(run, 0)) << run.stderrText;
  // Fatal on failure: without a finished PDF, a missing script request would prove nothing.
  ASSERT_EQ(ReadText(Out("scripted.pdf")).rfind("%PDF", 0), 0u);
  bool sawStatic = false;
  // The request list is read after the run has ended, and the loop checks both sides: no target
  // may contain script-ran, and /static.gif must turn up at least once.
  for (const auto& request : server.Requests()) {
    EXPECT_EQ(request.target.find("script-ran"), std::string::npos) << "a page script ran";
    sawStatic = sawStatic || request.target == "/static.gif";
  }
  EXPECT_TRUE(sawStatic) << "the page's own image was not fetched, so the test shows nothing";
}

}  // namespace
