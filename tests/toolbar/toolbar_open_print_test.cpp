// What `vellora open` prints and saves, read as a user reads it: the PDF's fonts, pixels, text, title
// and paper (poppler's tools), the saved page reopened, hostile pages shown to a real browser, and
// what a run without a screen spends on effects nobody sees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/ie/Printer.h"
#include "LocalHttpServer.h"
#include "TempStateFolder.h"
#include "PrintedText.h"
#include "VelloraProcess.h"

namespace {

namespace fs = std::filesystem;
using vltest::Capture;
using vltest::ExitedWith;
using vltest::PdfText;
using vltest::Process;
using vltest::ReadText;
using vltest::RunVellora;
using vltest::WithoutSoftHyphens;

// Two tools stand for the whole poppler-utils package; the tests also use its pdfinfo, which is
// not looked for separately.
bool HavePoppler() { return ::access("/usr/bin/pdffonts", X_OK) == 0 && ::access("/usr/bin/pdftoppm", X_OK) == 0; }

// The font names of a PDF without their subset prefixes ("ABCDEF+DejaVuSerif" is "DejaVuSerif").
std::set<std::string> PdfFonts(const fs::path& pdf) {
  // A set, so a font listed twice counts once and two PDFs can be compared with == whatever order
  // pdffonts lists their fonts in.
  std::set<std::string> fonts;
  std::string text = Capture("pdffonts '" + pdf.string() + "'");
  std::size_t line = 0;
  for (std::size_t at = 0, next; at < text.size(); at = next + 1, ++line) {
    next = text.find('\n', at);
    // The last line may lack its newline; ending it at the end of the text lets the loop stop
    // after it.
    if (next == std::string::npos) next = text.size();
    if (line < 2 || next == at) continue;
    std::string name = text.substr(at, text.find(' ', at) - at);
    // The subset prefix is dropped because it says nothing about the face and may differ between
    // two PDFs that use the same font.
    if (auto plus = name.find('+'); plus != std::string::npos) name = name.substr(plus + 1);
    fonts.insert(name);
  }
  return fonts;
}

std::string PdfInfo(const fs::path& pdf, const std::string& field) {
  std::string text = Capture("pdfinfo '" + pdf.string() + "'");
  std::size_t at = text.find(field + ":");
  // A field pdfinfo does not print gives an empty string, so a comparison with an expected value
  // fails and shows it as empty.
  if (at == std::string::npos) return {};
  // pdfinfo pads its values into a column; the search starts after the colon and skips the
  // padding, and the value runs to the end of the line.
  at = text.find_first_not_of(' ', at + field.size() + 1);
  return text.substr(at, text.find('\n', at) - at);
}

// The first page as pixels (24 dpi).
struct PageImage {
  int width = 0, height = 0;
  // Three bytes a pixel, rows from the top down without padding, as a binary PPM stores them.
  std::string rgb;
  // The colour at a point given as fractions of the page's width and height; -1s outside.
  std::array<int, 3> At(double fx, double fy) const {
    // Each fraction is cut down to a whole row or column before the offset is built. With width
    // 200 and height 100, the point (0.5, 0.1) is row 10 and column 100, so i = 3 * (10 * 200 +
    // 100) = 6300.
    const std::size_t i = 3 * (static_cast<std::size_t>(fy * height) * width + static_cast<std::size_t>(fx * width));
    if (width <= 0 || i + 2 >= rgb.size()) return {-1, -1, -1};
    // Through unsigned char, because a plain char may be signed and a bright 255 would then read
    // as -1, the value kept for points outside.
    auto at = [&](std::size_t k) { return static_cast<int>(static_cast<unsigned char>(rgb[k])); };
    return {at(i), at(i + 1), at(i + 2)};
  }
};

PageImage FirstPage(const fs::path& pdf) {
  const fs::path prefix = pdf.string() + "-page";
  // With -singlefile pdftoppm adds only ".ppm" to the prefix and no page number, so the name to
  // read back is known beforehand.
  Capture("pdftoppm -r 24 -f 1 -l 1 -singlefile '" + pdf.string() + "' '" + prefix.string() + "'");
  const std::string ppm = ReadText(prefix.string() + ".ppm");
  PageImage page;
  int max = 0, used = 0;
  // %n stores how many characters were read and is not counted in the result, so 3 means that
  // width, height and maximum were all found. A missing or unreadable picture gives an empty page.
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &page.width, &page.height, &max, &used) != 3) return {};
  // Exactly one whitespace character stands between the maximum and the pixels. It is skipped by
  // count, because a pixel byte may itself have the value of a space or newline.
  page.rgb = ppm.substr(static_cast<std::size_t>(used) + 1);
  return page;
}

// Where the first page's ink starts from the left edge, in millimetres.
double LeftInkMm(const fs::path& pdf) {
  // Columns are tried from the left, each at several heights in the upper half of the page, and
  // the first dark sample wins. At 24 dpi a pixel is 25.4 / 24 = 1.06 mm, so column 9 means 9.5
  // mm, and a result is no finer than that step.
  const PageImage page = FirstPage(pdf);
  for (int x = 0; x < page.width / 2; ++x)
    for (double fy = 0.05; fy < 0.5; fy += 0.05)
      if (page.At((x + 0.5) / page.width, fy)[0] < 128) return x * 25.4 / 24;
  // No ink in the left half, or no picture at all; -1 is far from any margin a test expects.
  return -1;
}

bool AnyFontHas(const std::set<std::string>& fonts, const std::string& part) {
  // A match anywhere in the name: "Sans" is also found in "DejaVuSansCondensed", so a case that
  // must tell the two apart has to ask about "Condensed".
  return std::any_of(fonts.begin(), fonts.end(),
                     [&](const std::string& f) { return f.find(part) != std::string::npos; });
}

std::string Joined(const std::set<std::string>& fonts) {
  std::string s;
  for (const auto& f : fonts) s += f + " ";
  return s;
}

// The common ground of the printing tests: a fresh state folder with vellora installed in it for
// the user, and a work folder inside it for every file a test writes. Requests to hosts other than
// the local one are sent to a proxy address on this machine, so that the tests do not depend on
// the network.
class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(vltest::VelloraProgram())) << "build the vellora program first";
    work_ = fs::path(state_.path()) / "work";
    fs::create_directories(work_);
    ::setenv("http_proxy", "http://127.0.0.1:9", 1);
    ::setenv("https_proxy", "http://127.0.0.1:9", 1);
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    // Runs after the proxy variables are set and the work folder exists, since its error text is
    // written there. A failure here is fatal, and googletest then leaves out the test body.
    ASSERT_TRUE(ExitedWith(RunVellora({"install", "--user"}, Out("install.err")), 0));
  }
  void TearDown() override {
    // The environment belongs to the whole process and would reach later tests. VELLORA_SCREEN is
    // listed as well, though only one test sets it.
    for (const char* name : {"http_proxy", "https_proxy", "no_proxy", "VELLORA_SCREEN"}) ::unsetenv(name);
  }
  fs::path Out(const std::string& name) const { return work_ / name; }
  Process Open(std::vector<std::string> args, const std::string& err) {
    // Callers pass only what follows the "open" command. The vector is taken by value so that the
    // insertion leaves the caller's list alone.
    args.insert(args.begin(), "open");
    return RunVellora(args, Out(err));
  }
  // Stored in the state folder's registry, so the style holds for all later runs of the same test
  // until it is set again. The function returns void because ASSERT_TRUE demands it, and a failure
  // leaves only this helper, not the calling test.
  void SetPageStyle(const std::string& name) {
    ASSERT_TRUE(
        ExitedWith(RunVellora({"reg", "set", "HKCU\\Software\\Wendro\\Vellora\\PageStyle", "Grab", "REG_SZ", name},
                              Out("reg.err")),
                   0));
  }

  const std::string article_ = std::string(VL_SOURCE_DIR) + "/examples/article.html";
  vltest::TempStateFolder state_;
  fs::path work_;
};

// The masthead's dark blue at the top of the article's first page.
bool MastheadShows(const fs::path& pdf) {
  // A single sample at mid-width, 4.5% down the page. On A4 that is about 13 mm from the top, just
  // inside a 10 mm margin. The limits lie far below white, so bare paper does not pass for the
  // masthead.
  const auto px = FirstPage(pdf).At(0.5, 0.045);
  return px[0] < 80 && px[1] < 100 && px[2] < 130;
}

TEST_F(PrintTest, TheMainJobPrintsTheNovelStyleWithThePageTitleOnThePaperAsked) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdffonts, pdftoppm) are not installed";
  Process run = Open({article_, "--do", "select-grab", "--print", Out("out.pdf").string()}, "main.err");
  ASSERT_TRUE(ExitedWith(run, 0)) << run.stderrText;
  const auto fonts = PdfFonts(Out("out.pdf"));
  // Checked first because the loop below would pass on an empty set without having looked at
  // anything.
  ASSERT_FALSE(fonts.empty());
  // Novel sets its text in a serif face; the site's Arial would come out as a sans face.
  for (const auto& f : fonts) EXPECT_NE(f.find("Serif"), std::string::npos) << Joined(fonts);
  // Grab keeps the article and leaves the site's masthead out, so the spot where it would be must
  // not be dark blue.
  EXPECT_FALSE(MastheadShows(Out("out.pdf")));
  EXPECT_EQ(PdfInfo(Out("out.pdf"), "Title"),
            "How the Harbour Town Library Rebuilt Its Reading Room - The Coastal Weekly");
  // A phrase from the article's own text: the fonts and the title alone would not show that the
  // words were printed.
  EXPECT_NE(PdfText(Out("out.pdf")).find("rebuilt the shelving"), std::string::npos);

  // pdfinfo names the paper when the page is within its tolerance of it (engines round differently).
  for (auto [paper, size] : {std::pair{"a4", "(A4)"}, std::pair{"letter", "(letter)"}}) {
    const fs::path pdf = Out(std::string(paper) + ".pdf");
    Process sized = Open({article_, "--do", "select-grab", "--paper", paper, "--print", pdf.string()}, "paper.err");
    ASSERT_TRUE(ExitedWith(sized, 0)) << sized.stderrText;
    EXPECT_NE(PdfInfo(pdf, "Page size").find(size), std::string::npos) << PdfInfo(pdf, "Page size");
  }
  // An unknown paper ends with status 2 and a message naming the two choices; it does not fall
  // back to a default.
  Process bad = Open({article_, "--paper", "a5", "--print", Out("a5.pdf").string()}, "a5.err");
  EXPECT_TRUE(ExitedWith(bad, 2));
  EXPECT_NE(bad.stderrText.find("--paper takes a4 or letter"), std::string::npos) << bad.stderrText;
}

// Calls the library in this process, without the fixture or a vellora run. Only widths are
// compared, which is enough to tell letter from A4.
TEST(PrintPaper, TheLocaleChoosesThePaperWhenNoneIsAsked) {
  struct Case {
    const char* lcAll;
    double width;
  } cases[] = {{"en_US.UTF-8", vl::ie::PaperLetter().width},
               {"en_CA", vl::ie::PaperLetter().width},
               {"de_DE.UTF-8", vl::ie::PaperA4().width},
               {"C.UTF-8", vl::ie::PaperA4().width},
               {"", vl::ie::PaperA4().width}};
  for (const Case& c : cases) {
    ::setenv("LC_ALL", c.lcAll, 1);
    ::unsetenv("LC_PAPER");
    // LC_ALL takes precedence over LC_PAPER, which is cleared so that it cannot decide when LC_ALL
    // is the empty string. The region counts and not the charset suffix: "en_CA" without one still
    // gives letter.
    EXPECT_NEAR(vl::ie::LocalePaper().width, c.width, 1.0) << c.lcAll;
  }
  ::unsetenv("LC_ALL");
}

// Each command changes the printout as it changes the page, and the saved page, reopened and
// printed, looks the same.
TEST_F(PrintTest, CommandsAndPageStylesReachThePrintoutAndTheSavedPage) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdffonts, pdftoppm) are not installed";
  // One command list, the page style set for it, and what the PDF must show. fontHas needs one
  // matching font, while fontLacks must match none. The first three cases run no Grab, yet they
  // set a style too, so that each case starts from a known setting.
  struct Case {
    const char* name;
    std::vector<std::string> commands;
    const char* style;  // PageStyle\Grab
    const char* fontHas;
    const char* fontLacks;
    bool masthead;
  } cases[] = {
      {"page as it is", {}, "Novel", "Sans", "Serif", true},
      {"remove-background", {"remove-background"}, "Novel", "Sans", "Serif", false},
      {"remove-style", {"remove-style"}, "Novel", "Serif", "Sans", false},
      {"Novel", {"select-grab"}, "Novel", "Serif", "Sans", false},
      {"Newspaper", {"select-grab"}, "Newspaper", "Sans", "Condensed", false},
      {"Basic", {"select-grab"}, "Basic", "Sans", "Serif", false},
      {"Basic\\Large", {"select-grab"}, "Basic\\Large", "Sans", "Serif", false},
      {"Ink Saver", {"select-grab"}, "Ink Saver", "DejaVuSansCondensed", "Serif", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetPageStyle(c.style);
    // Numbers the files of a case, because names such as "Basic\\Large" would not do as file
    // names. The third case, remove-style, writes 2.html and 2.pdf, and later 2-again.pdf.
    const std::string k = std::to_string(n++);
    std::vector<std::string> args{article_};
    // Each command gets its own --do, in the order of the list. Saving and printing in the same
    // run means that both outputs come from the same state of the page.
    for (const auto& command : c.commands) args.insert(args.end(), {"--do", command});
    args.insert(args.end(),
                {"--paper", "a4", "--save", Out(k + ".html").string(), "--print", Out(k + ".pdf").string()});
    Process run = Open(args, k + ".err");
    ASSERT_TRUE(ExitedWith(run, 0)) << run.stderrText;
    const auto fonts = PdfFonts(Out(k + ".pdf"));
    EXPECT_TRUE(AnyFontHas(fonts, c.fontHas)) << Joined(fonts);
    EXPECT_FALSE(AnyFontHas(fonts, c.fontLacks)) << Joined(fonts);
    EXPECT_EQ(MastheadShows(Out(k + ".pdf")), c.masthead);

    // The saved copy, opened again and printed as it stands, prints the same.
    Process again =
        Open({Out(k + ".html").string(), "--paper", "a4", "--print", Out(k + "-again.pdf").string()}, k + "-again.err");
    ASSERT_TRUE(ExitedWith(again, 0)) << again.stderrText;
    // Equality of the whole set, which is stricter than the two checks above: a fallback font that
    // slipped into only one of the printouts would show here.
    EXPECT_EQ(PdfFonts(Out(k + "-again.pdf")), fonts);
    EXPECT_EQ(MastheadShows(Out(k + "-again.pdf")), c.masthead);
  }
}

// Compares layouts as text, which needs no poppler. The first run changes the page and saves it;
// the second opens that copy without commands and saves it again, so any drift between the two
// files comes from saving and reopening.
TEST_F(PrintTest, ASavedPageReopenedLaysOutToTheSameBoxes) {
  Process run =
      Open({article_, "--do", "select-grab", "--do", "font-size/+1", "--save", Out("s1.html").string()}, "s1.err");
  ASSERT_TRUE(ExitedWith(run, 0)) << run.stderrText;
  Process again = Open({Out("s1.html").string(), "--save", Out("s2.html").string()}, "s2.err");
  ASSERT_TRUE(ExitedWith(again, 0)) << again.stderrText;
  const std::string& vellora = vltest::VelloraProgram();
  const std::string boxes = Capture(vellora + " dump '" + Out("s1.html").string() + "' --layout");
  // Guards the comparison below: two empty or failed dumps would be equal as well. More than 20
  // lines and the grabbed body's name show that a real layout was printed.
  EXPECT_GT(std::count(boxes.begin(), boxes.end(), '\n'), 20);
  EXPECT_NE(boxes.find("readable_body"), std::string::npos);
  EXPECT_EQ(Capture(vellora + " dump '" + Out("s2.html").string() + "' --layout"), boxes);
  const std::string saved = ReadText(Out("s1.html"));
  // The style travels inside the saved file, as a style element with the style's name for its id,
  // so the copy does not need the registry setting to look the same.
  EXPECT_NE(saved.find("<style id=\"Novel\""), std::string::npos);
  EXPECT_NE(saved.find("body.style_novel {"), std::string::npos);
  EXPECT_NE(saved.find("media=\"not all\""), std::string::npos);  // the site's own sheet stays off
}

// Pages that try to run: a local server notes every request a script would make. Each copy vellora
// writes is shown to Chromium with the server in reach; no request may come from any of them.
const char* kHostileBody =
    "<article><h2>Hostile article</h2>"
    "<p>Plenty of ordinary words so that this is found as the main content of the page, sentence after"
    " sentence, with commas, and more words of an article that people want to read and print.</p>"
    "<p>Another paragraph of text, long enough to count as content of the article, with commas, words,"
    " and a few more words that keep the content finder convinced that this is the article.</p>"
    "<p>A paragraph of the article about the harbour, the library, the storm and the volunteers, with commas, names, "
    "places and dates, long enough to read like the real thing and to be found as content.</p>"
    "<p>A paragraph of the article about the harbour, the library, the storm and the volunteers, with commas, names, "
    "places and dates, long enough to read like the real thing and to be found as content.</p>"
    "<p>A paragraph of the article about the harbour, the library, the storm and the volunteers, with commas, names, "
    "places and dates, long enough to read like the real thing and to be found as content.</p>"
    "<p>A paragraph of the article about the harbour, the library, the storm and the volunteers, with commas, names, "
    "places and dates, long enough to read like the real thing and to be found as content.</p>"
    "<p>A paragraph of the article about the harbour, the library, the storm and the volunteers, with commas, names, "
    "places and dates, long enough to read like the real thing and to be found as content.</p>"
    "<p>A paragraph of the article about the harbour, the library, the storm and the volunteers, with commas, names, "
    "places and dates, long enough to read like the real thing and to be found as content.</p>"
    "<img src='/pic.png' onerror=\"fetch('/ran?img-onerror')\" width=10 height=10>"
    "<svg width=10 height=10><animate onbegin=\"fetch('/ran?svg-onbegin')\" attributeName=x dur=1s></animate>"
    "<a xlink:href=\"javascript:fetch('/ran?xlink')\"><rect width=5 height=5></rect></a>"
    "<set attributeName=href to=\"javascript:fetch('/ran?set')\"></set>"
    "<script>fetch('/ran?svg-script')</script></svg>"
    "<div style='animation: spin 1ms' onanimationstart=\"fetch('/ran?animation')\""
    " onpointerover=\"fetch('/ran?pointer')\">animated</div>"
    "<input autofocus onfocus=\"fetch('/ran?focus')\" onfocusin=\"fetch('/ran?focusin')\">"
    "<form action=\"javascript:fetch('/ran?form')\" onsubmit=\"fetch('/ran?submit')\"><button>go</button></form>"
    "<a href=\"java\tscript:fetch('/ran?tab')\">tab</a> <a href=\" JaVaScRiPt:fetch('/ran?case')\">case</a>"
    "<a href=\"java&#x09;script:fetch('/ran?entity')\">entity</a>"
    "<iframe src=\"java&#x0A;script:fetch('/ran?iframe')\"></iframe>"
    "<iframe srcdoc=\"<script>fetch('/ran?srcdoc')</script>\"></iframe>"
    "<object data=\"data:text/html,<script>fetch('http://HOST/ran?object')</script>\"></object>"
    "<p OnClick=\"fetch('/ran?click')\">The end of the article, with a last handful of words to read.</p>"
    "</article>";

// Puts the server's host and port into the body. Only the script inside the data: URL needs the
// full address, since a relative one has nothing to resolve against there; the others use
// "/ran?..." with a word of their own that tells which of them ran.
std::string HostilePage(const std::string& host) {
  std::string body = kHostileBody;
  // Searches from the start after each replacement, so host must not contain "HOST" itself or the
  // loop would not end. An address made of digits, dots and a port cannot.
  for (std::size_t at; (at = body.find("HOST")) != std::string::npos;) body.replace(at, 4, host);
  return "<!DOCTYPE html><html><head><title>Hostile</title>"
         "<script>fetch('/ran?head-script');document.write('HEAD SCRIPT RAN')</script>"
         "<meta http-equiv=refresh content=\"0;url=/ran?refresh\">"
         "<style>@keyframes spin { from { opacity: 1 } to { opacity: 0.9 } }</style></head>"
         "<body onload=\"fetch('/ran?body-onload')\">" +
         body + "</body></html>";
}

// Loads the page in a headless Chromium and reports whether the program ended with 0. What the
// page did is not read from here but from the requests the server has noted.
bool ShownByChromium(const std::string& chromium, const fs::path& page, const fs::path& profile) {
  std::vector<std::string> argv{chromium,
                                "--headless",
                                "--disable-gpu",
                                "--no-first-run",
                                "--disable-background-networking",
                                "--disable-component-update",
                                "--disable-sync"};
  // Chromium refuses to start as root with its sandbox on, and test containers often run as root.
  if (::geteuid() == 0) argv.push_back("--no-sandbox");
  // A profile folder for each call keeps cache and state of one page from affecting the next, and
  // avoids the lock of a browser that is already running.
  argv.push_back("--user-data-dir=" + profile.string());
  // Gives timers, animations and fetches three seconds of virtual time to fire before the DOM is
  // dumped and the browser ends.
  argv.push_back("--virtual-time-budget=3000");
  argv.push_back("--dump-dom");
  argv.push_back("file://" + page.string());
  return vl::ie::RunProgram(argv, 60) == 0;
}

TEST_F(PrintTest, NothingOfAHostilePageRunsInAnyCopy) {
  // Declared before the server, whose handler holds a reference to it, so it outlives the handler.
  // It is filled only once the server's port is known, and that must happen before the first
  // request for the page.
  std::string page;
  vl::test::LocalHttpServer server([&](const vl::test::HttpRequestSeen& r) {
    if (r.target.starts_with("/ran")) return vl::test::HttpReply::Html("");
    // An empty body is no valid PNG, so the picture fails to load and its onerror handler would
    // have its chance to run.
    if (r.target.starts_with("/pic")) return vl::test::HttpReply::Html("", "image/png");
    return vl::test::HttpReply::Html(page);
  });
  page = HostilePage(server.Authority());
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // any run opens it.
  std::ofstream(Out("hostile.html")) << page;
  const std::string local = Out("hostile.html").string();
  const std::string remote = server.Url("/hostile.html");
  // The address of a page can carry markup too: it must stay one attribute value of the base element.
  const std::string quoted = server.Url("/p.html?q=\"><svg/onload=fetch('/ran?base')>");

  // The HTML copy to examine and the arguments that produce it. A PDF written by the same run is
  // not listed here; its text is checked separately further down.
  struct Output {
    std::string file;
    std::vector<std::string> args;
  };
  std::vector<Output> outputs;
  // Three ways out for each source: grabbed and saved, with a PDF beside it; grabbed and printed
  // to an .html file; and saved without Grab. Reading the page both from disk and from the server
  // covers both kinds of base address.
  for (const auto& [label, source] : {std::pair{"file", local}, std::pair{"site", remote}}) {
    const std::string l = label;
    outputs.push_back({l + "-grab.html",
                       {source, "--do", "select-grab", "--save", Out(l + "-grab.html").string(), "--print",
                        Out(l + "-grab.pdf").string()}});
    outputs.push_back(
        {l + "-printed.html", {source, "--do", "select-grab", "--print", Out(l + "-printed.html").string()}});
    outputs.push_back({l + "-page.html", {source, "--save", Out(l + "-page.html").string()}});
  }
  outputs.push_back({"grab-link.html", {remote, "--do", "select-grab-link", "--save", Out("grab-link.html").string()}});
  outputs.push_back({"quoted.html", {quoted, "--print", Out("quoted.html").string()}});
  for (const Output& o : outputs) {
    Process run = Open(o.args, o.file + ".err");
    ASSERT_TRUE(ExitedWith(run, 0)) << o.file << ": " << run.stderrText;
    // Soft hyphens inside a word would hide it from a plain search, so they go before the text is
    // examined.
    std::string text = WithoutSoftHyphens(ReadText(Out(o.file)));
    SCOPED_TRACE(o.file);
    // The page's address, quoted as an attribute value, is text and may say what it likes.
    const std::string address = server.Url("/p.html?q=&quot;><svg/onload=fetch('/ran?base')>");
    // Must come before the searches: the address contains "onload=" and "fetch(", which are
    // harmless inside a quoted value but would be reported as left-over script. Only the exact
    // escaped form is erased, so an unescaped one is still caught.
    for (std::size_t at; (at = text.find(address)) != std::string::npos;) text.erase(at, address.size());
    // The article must be there first, since an empty file would pass each of the checks for
    // absence that follow.
    EXPECT_NE(text.find("Another paragraph of text"), std::string::npos);
    for (const char* gone :
         {"<script", "javascript", "JaVaScRiPt", "srcdoc", "refresh", "onload=", "onerror", "onbegin",
          "onanimationstart", "onpointerover", "onfocus", "OnClick", "onclick", "onsubmit", "data:text/html", "<set"})
      EXPECT_EQ(text.find(gone), std::string::npos) << gone;
    EXPECT_EQ(text.find("fetch("), std::string::npos);
  }
  // The quote from the address has to appear as &quot;, which keeps the whole address inside the
  // href value. This reads the file afresh, because the address was erased from the text above.
  EXPECT_NE(ReadText(Out("quoted.html")).find("<base href=\"" + server.Url("/p.html?q=&quot;><svg/onload=")),
            std::string::npos);
  for (const char* pdf : {"file-grab.pdf", "site-grab.pdf"}) {
    const std::string text = PdfText(Out(pdf));
    EXPECT_NE(text.find("Another paragraph"), std::string::npos) << pdf;
    // The head script would write these words into the document, so finding them in the PDF would
    // mean that it ran while the page was being printed.
    EXPECT_EQ(text.find("HEAD SCRIPT RAN"), std::string::npos) << pdf;
    EXPECT_EQ(text.find("fetch("), std::string::npos) << pdf;
  }

  const std::string chromium = vl::ie::FindChromium();
  // The skip comes this late on purpose: the checks on the text of the copies have already been
  // made and count without a browser.
  if (chromium.empty()) GTEST_SKIP() << "Chromium is not installed: the copies were read, not shown";
  // Filters everything the server has noted so far; the list grows through the test and is not
  // reset, so later counts include earlier ones.
  auto ran = [&] {
    std::vector<std::string> targets;
    for (const auto& r : server.Requests())
      if (r.target.starts_with("/ran")) targets.push_back(r.target);
    return targets;
  };
  // Vellora's own runs must not have set off a script either. The message is built only on
  // failure, so front() is not called on an empty list.
  ASSERT_TRUE(ran().empty()) << ran().front();
  int n = 0;
  for (const Output& o : outputs) {
    // Copies of the file keep their relative URLs on the file's address; the server stands in for it.
    std::string text = ReadText(Out(o.file));
    // Loading stays realistic this way: a leftover relative script address would resolve against
    // the live server and be noted, where a file address would fail without a trace. The loop ends
    // because the http address put in does not contain the file address.
    const std::string from = "file://" + local;
    for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), remote);
    const fs::path shown = Out("shown-" + o.file);
    std::ofstream(shown) << text;
    // Each copy gets a profile numbered by n. A browser that failed to run is an error here, since
    // it would make no requests and look like success.
    EXPECT_TRUE(ShownByChromium(chromium, shown, Out("profile-" + std::to_string(n++)))) << o.file;
  }
  const std::vector<std::string> fromCopies = ran();
  EXPECT_TRUE(fromCopies.empty()) << fromCopies.size() << " request(s), the first " << fromCopies.front();
  // Control: the page itself, shown the same way, calls the server; silence above means something.
  std::string original = page;
  // The base element goes in front of the title, and so before the head script, because the page
  // is opened from disk and "/ran" must already point to the server when the first script runs.
  original.insert(original.find("<title>"), "<base href=\"" + remote + "\">");
  std::ofstream(Out("original.html")) << original;
  ASSERT_TRUE(ShownByChromium(chromium, Out("original.html"), Out("profile-original")));
  // The list still holds whatever the copies caused, so the control asks for more than that number
  // and not merely for more than none.
  EXPECT_GT(ran().size(), fromCopies.size()) << "the page's own scripts did not reach the server";
}

// Pages in other charsets print and save readably: the copy is UTF-8 and says so.
TEST_F(PrintTest, PagesInOtherCharsetsPrintAndSaveReadably) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdftotext) are not installed";
  struct Case {
    const char* name;
    std::string head;
    // The literals are split after \xdf because a hex escape takes as many hex digits as follow:
    // the "e" of the next word would otherwise become part of the escape.
    std::string bytes;  // the article's words in the page's charset
    std::string utf8;   // the same words in UTF-8
  } cases[] = {
      {"windows-1251", "<meta charset=windows-1251>", "\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0",
       "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, \xd0\xbc\xd0\xb8\xd1\x80"},
      {"latin-1", "<meta http-equiv=Content-Type content='text/html; charset=iso-8859-1'>",
       "Gr\xf6\xdf"
       "e caf\xe9",
       "Gr\xc3\xb6\xc3\x9f"
       "e caf\xc3\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string paragraphs;
    for (int i = 0; i < 12; ++i)  // enough text for Auto Select to call it an article
      paragraphs += "<p>" + c.bytes +
                    ": a paragraph of the article about the harbour, the library, the storm and the volunteers, "
                    "with commas, names, places and dates, long enough to read like the real thing.</p>";
    const fs::path page = Out(std::string(c.name) + ".html");
    // Written in binary mode so that the bytes land in the file unchanged; the head's charset
    // declaration is what tells how to read them.
    std::ofstream(page, std::ios::binary)
        << "<html><head>" << c.head << "<title>" << c.bytes << "</title></head><body><article>" << paragraphs
        << "</article></body></html>";
    const fs::path saved = Out(std::string(c.name) + "-saved.html"), pdf = Out(std::string(c.name) + ".pdf");
    Process run = Open({page.string(), "--do", "select-grab", "--save", saved.string(), "--print", pdf.string()},
                       std::string(c.name) + ".err");
    ASSERT_TRUE(ExitedWith(run, 0)) << run.stderrText;
    EXPECT_NE(PdfText(pdf).find(c.utf8), std::string::npos) << PdfText(pdf);
    // The title goes through the same conversion as the text but reaches the PDF as a document
    // property, so it is checked by itself.
    EXPECT_EQ(PdfInfo(pdf, "Title"), c.utf8);
    const std::string copy = ReadText(saved);
    EXPECT_NE(copy.find(c.utf8), std::string::npos);
    // The copy must declare UTF-8 and must not keep the page's old declaration, since two that
    // disagree could have the copy read in the wrong charset. Of the last two checks, one matches
    // the first case and the other the second.
    EXPECT_NE(copy.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_EQ(copy.find("charset=windows"), std::string::npos);
    EXPECT_EQ(copy.find("charset=iso"), std::string::npos);
    // Opened again, the copy reads as it was written.
    const fs::path again = Out(std::string(c.name) + "-again.pdf");
    Process reopened = Open({saved.string(), "--print", again.string()}, std::string(c.name) + "-again.err");
    ASSERT_TRUE(ExitedWith(reopened, 0)) << reopened.stderrText;
    EXPECT_NE(PdfText(again).find(c.utf8), std::string::npos) << PdfText(again);
  }
}

// Without a screen, Auto Select's outline is not drawn (it would cost more than a second a run).
TEST_F(PrintTest, WithoutAScreenTheZoomEffectIsNotDrawn) {
  const fs::path gmw = fs::path(VL_CORPUS_DIR) / "articles" / "gmw" / "source.html";
  if (!fs::exists(gmw)) GTEST_SKIP() << "the corpus is not beside the checkout: " << gmw;
  for (const char* output : {"--save", "--print"}) {
    // The third character tells the options apart: "--save" has an s there and writes HTML,
    // "--print" writes a PDF.
    const fs::path out = Out(std::string("gmw") + (output[2] == 's' ? ".html" : ".pdf"));
    Process run = Open({gmw.string(), output, out.string()}, "gmw.err");
    ASSERT_TRUE(ExitedWith(run, 0)) << run.stderrText;
    EXPECT_NE(run.stderrText.find("item(s)"), std::string::npos) << run.stderrText;  // Auto Select chose
    // The line above would also be satisfied by "selected 0 item(s)". With nothing selected there
    // would be no outline to draw, and the check below would prove nothing.
    EXPECT_EQ(run.stderrText.find("selected 0 item(s)"), std::string::npos) << run.stderrText;
    EXPECT_EQ(run.stderrText.find("outline(s) on the screen"), std::string::npos) << run.stderrText;
  }
  // Control: with a screen the same run draws the outline, so its absence above is no accident.
  ::setenv("VELLORA_SCREEN", "1", 1);
  Process shown = Open({gmw.string(), "--save", Out("gmw-shown.html").string()}, "gmw-shown.err");
  ::unsetenv("VELLORA_SCREEN");
  ASSERT_TRUE(ExitedWith(shown, 0)) << shown.stderrText;
  EXPECT_NE(shown.stderrText.find("outline(s) on the screen"), std::string::npos) << shown.stderrText;
  // The message alone is not enough, as it could report zero outlines; the control needs at least
  // one drawn.
  EXPECT_EQ(shown.stderrText.find("drew 0 outline(s)"), std::string::npos) << shown.stderrText;
}

// The page has a title but only an empty div, so there is nothing to select or keep. The same is
// asked of both outputs, because each writes its file in its own way.
TEST_F(PrintTest, AnEmptyResultIsSaidAndFailsUnlessAllowed) {
  std::ofstream(Out("empty.html")) << "<html><head><title>Nothing</title></head><body><div></div></body></html>";
  for (const char* output : {"--print", "--save"}) {
    const fs::path out = Out(std::string("empty-out") + (output[2] == 'p' ? ".pdf" : ".html"));
    Process run = Open({Out("empty.html").string(), "--do", "select-grab", output, out.string()}, "empty.err");
    EXPECT_TRUE(ExitedWith(run, 3)) << run.stderrText;
    EXPECT_NE(run.stderrText.find("the page has no content (Auto Select found nothing and Grab kept nothing)"),
              std::string::npos)
        << run.stderrText;
    // No file may be left by the refused run. This has to be checked before the run with
    // --allow-empty, which writes to the same path.
    EXPECT_FALSE(fs::exists(out));
    Process allowed =
        Open({Out("empty.html").string(), "--do", "select-grab", output, out.string(), "--allow-empty"}, "allowed.err");
    EXPECT_TRUE(ExitedWith(allowed, 0)) << allowed.stderrText;
    EXPECT_TRUE(fs::exists(out));
  }
  // Scripts depend on the exit status, so the help text must name status 3 and the option that
  // turns it off.
  const std::string help = Capture(vltest::VelloraProgram() + " open --help");
  EXPECT_NE(help.find("3 the page has no content"), std::string::npos) << help;
  EXPECT_NE(help.find("--allow-empty"), std::string::npos);
}

TEST_F(PrintTest, ThePaperMarginIsWhatThePageStyleSays) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdftoppm) are not installed";
  // With the body margin at 0 the black block starts exactly at the page margin, so the first ink
  // measures that margin. 2000px is about 529 mm, more than an A4 page is high, so the block
  // covers the heights that LeftInkMm samples.
  const std::string block = "<div style='background:#000;height:2000px'>words</div>";
  std::ofstream(Out("plain.html")) << "<html><body style='margin:0'>" << block << "</body></html>";
  std::ofstream(Out("wide.html")) << "<html><head><style>@page { margin: 30mm }</style></head>"
                                     "<body style='margin:0'>"
                                  << block << "</body></html>";
  // Without an @page rule the margin is 10 mm; a rule in the page replaces it with 30 mm.
  for (auto [page, mm] : {std::pair{"plain", 10.0}, std::pair{"wide", 30.0}}) {
    const fs::path pdf = Out(std::string(page) + ".pdf");
    Process run = Open({Out(std::string(page) + ".html").string(), "--paper", "a4", "--print", pdf.string()},
                       std::string(page) + ".err");
    ASSERT_TRUE(ExitedWith(run, 0)) << run.stderrText;
    // The tolerance is about one and a half pixels at 24 dpi. 10 mm falls inside column 9, which
    // measures as 9.5 mm, or 10.6 mm if that half-covered column comes out too light.
    EXPECT_NEAR(LeftInkMm(pdf), mm, 1.6) << page;
  }
}

TEST_F(PrintTest, LinksStayClickableOnPaper) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdfinfo) are not installed";
  std::ofstream(Out("links.html"))
      << "<html><head><title>L</title></head><body><p>Read <a href=\"https://example.org/"
         "a?x='1'\">the first link</a>, then <a href=\"#here\">a jump</a>.</p></body></html>";
  Process run = Open({Out("links.html").string(), "--print", Out("links.pdf").string()}, "links.err");
  ASSERT_TRUE(ExitedWith(run, 0)) << run.stderrText;
  // pdfinfo -url lists the addresses of the link annotations, so an address merely printed as text
  // would not be found here.
  const std::string urls = Capture("pdfinfo -url '" + Out("links.pdf").string() + "'");
  // A browser writes the quotes percent-encoded; the light engine as they are.
  EXPECT_TRUE(urls.find("https://example.org/a?x='1'") != std::string::npos ||
              urls.find("https://example.org/a?x=%271%27") != std::string::npos)
      << urls;
  // A jump within the page has no address of its own to open from paper, so it must not turn up
  // among the links.
  EXPECT_EQ(urls.find("#here"), std::string::npos) << urls;
}

}  // namespace
