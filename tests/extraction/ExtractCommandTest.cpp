// `vellora extract` as a user runs it: title on the first line, then the content; clear failures.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ExtractionTestSupport.h"

namespace {

// Runs the built vellora binary through the shell and judges it by exit status, standard output
// and standard error. Each test writes its pages into a temporary folder named after the process
// id, then calls Run, which sends both streams to files in that folder and reads them back into
// this struct. Every Run overwrites those two files, so a result has to be kept in its own
// Outcome. The folder also holds the home directory given to the command, and TearDown removes it
// all.
struct Outcome {
  int status = -1;
  std::string out, err;
};

class ExtractCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("vl-extract-cmd-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    home_ = dir_ / "home";
    std::filesystem::create_directories(home_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string File(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  static std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The arguments go into the shell command as they are, so callers put single quotes around
  // paths. A path that itself holds a single quote would end the quoting early.
  Outcome Run(const std::string& args) {
    std::string command = "VELLORA_HOME='" + home_.string() + "' '" + std::string(VL_BINARY_DIR) +
                          "/bin/vellora' extract " + args + " >'" + (dir_ / "out").string() + "' 2>'" +
                          (dir_ / "err").string() + "'";
    Outcome o;
    int raw = std::system(command.c_str());
    // The value from std::system is a wait status, not an exit code, and WEXITSTATUS has a meaning
    // only after a normal exit. Anything else becomes -1, which no test expects.
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = Slurp(dir_ / "out");
    o.err = Slurp(dir_ / "err");
    return o;
  }

  std::filesystem::path dir_, home_;
};

std::string ArticlePage() {
  std::string paragraphs;
  for (int i = 0; i < 4; ++i)
    paragraphs += "<p>Paragraph " + std::to_string(i) + " tells the story at some length, with words enough.</p>";
  // The title holds the single byte E9, which is an accented e in windows-1252 but not valid UTF-8
  // by itself. It comes out right only if the declared charset is honoured.
  return "<html><head><meta charset='windows-1252'><title>Caf\xE9 news</title></head><body>"
         "<div id=nav><ul><li><a href='/'>Home</a></li></ul></div>"
         "<div id=story>" +
         paragraphs + "<img src='pics/a.png'></div></body></html>";
}

TEST_F(ExtractCommandTest, PrintsTitleThenContent) {
  std::string page = File("page.html", ArticlePage());
  Outcome text = Run("'" + page + "'");
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out.substr(0, text.out.find('\n')), "Caf\xC3\xA9 news") << "declared charset decoded, UTF-8 out";
  EXPECT_NE(text.out.find("Paragraph 0 tells"), std::string::npos);
  EXPECT_NE(text.out.find("Paragraph 3 tells"), std::string::npos);
  // The word occurs only in the link of the nav block, so finding it would mean that the block was
  // taken in.
  EXPECT_EQ(text.out.find("Home"), std::string::npos) << "navigation is not content";
  EXPECT_EQ(text.out.find('<'), std::string::npos) << "text unless --markup";

  Outcome markup = Run("'" + page + "' --markup --url http://news.test/2024/story.html");
  ASSERT_EQ(markup.status, 0) << markup.err;
  EXPECT_NE(markup.out.find("<div id=\"story\">"), std::string::npos) << markup.out;
  // The page is read from disk, so only --url can supply this base: pics/a.png against
  // /2024/story.html gives /2024/pics/a.png.
  EXPECT_NE(markup.out.find("src=\"http://news.test/2024/pics/a.png\""), std::string::npos) << markup.out;
}

TEST_F(ExtractCommandTest, ReportsWhatWentWrong) {
  struct Case {
    const char* what;
    std::string args;
    int status;
    const char* err;  // expected in standard error
  } cases[] = {
      {"no page", "", 2, "no PAGE given"},
      {"unreadable page", "'" + (dir_ / "absent.html").string() + "'", 1, "cannot read"},
      {"unknown option", "x.html --fast", 2, "unknown option '--fast'"},
      {"missing value", "x.html --url", 2, "--url needs a value"},
      {"no count for --top", "x.html --explain --top 0", 2, "--top needs a whole number of 1 or more, not '0'"},
      {"--explain with --auto", "x.html --auto --explain", 2, "--explain describes the finder of fetched pages"},
      {"bad parameters file", "x.html --params '" + File("bad.xml", "<Config/>") + "'", 1,
       "cannot read the content finder's parameters"},
  };
  File("x.html", "<p>x</p>");
  for (const Case& c : cases) {
    std::string args = c.args;
    // A leading x.html stands for the page written above and is replaced by its quoted full path,
    // because the command does not run in that folder. The 6 is the length of "x.html", so "x.html
    // --url" keeps its " --url". Cases that begin otherwise pass unchanged.
    if (args.rfind("x.html", 0) == 0) args = "'" + (dir_ / "x.html").string() + "'" + args.substr(6);
    Outcome o = Run(args);
    EXPECT_EQ(o.status, c.status) << c.what;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << c.what << ": " << o.err;
  }
  Outcome help = Run("--help");
  EXPECT_EQ(help.status, 0);
  // Both streams are joined because the test does not care which of them carries the usage text.
  EXPECT_NE((help.out + help.err).find("vellora extract PAGE"), std::string::npos);
}

TEST_F(ExtractCommandTest, ExplainListsTheCandidatesAndWhyTheWinnerWon) {
  std::string page = File("page.html", ArticlePage());
  Outcome o = Run("--explain '" + page + "' --top 2");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("parameters: "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("the best 2:"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("*    1"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("winner (*): div#story"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("Paragraph 3 tells"), std::string::npos) << "the explanation, not the content";

  // The plain form of the file: tag scores alone.
  std::string plain = File("plain.xml", "<config><tagRanks><item name='P' value='100'/></tagRanks></config>");
  Outcome p = Run("--explain '" + page + "' --params '" + plain + "'");
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_NE(p.out.find("no refinements"), std::string::npos) << p.out;
  // With tag scores alone the reason given is the first candidate to reach the best score, so this
  // text also pins how ties are settled.
  EXPECT_NE(p.out.find("winner (*): div#story, the first candidate to reach the best tag score"), std::string::npos)
      << p.out;
  Outcome help = Run("--help");
  EXPECT_NE(help.out.find("--explain"), std::string::npos);
}

TEST_F(ExtractCommandTest, PageWithoutContentGivesItsTitleAlone) {
  Outcome o = Run("'" + File("empty.html", "<title>Nothing here</title><body></body>") + "'");
  EXPECT_EQ(o.status, 0);
  // The whole output is compared, so the notice about missing content must go to standard error
  // and leave the title alone on standard output.
  EXPECT_EQ(o.out, "Nothing here\n");
  EXPECT_NE(o.err.find("no main content found"), std::string::npos);
}

}  // namespace
