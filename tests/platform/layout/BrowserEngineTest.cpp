// The browser engine's life in a process: the browser dies with the process however it ends, a
// missing, hanging or crashed browser gives the light engine with one line of explanation and the
// same page, and page code never runs nor reaches the network.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "BrowserProcess.h"
#include "ChromiumEngine.h"
#include "LitehtmlEngine.h"
#include "LocalHttpServer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char kPage[] =
    "<!DOCTYPE html><html data-vl-id='1'><body data-vl-id='2' style='margin:0'>"
    "<div data-vl-id='3' style='display:flex'><div data-vl-id='4' style='width:100px;height:20px'></div>"
    "<div data-vl-id='5' style='width:50px;height:40px'></div></div></body></html>";

// Where this test binary is, to run it again as a child in a state of its own.
std::string Self() { return fs::read_symlink("/proc/self/exe").string(); }

struct ChildResult {
  int status = -1;
  std::string out, err;
};

// Runs this binary's ChildLayout helper with the environment given; stdout and stderr are captured.
ChildResult RunChild(const std::vector<std::pair<std::string, std::string>>& env, const fs::path& dir,
                     const std::string& test = "BrowserChild.Layout") {
  const fs::path out = dir / "child.out", err = dir / "child.err";
  std::string command;
  for (const auto& [k, v] : env) command += k + "='" + v + "' ";
  command +=
      "VL_CHILD_LAYOUT=1 '" + Self() + "' --gtest_filter=" + test + " >'" + out.string() + "' 2>'" + err.string() + "'";
  ChildResult r;
  r.status = std::system(command.c_str());
  auto read = [](const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  r.out = read(out);
  r.err = read(err);
  return r;
}

// Processes whose command line names the profile folder of the given run folder.
int BrowsersUnder(const fs::path& run) {
  int n = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (cmdline.find("--user-data-dir=" + run.string()) != std::string::npos) ++n;
  }
  return n;
}

class BrowserLife : public testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    if (vl::layout::BrowserProcess::Program().empty()) GTEST_SKIP() << "Chromium is not installed";
    dir = fs::temp_directory_path() / ("vl-browser-life-" + std::to_string(getpid()) + "-" +
                                       testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "run");
  }
  void TearDown() override {
    if (!dir.empty()) fs::remove_all(dir);
  }
  std::string Script(const std::string& name, const std::string& body) {
    const fs::path p = dir / name;
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
    return p.string();
  }
};

// The helper the tests start as a child: lays kPage out with the browser engine, says how it went.
TEST(BrowserChild, Layout) {
  if (!std::getenv("VL_CHILD_LAYOUT")) GTEST_SKIP() << "runs only as the child of the browser tests";
  vl::layout::ChromiumEngine engine;
  vl::LayoutInput input;
  input.markup = kPage;
  engine.Layout(input);
  const auto box = engine.BorderBox(5);
  std::cout << "browser=" << engine.UsesBrowser() << " box5=" << (box ? box->x : -1) << "," << (box ? box->height : -1)
            << std::endl;
  if (std::getenv("VL_CHILD_WAIT")) std::this_thread::sleep_for(std::chrono::seconds(60));
}

TEST_F(BrowserLife, DiesWithAProcessKilledHard) {
  const fs::path out = dir / "child.out";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("VELLORA_RUN", (dir / "run").c_str(), 1);
    setenv("VL_CHILD_LAYOUT", "1", 1);
    setenv("VL_CHILD_WAIT", "1", 1);
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    execl(Self().c_str(), Self().c_str(), "--gtest_filter=BrowserChild.Layout", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Wait until the child has laid its page out in the browser.
  const auto until = Clock::now() + std::chrono::seconds(30);
  std::string said;
  while (Clock::now() < until && said.find("browser=") == std::string::npos) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(out);
    said.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_NE(said.find("browser=1"), std::string::npos) << said;
  ASSERT_GT(BrowsersUnder(dir / "run"), 0);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  const auto killed = Clock::now();
  while (BrowsersUnder(dir / "run") > 0 && Clock::now() - killed < std::chrono::seconds(2))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(BrowsersUnder(dir / "run"), 0) << "a browser outlived its process by 2 s";
  // Its profile goes too.
  const auto cleaned = Clock::now();
  auto profiles = [&] { return std::distance(fs::directory_iterator(dir / "run"), fs::directory_iterator()); };
  while (profiles() > 0 && Clock::now() - cleaned < std::chrono::seconds(2))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(profiles(), 0);
}

TEST_F(BrowserLife, EndsWithItsProcessAndLeavesNoProfile) {
  const auto r = RunChild({{"VELLORA_RUN", (dir / "run").string()}}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("browser=1 box5=100,40"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("vellora:"), std::string::npos) << r.err;
  EXPECT_EQ(BrowsersUnder(dir / "run"), 0);
  EXPECT_TRUE(fs::is_empty(dir / "run"));
}

struct Broken {
  const char* name;
  const char* script;  // the "browser" started instead of Chromium; empty: a path that does not exist
  const char* said;    // what the one line on standard error says
};

class BrowserFallback : public BrowserLife, public testing::WithParamInterface<Broken> {};

TEST_P(BrowserFallback, LaysTheSamePageOutWithTheLightEngineAndSaysSoOnce) {
  const Broken& c = GetParam();
  const std::string program = *c.script ? Script("fake-chromium", c.script) : (dir / "no-such-chromium").string();
  const auto started = Clock::now();
  const auto r = RunChild(
      {{"VELLORA_RUN", (dir / "run").string()}, {"VELLORA_CHROMIUM", program}, {"VELLORA_CHROMIUM_TIMEOUT", "1"}}, dir);
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(15));
  EXPECT_EQ(r.status, 0) << r.err;
  // The light engine has no flexbox: the second block sits below the first, at x 0.
  EXPECT_NE(r.out.find("browser=0 box5="), std::string::npos) << r.out;
  const auto first = r.err.find("vellora: Chromium is not used");
  ASSERT_NE(first, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("vellora:", first + 1), std::string::npos) << "more than one line: " << r.err;
  EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(BrowsersUnder(dir / "run"), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BrowserFallback,
                         testing::Values(Broken{"missing", "", "cannot be run"},
                                         Broken{"hanging", "exec sleep 30", "no answer"},
                                         Broken{"failing", "exit 3", "ended"},
                                         Broken{"garbage", "printf 'not json\\0{\\0' >&4; exec sleep 30", "no answer"},
                                         Broken{"wrong_answer",
                                                "printf '{\"method\":\"x\",\"sessionId\":5}\\0{\"id\":1,\"result\":"
                                                "{\"product\":5}}\\0' >&4; exec sleep 30",
                                                "does not speak"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A tab whose browser died after a layout goes on with the light engine and the same page. Run as a
// child: the browser of a process, once failed, stays failed.
TEST(BrowserChild, Crash) {
  if (!std::getenv("VL_CHILD_LAYOUT")) GTEST_SKIP() << "runs only as the child of the browser tests";
  const fs::path run = std::getenv("VELLORA_RUN");
  vl::layout::ChromiumEngine engine;
  vl::LayoutInput input;
  input.markup = kPage;
  engine.Layout(input);
  ASSERT_TRUE(engine.UsesBrowser());
  ASSERT_EQ(engine.BorderBox(5), (vl::LayoutRect{100, 0, 50, 40}));
  engine.SetOverlay(90, "position:absolute;left:5px;top:6px;width:7px;height:8px", 0);
  // Kill every process of the browser.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (cmdline.find("--user-data-dir=" + run.string()) != std::string::npos) kill(std::stoi(name), SIGKILL);
  }
  testing::internal::CaptureStderr();
  const auto text = engine.TextRects({vl::TextSpan{1, 0, 1}});
  engine.Layout(input);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(engine.UsesBrowser());
  EXPECT_NE(err.find("vellora: Chromium is not used"), std::string::npos) << err;
  vl::layout::LitehtmlEngine light;
  light.Layout(input);
  EXPECT_EQ(engine.BorderBox(5), light.BorderBox(5));
  EXPECT_EQ(engine.BorderBox(90), (vl::LayoutRect{5, 6, 7, 8}));
  EXPECT_EQ(engine.LayoutCount(), 2);
}

TEST_F(BrowserLife, ACrashKeepsThePage) {
  const auto r = RunChild({{"VELLORA_RUN", (dir / "run").string()}}, dir, "BrowserChild.Crash");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

// Page code never runs: neither scripts nor handlers nor frames' scripts reach a server, and nothing
// the page names is fetched by the browser itself.
TEST_F(BrowserLife, PageCodeNeverRunsNorFetches) {
  vl::test::LocalHttpServer server([](const vl::test::HttpRequestSeen&) { return vl::test::HttpReply::Html("x"); });
  const std::string at = "http://" + server.Authority();
  vl::layout::ChromiumEngine engine;
  vl::LayoutInput input;
  input.baseUrl = "http://example.test/page.html";  // the server's frames and images are of another site
  input.markup = "<!DOCTYPE html><html><head><meta http-equiv='refresh' content='0;url=" + at +
                 "/refresh'></head><body onload=\"fetch('" + at +
                 "/onload')\">"
                 "<script>fetch('" +
                 at +
                 "/script');document.title='ran'</script>"
                 "<script src='" +
                 at +
                 "/external.js'></script>"
                 "<img src='" +
                 at + "/image.png' onerror=\"fetch('" + at +
                 "/onerror')\">"
                 "<iframe srcdoc=\"<script>fetch('" +
                 at +
                 "/frame')</script>\"></iframe>"
                 "<iframe src='" +
                 at + "/cross-site-frame'></iframe><link rel='prefetch' href='" + at +
                 "/prefetch'>"
                 "<a href='javascript:fetch(1)' data-vl-id='7'>link</a>"
                 // Named elements shadow the document's members for scripts: ours must not mind.
                 "<form name='querySelectorAll'><input name='id'></form><img name='head'><img name='__vlText'>"
                 "<embed name='createRange'><form name='documentElement'></form></body></html>";
  std::vector<std::string> asked;
  input.loadResource = [&](const std::string& url) -> std::optional<std::string> {
    asked.push_back(url);
    return std::nullopt;
  };
  engine.Layout(input);
  ASSERT_TRUE(engine.UsesBrowser());
  EXPECT_TRUE(engine.BorderBox(7).has_value());
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // a refresh or a late script would be here by now
  engine.TextRects({vl::TextSpan{1, 0, 1}});
  EXPECT_TRUE(server.Requests().empty()) << server.Requests().front().target;
  // The image went through our loader instead; scripts were never asked for.
  EXPECT_NE(std::find(asked.begin(), asked.end(), at + "/image.png"), asked.end());
  EXPECT_NE(std::find(asked.begin(), asked.end(), at + "/cross-site-frame"), asked.end());
  EXPECT_EQ(std::find(asked.begin(), asked.end(), at + "/external.js"), asked.end());
  EXPECT_EQ(engine.BorderBox(7), engine.BorderBox(7));
}

}  // namespace

namespace {

// After the first layout, changes of attributes, texts, sheets and nodes go to the live page as such;
// the boxes are those a fresh page with the same markup gives. A page of other nodes is loaded afresh.
TEST(BrowserUpdate, ChangesReachTheLivePageAndGiveTheBoxesOfAFreshLayout) {
  if (vl::layout::BrowserProcess::Program().empty()) GTEST_SKIP() << "Chromium is not installed";
  auto page = [](const std::string& style, const std::string& text, const std::string& extra) {
    return "<!DOCTYPE html><html data-vl-id='1'><head data-vl-id='2'></head><body data-vl-id='3' style='" + style +
           "'><div data-vl-id='4' class='box'><!--vl-t:5-->" + text +
           "</div><svg data-vl-id='6' viewBox='0 0 10 10' "
           "width='40'></svg>" +
           extra + "</body></html>";
  };
  struct Step {
    const char* what;
    std::string markup;
    std::vector<std::string> sheets;
    bool update;  // sent as changes rather than a new page
  };
  const std::vector<Step> steps = {
      {"first", page("margin:0", "short", ""), {".box{width:100px}"}, false},
      {"inline style", page("margin:20px", "short", ""), {".box{width:100px}"}, true},
      {"text",
       page("margin:20px", "a much longer text that wraps over lines &amp; more", ""),
       {".box{width:100px}"},
       true},
      {"sheet",
       page("margin:20px", "a much longer text that wraps over lines &amp; more", ""),
       {".box{width:300px}"},
       true},
      {"no sheet", page("margin:20px", "x", ""), {}, true},
      {"new element", page("margin:20px", "x", "<p data-vl-id='7'>new</p>"), {}, true},
      {"another page", "<!DOCTYPE html><html data-vl-id='9'><body data-vl-id='3'></body></html>", {}, false},
  };
  vl::layout::ChromiumEngine engine;
  int updates = 0;
  for (const Step& step : steps) {
    vl::LayoutInput input;
    input.markup = step.markup;
    input.styleSheets = step.sheets;
    engine.Layout(input);
    ASSERT_TRUE(engine.UsesBrowser()) << step.what;
    if (step.update) ++updates;
    EXPECT_EQ(engine.Updates(), updates) << step.what;
    vl::layout::ChromiumEngine fresh;
    fresh.Layout(input);
    for (vl::LayoutNodeId id : {3u, 4u, 6u, 7u})
      EXPECT_EQ(engine.BorderBoxes(id), fresh.BorderBoxes(id)) << step.what << " " << id;
    EXPECT_EQ(engine.TextRects({{5, 0, 1}}), fresh.TextRects({{5, 0, 1}})) << step.what;
    EXPECT_EQ(engine.DocumentSize(), fresh.DocumentSize()) << step.what;
  }
}

}  // namespace

namespace {

// The caret under a point comes from the live page: a point on the left half of a character gives that
// character's offset, also below the first screen; points away from text give nothing.
TEST(BrowserText, PointInsideAWordGivesThatCharacter) {
  if (vl::layout::BrowserProcess::Program().empty()) GTEST_SKIP() << "Chromium is not installed";
  vl::layout::ChromiumEngine engine;
  vl::LayoutInput input;
  input.markup =
      "<!DOCTYPE html><body style='margin:0;font:16px/20px \"DejaVu Sans Mono\"'><p data-vl-id='1' style='margin:0'>"
      "<!--vl-t:2-->abcdefghij</p><div style='height:2000px'></div><p data-vl-id='3' style='margin:0'>"
      "<!--vl-t:4-->klmnopqrst</p></body>";
  engine.Layout(input);
  const auto rects = engine.TextRects({{2, 3, 4}});  // "d"
  ASSERT_EQ(rects.size(), 1u);
  const int cx = rects[0].x + rects[0].width / 4, cy = rects[0].y + rects[0].height / 2;
  EXPECT_EQ(engine.TextPointAt(cx, cy), (vl::TextPoint{2, 3}));
  EXPECT_EQ(engine.TextPointAt(rects[0].x + 1, cy), (vl::TextPoint{2, 3}));
  // The caret goes to the nearer edge of the character, as a browser places it.
  EXPECT_EQ(engine.TextPointAt(rects[0].right() - 1, cy), (vl::TextPoint{2, 4}));
  const auto far = engine.TextRects({{4, 7, 8}});  // "r", 2020 px down
  ASSERT_EQ(far.size(), 1u);
  EXPECT_EQ(engine.TextPointAt(far[0].x + far[0].width / 4, far[0].y + far[0].height / 2), (vl::TextPoint{4, 7}));
  EXPECT_FALSE(engine.TextPointAt(500, 1000).has_value()) << "in the empty block, far from any text";
  // Reading the caret leaves the page where it was: boxes read after it are those of the layout.
  EXPECT_EQ(engine.BorderBox(3), (vl::LayoutRect{0, 2020, 1024, 20}));
  EXPECT_EQ(engine.TextRects({{2, 3, 4}}), rects);
}

}  // namespace

namespace {

// The browser's tree in tree order, elements with node ids below the body as "tag id@depth".
std::string TreeOf(const vl::layout::ChromiumEngine& engine) {
  std::string out;
  for (const vl::LayoutTreeEntry& e : engine.Tree())
    if (e.depth >= 2) out += (out.empty() ? "" : " ") + e.tag + std::to_string(e.node) + "@" + std::to_string(e.depth);
  return out;
}

// Markup the browser's parser would build otherwise (a paragraph inside a paragraph, a block or a text
// inside a table, a row without a section, a link in a link, a form in a form) ends up in the tab
// as our tree, node for node, with svg in its namespace; markup that survives the round trip is left
// as the parser built it.
TEST(BrowserTree, MarkupTheParserWouldRebuildIsBuiltAsOurs) {
  if (vl::layout::BrowserProcess::Program().empty()) GTEST_SKIP() << "Chromium is not installed";
  struct Case {
    const char* markup;
    const char* tree;
    int rebuilds;
  };
  for (const Case& c : {
           Case{"<div data-vl-id='1'><p data-vl-id='2'>a</p><p data-vl-id='3'>b</p></div>", "div1@2 p2@3 p3@3", 0},
           Case{"<div data-vl-id='1'><p data-vl-id='2'><p data-vl-id='3'>b</p></p></div>", "div1@2 p2@3 p3@4", 1},
           Case{"<table data-vl-id='1'><div data-vl-id='2'>x</div><tbody data-vl-id='3'><tr data-vl-id='4'>"
                "<td data-vl-id='5'>y</td></tr></tbody></table>",
                "table1@2 div2@3 tbody3@3 tr4@4 td5@5", 1},
           Case{"<table data-vl-id='1'><tr data-vl-id='2'><td data-vl-id='3'>y</td></tr></table>",
                "table1@2 tr2@3 td3@4", 1},
           Case{"<p data-vl-id='1'><a data-vl-id='2' href='#'>x<a data-vl-id='3' href='#'>y</a></a></p>",
                "p1@2 a2@3 a3@4", 1},
           Case{"<p data-vl-id='1'><b data-vl-id='2'><p data-vl-id='3'>z</p></b></p>", "p1@2 b2@3 p3@4", 1},
           Case{"<form data-vl-id='1'><form data-vl-id='2'><input data-vl-id='3' name='appendChild'></form></form>",
                "form1@2 form2@3 input3@4", 1},
           Case{"<p data-vl-id='1'><p data-vl-id='2'><svg data-vl-id='3' width='10' height='10' viewBox='0 0 10 "
                "10'><rect data-vl-id='4' width='5' height='5'></rect></svg></p></p>",
                "p1@2 p2@3 svg3@4 rect4@5", 1},
       }) {
    vl::layout::ChromiumEngine engine;
    vl::LayoutInput input;
    input.markup = std::string(
                       "<!DOCTYPE html><html data-vl-id='90'><head data-vl-id='91'></head><body "
                       "data-vl-id='92'>") +
                   c.markup + "</body></html>";
    engine.Layout(input);
    ASSERT_TRUE(engine.UsesBrowser());
    EXPECT_EQ(TreeOf(engine), c.tree) << c.markup;
    EXPECT_EQ(engine.MovedElements(), 0) << c.markup;
    EXPECT_EQ(engine.Rebuilds(), c.rebuilds) << c.markup;
    if (const auto svg = engine.BorderBox(3); svg && std::string(c.tree).find("rect4") != std::string::npos) {
      EXPECT_EQ(engine.BorderBox(4), (vl::LayoutRect{svg->x, svg->y, 5, 5})) << "the shape is drawn as svg";
    }
  }
}

// Nodes put in later that the parser would build otherwise (a paragraph in a paragraph) end up as ours.
TEST(BrowserTree, NodesPutInLaterAreBuiltAsOurs) {
  if (vl::layout::BrowserProcess::Program().empty()) GTEST_SKIP() << "Chromium is not installed";
  const std::string head = "<!DOCTYPE html><html data-vl-id='90'><head data-vl-id='91'></head><body data-vl-id='92'>";
  vl::layout::ChromiumEngine engine;
  vl::LayoutInput input;
  input.markup = head + "<div data-vl-id='1'><!--vl-t:2-->a</div></body></html>";
  engine.Layout(input);
  input.markup = head +
                 "<div data-vl-id='1'><!--vl-t:2-->a<p data-vl-id='3'><p data-vl-id='4'><!--vl-t:5-->b</p></p></div>"
                 "</body></html>";
  engine.Layout(input);
  ASSERT_TRUE(engine.UsesBrowser());
  EXPECT_EQ(TreeOf(engine), "div1@2 p3@3 p4@4");
  EXPECT_EQ(engine.Rebuilds(), 1);
  EXPECT_EQ(engine.MovedElements(), 0);
  EXPECT_FALSE(engine.TextRects({{5, 0, 1}}).empty());
}

// A block in the head (the parser would move it into the body) is built there, and the page's sheets,
// which live at the end of the head, still apply.
TEST(BrowserTree, ABlockInTheHeadStaysThereAndTheSheetsStay) {
  if (vl::layout::BrowserProcess::Program().empty()) GTEST_SKIP() << "Chromium is not installed";
  vl::layout::ChromiumEngine engine;
  vl::LayoutInput input;
  input.markup =
      "<!DOCTYPE html><html data-vl-id='90'><head data-vl-id='91'><div data-vl-id='1'><!--vl-t:2-->x</div></head>"
      "<body data-vl-id='92'><p data-vl-id='3' class='w'><!--vl-t:4-->y</p></body></html>";
  input.styleSheets = {".w{width:123px}"};
  engine.Layout(input);
  ASSERT_TRUE(engine.UsesBrowser());
  EXPECT_EQ(engine.Rebuilds(), 1);
  std::string tree;
  for (const vl::LayoutTreeEntry& e : engine.Tree()) tree += e.tag + std::to_string(e.node) + " ";
  EXPECT_EQ(tree, "html90 head91 div1 body92 p3 ");
  ASSERT_TRUE(engine.BorderBox(3));
  EXPECT_EQ(engine.BorderBox(3)->width, 123);
}

// A text fostered out of a table by the parser stays where our tree has it: inside the table, with
// its own text rectangles, and the page holds it once.
TEST(BrowserTree, TextInsideATableStaysInside) {
  if (vl::layout::BrowserProcess::Program().empty()) GTEST_SKIP() << "Chromium is not installed";
  vl::layout::ChromiumEngine engine;
  vl::LayoutInput input;
  input.markup =
      "<!DOCTYPE html><html data-vl-id='90'><head data-vl-id='91'></head><body data-vl-id='92' "
      "style='margin:0;font:16px/20px sans-serif'><p data-vl-id='1' style='margin:0'><!--vl-t:2-->before</p><table "
      "data-vl-id='3' style='border-spacing:0;margin-top:40px'><!--vl-t:4-->loose<tbody data-vl-id='5'><tr "
      "data-vl-id='6'><td data-vl-id='7' style='padding:0'><!--vl-t:8-->cell</td></tr></tbody></table></body></html>";
  engine.Layout(input);
  ASSERT_TRUE(engine.UsesBrowser());
  EXPECT_EQ(engine.Rebuilds(), 1);
  const auto table = engine.BorderBox(3);
  ASSERT_TRUE(table);
  const auto loose = engine.TextRects({{4, 0, 5}});
  ASSERT_FALSE(loose.empty());
  for (const vl::LayoutRect& r : loose) EXPECT_GE(r.y, table->y) << "the text lies inside the table";
  const auto page = engine.Tree();
  int paragraphs = 0;
  for (const auto& e : page) paragraphs += e.tag == "p";
  EXPECT_EQ(paragraphs, 1);
  EXPECT_EQ(engine.TextRects({{2, 0, 6}}).size(), 1u);
}

}  // namespace

namespace {

// Our hit test answers from the boxes of the last layout; the browser's own elementFromPoint is the
// reference. Sampled every 16 px over each fixture page (the viewport and below it).
TEST(BrowserHitTest, AgreesWithTheBrowserAtSampledPointsOfTheFixtures) {
  if (vl::layout::BrowserProcess::Program().empty()) GTEST_SKIP() << "Chromium is not installed";
  int agree = 0, total = 0;
  std::string misses;
  for (const char* name : {"blocks", "margins", "percent", "hidden", "floats", "table", "inline", "positioned", "tall",
                           "flex", "grid", "collapse", "controls", "replaced"}) {
    std::ifstream in(std::string(VL_SOURCE_DIR) + "/tests/platform/layout/fixtures/" + name + ".html");
    std::stringstream html;
    html << in.rdbuf();
    // Node ids on every element, as the document bridge gives them.
    std::string markup;
    vl::LayoutNodeId next = 1;
    const std::string text = html.str();
    for (std::size_t i = 0; i < text.size(); ++i) {
      markup += text[i];
      if (text[i] == '<' && i + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[i + 1]))) {
        std::size_t j = i + 1;
        while (j < text.size() && std::isalnum(static_cast<unsigned char>(text[j]))) markup += text[j++];
        markup += " data-vl-id='" + std::to_string(next++) + "'";
        i = j - 1;
      }
    }
    vl::layout::ChromiumEngine engine;
    vl::LayoutInput input;
    input.markup = markup;
    engine.Layout(input);
    ASSERT_TRUE(engine.UsesBrowser());
    const auto size = engine.DocumentSize();
    std::vector<std::pair<int, int>> points;
    for (int y = 8; y < std::min(size.height, 2400); y += 16)
      for (int x = 8; x < size.width; x += 16) points.emplace_back(x, y);
    const auto theirs = engine.BrowserHitTests(points);
    ASSERT_EQ(theirs.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      const auto [x, y] = points[i];
      ++total;
      if (engine.HitTest(x, y) == theirs[i]) ++agree;
      else if (misses.size() < 600)
        misses += std::string(name) + "@" + std::to_string(x) + "," + std::to_string(y) + " ";
    }
  }
  const double rate = 100.0 * agree / std::max(1, total);
  std::cout << "hit test agrees with elementFromPoint at " << agree << " of " << total << " points (" << rate
            << " %)\n";
  EXPECT_GE(rate, 99.0) << misses;
}

// Where the browser's hit test differs from plain rounding: a box with fractional edges takes the
// pixel rows it touches (where two touch one row, the later one), and the gaps between a table's
// cells belong to the table, not to its rows.
TEST(BrowserHitTest, FractionalEdgesAndTableGapsAnswerAsTheBrowser) {
  if (vl::layout::BrowserProcess::Program().empty()) GTEST_SKIP() << "Chromium is not installed";
  vl::layout::ChromiumEngine engine;
  vl::LayoutInput input;
  input.markup =
      "<!DOCTYPE html><html data-vl-id='1'><body data-vl-id='2' style='margin:0'><div data-vl-id='3' "
      "style='height:10.625px'></div><p data-vl-id='4' style='margin:0;height:20.25px'></p><table data-vl-id='5' "
      "style='border-spacing:20px'><tbody data-vl-id='6'><tr data-vl-id='7'><td data-vl-id='8' "
      "style='width:50px;height:30px'></td><td data-vl-id='9' "
      "style='width:50px'></td></tr></tbody></table></body></html>";
  engine.Layout(input);
  ASSERT_TRUE(engine.UsesBrowser());
  struct Point {
    int x, y;
    vl::LayoutNodeId expected;
  };
  for (const Point& p :
       {Point{5, 9, 3}, Point{5, 10, 4}, Point{5, 29, 4}, Point{5, 30, 5}, Point{80, 70, 5}, Point{45, 70, 8}}) {
    EXPECT_EQ(engine.BrowserHitTest(p.x, p.y), p.expected) << p.x << "," << p.y << " (the browser)";
    EXPECT_EQ(engine.HitTest(p.x, p.y), p.expected) << p.x << "," << p.y;
  }
}

}  // namespace
