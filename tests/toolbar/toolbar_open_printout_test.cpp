// What the printed copy carries beyond the page: link addresses (after each link or as notes), the
// title, address, date and page numbers in the margins, and print typography; read from the printed
// markup and from the PDF's text as a reader finds them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// Both tools must be present under /usr/bin, because the PDF checks use pdftotext for words and
// pdfinfo for page count and size. Without them a test skips instead of failing.
bool HavePoppler() { return ::access("/usr/bin/pdftotext", X_OK) == 0 && ::access("/usr/bin/pdfinfo", X_OK) == 0; }
// Soft hyphens come out first, because the printed copy may carry them inside words and a plain
// search for "Paragraph 7" would then miss. The hyphenation test at the end reads the raw file
// instead, since there they are the subject.
std::string PrintedText(const fs::path& printed) { return WithoutSoftHyphens(ReadText(printed)); }
// Skips the six characters of "Pages:" and lets atoi pass over the padding that follows. Output
// without that line gives 0, so a caller's check for at least two pages also catches a PDF that
// could not be read.
int PdfPages(const fs::path& pdf) {
  const std::string info = Capture("pdfinfo '" + pdf.string() + "'");
  const auto at = info.find("Pages:");
  return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

// Counts matches that do not overlap, stepping on by the length of what after each one. That makes
// a non-empty what a precondition: with an empty one the search would find the same place again
// and never end.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Numbers start at 0, so Paragraphs(8) ends with "Paragraph 7", which the notes test uses as the
// end of the text. The tests that ask for 30 rely on the length to fill at least two pages.
std::string Paragraphs(int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += "<p>Paragraph " + std::to_string(i) +
           " of the article about the harbour, the library, the storm and the volunteers, with commas, names, "
           "places and dates, long enough to read like the real thing on paper.</p>";
  return out;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own state folder, its
// own work folder below it and a fresh user install. Settings written with "reg set" therefore
// stay in place for the later runs of the same test.
class PrintoutTest : public ::testing::Test {
 protected:
  // The work folder has to exist before the first run, because the error file of that run is named
  // inside it. A failed ASSERT here also keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(fs::exists(vltest::VelloraProgram())) << "build the vellora program first";
    work_ = fs::path(state_.path()) / "work";
    fs::create_directories(work_);
    ASSERT_TRUE(ExitedWith(RunVellora({"install", "--user"}, Out("install.err")), 0));
  }
  // Only joins the name to the work folder; nothing is created, so the caller or the program has
  // to write the file.
  fs::path Out(const std::string& name) const { return work_ / name; }
  // Callers give the page and the flags only; the "open" subcommand is put in front here. The
  // arguments are taken by value so that this leaves the caller's list alone. The second parameter
  // is a bare file name, placed in the work folder.
  Process Open(std::vector<std::string> args, const std::string& err) {
    args.insert(args.begin(), "open");
    return RunVellora(args, Out(err));
  }
  // Three links whose address is worth printing, then three that must stay bare: a jump within the
  // page, a script, and a link whose text already is its address. The numbering in the notes must
  // therefore stop at [3]. The stream is a temporary, so the file is flushed and closed before the
  // path is returned.
  fs::path LinksPage() {
    const fs::path page = Out("links.html");
    std::ofstream(page) << "<html lang=en><head><title>Three links</title></head><body><article>"
                        << "<p>See <a href='http://one.example/a'>the first source</a>, "
                        << "<a href='https://two.example/b?x=1'>the second</a> and "
                        << "<a href='mailto:desk@three.example'>write to the desk</a>.</p>"
                        << "<p><a href='#top'>back to top</a> <a href='javascript:void(0)'>run</a> "
                        << "<a href='http://four.example/'>http://four.example/</a></p>" << Paragraphs(8)
                        << "</article></body></html>";
    return page;
  }

  // The work folder lies inside this one, so work_ is only good for as long as state_ lives.
  vltest::TempStateFolder state_;
  fs::path work_;
};

TEST_F(PrintoutTest, LinkAddressesArePrintedInlineOrAsNotes) {
  const fs::path page = LinksPage();
  const fs::path inlineHtml = Out("inline.html"), notesHtml = Out("notes.html"), offHtml = Out("off.html");
  ASSERT_TRUE(
      ExitedWith(Open({page.string(), "--link-addresses", "inline", "--print", inlineHtml.string()}, "i.err"), 0));
  ASSERT_TRUE(
      ExitedWith(Open({page.string(), "--link-addresses", "notes", "--print", notesHtml.string()}, "n.err"), 0));
  // No --link-addresses flag here: this run shows the default, which must print neither inline
  // addresses nor note marks.
  ASSERT_TRUE(ExitedWith(Open({page.string(), "--print", offHtml.string()}, "o.err"), 0));

  const std::string in = PrintedText(inlineHtml);
  // The space and the parentheses belong to the search. The bare address could also match an href
  // in the markup, which says nothing about what the reader sees.
  for (const char* url : {" (http://one.example/a)", " (https://two.example/b?x=1)", " (mailto:desk@three.example)"})
    EXPECT_EQ(Count(in, url), 1u) << url << "\n" << in;
  EXPECT_EQ(in.find("(#top)"), std::string::npos);
  EXPECT_EQ(in.find("(javascript:"), std::string::npos);
  EXPECT_EQ(in.find("(http://four.example/)"), std::string::npos) << "a link whose text is its address";

  const std::string notes = PrintedText(notesHtml);
  // Counted over the whole file, so each mark may stand beside its link but must not be repeated
  // as literal text in the list at the end.
  for (const char* mark : {"[1]", "[2]", "[3]"}) EXPECT_EQ(Count(notes, mark), 1u) << mark;
  EXPECT_EQ(Count(notes, "[4]"), 0u);
  // The angle brackets make this match an element whose whole text is "Links", not the word
  // somewhere in a sentence. The address searches below start from here, because the links in the
  // article hold the same addresses earlier in the file.
  const auto list = notes.find(">Links<");
  ASSERT_NE(list, std::string::npos) << notes;
  // The notes list the addresses in the order of their numbers, after the text.
  const auto one = notes.find("http://one.example/a", list), two = notes.find("https://two.example/b?x=1", list),
             three = notes.find("mailto:desk@three.example", list);
  // Checking the last one is enough. npos is the largest value of its type, so if one or two were
  // missing, the "less than" comparisons that follow would fail.
  ASSERT_NE(three, std::string::npos);
  EXPECT_LT(one, two);
  EXPECT_LT(two, three);
  // "Paragraph 7" is the last paragraph of the page, so the list has to follow the whole article.
  EXPECT_GT(list, notes.find("Paragraph 7"));

  const std::string off = PrintedText(offHtml);
  EXPECT_EQ(off.find(" (http://one.example/a)"), std::string::npos);
  EXPECT_EQ(off.find("[1]"), std::string::npos);
}

TEST_F(PrintoutTest, ThePdfShowsTheAddresses) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdftotext) are not installed";
  const fs::path page = LinksPage(), pdf = Out("inline.pdf");
  // The same --print flag takes a .pdf name here and an .html name in the markup tests; the checks
  // read the result to match.
  Process run = Open({page.string(), "--link-addresses", "inline", "--print", pdf.string()}, "pdf.err");
  ASSERT_TRUE(ExitedWith(run, 0)) << run.stderrText;
  const std::string text = PdfText(pdf);
  // Unlike the markup test, the search leaves out the space before the parenthesis, since laid-out
  // text can break the line at that point.
  for (const char* url : {"(http://one.example/a)", "(https://two.example/b?x=1)", "(mailto:desk@three.example)"})
    EXPECT_NE(text.find(url), std::string::npos) << url << "\n" << text;
  const fs::path notesPdf = Out("notes.pdf");
  ASSERT_TRUE(
      ExitedWith(Open({page.string(), "--link-addresses", "notes", "--print", notesPdf.string()}, "np.err"), 0));
  const std::string notes = PdfText(notesPdf);
  EXPECT_NE(notes.find("Links"), std::string::npos) << notes;
  EXPECT_NE(notes.find("https://two.example/b?x=1"), std::string::npos) << notes;
}

TEST_F(PrintoutTest, TheSettingChoosesWhenNoFlagDoes) {
  // The value 2 has to give the same list that "--link-addresses notes" gives, as the check on the
  // first run shows.
  ASSERT_TRUE(
      ExitedWith(RunVellora({"reg", "set", "HKCU\\Software\\Wendro\\Vellora\\Print", "LinkAddresses", "REG_DWORD", "2"},
                            Out("reg.err")),
                 0));
  const fs::path page = LinksPage(), html = Out("set.html"), flag = Out("flag.html");
  ASSERT_TRUE(ExitedWith(Open({page.string(), "--print", html.string()}, "s.err"), 0));
  EXPECT_NE(ReadText(html).find(">Links<"), std::string::npos);
  // The flag wins over the setting.
  ASSERT_TRUE(ExitedWith(Open({page.string(), "--link-addresses", "off", "--print", flag.string()}, "f.err"), 0));
  EXPECT_EQ(ReadText(flag).find(">Links<"), std::string::npos);
}

TEST_F(PrintoutTest, HeaderAndFooterNumberThePages) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdftotext) are not installed";
  const fs::path page = Out("long.html"), pdf = Out("long.pdf"), plain = Out("plain.pdf");
  std::ofstream(page) << "<html><head><title>Harbour report</title></head><body><article>" << Paragraphs(30)
                      << "</article></body></html>";
  Process run = Open({page.string(), "--header-footer", "--paper", "a4", "--print", pdf.string()}, "hf.err");
  ASSERT_TRUE(ExitedWith(run, 0)) << run.stderrText;
  const int pages = PdfPages(pdf);
  // Fatal, because the checks for "Page 2" and for a title on each page mean little on a single
  // sheet.
  ASSERT_GE(pages, 2);
  const std::string text = PdfText(pdf);
  // The total comes from pdfinfo, not from a fixed number, so the test does not depend on fonts.
  // With three pages the searches are "Page 1 of 3", "Page 2 of 3" and "Page 3 of 3".
  const std::string of = " of " + std::to_string(pages);
  EXPECT_NE(text.find("Page 1" + of), std::string::npos) << text;
  EXPECT_NE(text.find("Page 2" + of), std::string::npos) << text;
  EXPECT_NE(text.find("Page " + std::to_string(pages) + of), std::string::npos);
  // An exact count works because the article itself never says "Harbour report"; its paragraphs
  // only mention "the harbour" in lower case.
  EXPECT_EQ(Count(text, "Harbour report"), static_cast<std::size_t>(pages)) << "the title heads each page";
  EXPECT_NE(text.find("long.html"), std::string::npos) << "the address is in the footer";

  ASSERT_TRUE(ExitedWith(Open({page.string(), "--print", plain.string()}, "plain.err"), 0));
  // Searched without a total, so that a footer with any page count would be noticed.
  EXPECT_EQ(PdfText(plain).find("Page 1 of"), std::string::npos);
  // The Options' setting does what the flag does.
  ASSERT_TRUE(
      ExitedWith(RunVellora({"reg", "set", "HKCU\\Software\\Wendro\\Vellora\\Print", "HeaderFooter", "REG_DWORD", "1"},
                            Out("reg.err")),
                 0));
  ASSERT_TRUE(ExitedWith(Open({page.string(), "--print", plain.string()}, "set.err"), 0));
  // The total still comes from the first run, which asked for A4. This run names no paper, so the
  // default has to lay the article out on the same number of pages.
  EXPECT_NE(PdfText(plain).find("Page 1" + of), std::string::npos);
}

// The toolbar's Print button prints to the state folder; the file the run reported writing.
fs::path WrittenPdf(const std::string& said) {
  const std::string mark = "vellora: wrote ";
  // A run may report several written files, so the loop goes on past those that are not PDFs and
  // returns the first that is.
  for (auto at = said.find(mark); at != std::string::npos; at = said.find(mark, at + 1)) {
    const auto end = said.find('\n', at);
    // The path runs from the end of the mark to the end of the line, or to the end of the text if
    // no newline follows. For "vellora: wrote /tmp/a.pdf" and a newline, the mark is 15 characters
    // and the newline is at 25, which leaves the 10 characters of "/tmp/a.pdf".
    const std::string file = said.substr(at + mark.size(), end == std::string::npos ? end : end - at - mark.size());
    if (file.size() > 4 && file.compare(file.size() - 4, 4, ".pdf") == 0) return file;
  }
  // An empty path means no PDF was reported; the caller asserts on that before reading the file.
  return {};
}

TEST_F(PrintoutTest, TheToolbarsPrintHonoursTheHeaderAndFooterSetting) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdftotext) are not installed";
  const fs::path page = Out("long.html");
  std::ofstream(page) << "<html><head><title>Harbour report</title></head><body><article>" << Paragraphs(30)
                      << "</article></body></html>";
  // Both passes share one state folder, so the value is written out each time, 0 as well as 1, and
  // the second pass has to override the first.
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "setting on" : "setting off");
    ASSERT_TRUE(ExitedWith(RunVellora({"reg", "set", "HKCU\\Software\\Wendro\\Vellora\\Print", "HeaderFooter",
                                       "REG_DWORD", on ? "1" : "0"},
                                      Out("reg.err")),
                           0));
    // The action takes no output path, unlike --print, so the file has to be found from what the
    // run says on stderr.
    Process run = Open({page.string(), "--do", "print"}, "toolbar-print.err");
    ASSERT_TRUE(ExitedWith(run, 0)) << run.stderrText;
    const fs::path pdf = WrittenPdf(run.stderrText);
    ASSERT_FALSE(pdf.empty()) << run.stderrText;
    const int pages = PdfPages(pdf);
    ASSERT_GE(pages, 2);
    const std::string text = PdfText(pdf);
    // Holds in both passes and shows that the PDF really is this article, so a missing page number
    // cannot be explained by an empty print.
    EXPECT_NE(text.find("Paragraph 0 of the article"), std::string::npos);
    // One comparison serves both passes: the page number must be there exactly when the setting is
    // on.
    EXPECT_EQ(text.find("Page 1 of " + std::to_string(pages)) != std::string::npos, on) << text;
  }
}

// The left edge of the first word on the first page, in points.
double FirstWordLeft(const fs::path& pdf) {
  // The -bbox output gives each word as an element with its coordinates, and -f 1 -l 1 limits it
  // to the first page. The searched text is 12 characters long, so atof starts at the number and
  // stops at the closing quote. No word at all gives -1.
  const std::string boxes = Capture("pdftotext -bbox -f 1 -l 1 '" + pdf.string() + "' -");
  const auto at = boxes.find("<word xMin=\"");
  return at == std::string::npos ? -1 : std::atof(boxes.c_str() + at + 12);
}

TEST_F(PrintoutTest, TheMarginFlagMovesTheText) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdftotext) are not installed";
  const fs::path page = LinksPage(), narrow = Out("narrow.pdf"), wide = Out("wide.pdf");
  ASSERT_TRUE(ExitedWith(Open({page.string(), "--margin", "5", "--print", narrow.string()}, "m5.err"), 0));
  ASSERT_TRUE(ExitedWith(Open({page.string(), "--margin", "30", "--print", wide.string()}, "m30.err"), 0));
  const double left5 = FirstWordLeft(narrow), left30 = FirstWordLeft(wide);
  // Only the narrow print needs this guard. If the wide one had no words, its -1 would make the
  // difference negative, far from the 70.9 points expected below.
  ASSERT_GE(left5, 0);
  // 25 mm more margin is about 71 points further right.
  EXPECT_NEAR(left30 - left5, 25 * 72 / 25.4, 4) << left5 << " " << left30;
  // A margin of 80 has to be refused with exit status 2, not cut down to some permitted value.
  EXPECT_TRUE(ExitedWith(Open({page.string(), "--margin", "80", "--print", wide.string()}, "bad.err"), 2));
}

// Cuts the size out of pdfinfo's line: from "Page size:      612 x 792 pts (letter)" it returns
// "612 x 792". The padding is skipped by searching for the first character that is not a space.
// Without such a line the result is empty.
std::string PdfPageSize(const fs::path& pdf) {
  const std::string info = Capture("pdfinfo '" + pdf.string() + "'");
  const auto at = info.find("Page size:");
  if (at == std::string::npos) return {};
  const auto begin = info.find_first_not_of(' ', at + 10);
  return info.substr(begin, info.find(" pts", begin) - begin);
}

TEST_F(PrintoutTest, TheOptionsPaperAndMarginAreTheDefaultsOfEveryPrint) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdftotext) are not installed";
  const fs::path page = LinksPage(), chosen = Out("chosen.pdf"), flags = Out("flags.pdf"), narrow = Out("narrow.pdf");
  const std::string key = "HKCU\\Software\\Wendro\\Vellora\\Print";
  // Printed before any setting is written, with both flags given, so it can serve as the baseline
  // for the settings and for the flags that override them.
  ASSERT_TRUE(
      ExitedWith(Open({page.string(), "--margin", "5", "--paper", "a4", "--print", narrow.string()}, "n.err"), 0));
  ASSERT_TRUE(ExitedWith(RunVellora({"reg", "set", key, "Paper", "REG_SZ", "Letter"}, Out("reg1.err")), 0));
  ASSERT_TRUE(ExitedWith(RunVellora({"reg", "set", key, "Margin", "REG_DWORD", "30"}, Out("reg2.err")), 0));
  ASSERT_TRUE(ExitedWith(Open({page.string(), "--print", chosen.string()}, "c.err"), 0));
  // Letter is 8.5 by 11 inches, and at 72 points to the inch that is 612 by 792.
  EXPECT_EQ(PdfPageSize(chosen), "612 x 792");
  // The two prints differ in paper as well, but the position is measured from the left edge of the
  // sheet, so only the 25 mm between the margins shows.
  EXPECT_NEAR(FirstWordLeft(chosen) - FirstWordLeft(narrow), 25 * 72 / 25.4, 4);
  // The flags win over the settings.
  ASSERT_TRUE(
      ExitedWith(Open({page.string(), "--margin", "5", "--paper", "a4", "--print", flags.string()}, "f.err"), 0));
  EXPECT_EQ(PdfPageSize(flags), PdfPageSize(narrow));
  EXPECT_NEAR(FirstWordLeft(flags), FirstWordLeft(narrow), 1);
  // With 0 as the start, rfind can only match at the beginning, which makes this a prefix test. A4
  // is 210 mm wide, about 595.28 points, and the fraction is left open.
  EXPECT_NE(PdfPageSize(narrow).rfind("595", 0), std::string::npos) << PdfPageSize(narrow);
}

TEST_F(PrintoutTest, APageWithoutALanguageIsHyphenatedInTheOneItsTextIsWrittenIn) {
  const std::string german =
      "<p>Der Hafen war nach dem Sturm eine Woche lang geschlossen, und die Boote, die dort lagen, wurden auf den "
      "Fluss gebracht. Es ist das erste Mal, dass so etwas passiert, seit die Stadt die neue Mauer gebaut hat.</p>";
  // A guess is expected only where the page names no language and has enough text to judge by. A
  // language on the root stays even when the text is German, one on the body leaves the root
  // without any, and three words are too few.
  struct Case {
    const char* name;
    std::string html;
    const char* lang;  // of the printed copy's root element; "": none
  } cases[] = {
      {"german", "<html><head><title>Hafen</title></head><body>" + german + "</body></html>", "de"},
      {"said", "<html lang=fr><head><title>Port</title></head><body>" + german + "</body></html>", "fr"},
      {"body-said", "<html><head><title>Port</title></head><body lang=nl>" + german + "</body></html>", ""},
      {"short", "<html><head><title>Kurz</title></head><body><p>Der Hafen.</p></body></html>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path page = Out(std::string(c.name) + ".html"), printed = Out(std::string(c.name) + "-printed.html"),
                   saved = Out(std::string(c.name) + "-saved.html");
    std::ofstream(page) << c.html;
    // One run prints and saves, so the saved page is the very one the printed copy was made from.
    ASSERT_TRUE(ExitedWith(Open({page.string(), "--print", printed.string(), "--save", saved.string()}, "l.err"), 0));
    const std::string out = ReadText(printed);
    // Takes everything up to the first '>' as the root tag, so the printed file has to begin with
    // that tag.
    const std::string root = out.substr(0, out.find('>') + 1);
    const auto at = root.find(" lang=\"");
    // The search text is seven characters including its leading space, which keeps attributes such
    // as hreflang from matching. The value runs from there to the next quote; no attribute counts
    // as "".
    EXPECT_EQ(at == std::string::npos ? "" : root.substr(at + 7, root.find('"', at + 7) - at - 7), c.lang) << root;
    const std::string live = ReadText(saved);
    EXPECT_EQ(live.find("lang=\"de\""), std::string::npos) << "the live page keeps no guess";
  }
}

TEST_F(PrintoutTest, ThePrintedCopyCarriesPrintTypography) {
  const fs::path page = LinksPage();
  // The rules must be there under either style, so they cannot depend on what one style's own
  // sheet contains.
  for (const char* style : {"Novel", "Ink Saver"}) {
    SCOPED_TRACE(style);
    ASSERT_TRUE(
        ExitedWith(RunVellora({"reg", "set", "HKCU\\Software\\Wendro\\Vellora\\PageStyle", "Grab", "REG_SZ", style},
                              Out("reg.err")),
                   0));
    const fs::path html = Out(std::string(style) + ".html"), saved = Out(std::string(style) + "-saved.html");
    ASSERT_TRUE(ExitedWith(
        Open({page.string(), "--do", "select-grab", "--save", saved.string(), "--print", html.string()}, "t.err"), 0));
    const std::string printed = ReadText(html);
    // Matched as literal text, so spacing and order in the printed style sheet matter. The
    // patterns with an opening brace have no closing one, which leaves room for further
    // declarations in the same rule.
    for (const char* rule : {"hyphens: auto", "orphans: 3", "widows: 3", "h1, h2, h3, h4, h5, h6 { break-after: avoid",
                             "img, table, figure, pre { break-inside: avoid", "figcaption { break-before: avoid"})
      EXPECT_NE(printed.find(rule), std::string::npos) << rule;
    EXPECT_EQ(ReadText(saved).find("vellora_print_sheet"), std::string::npos) << "the live page has no print sheet";
  }
}

TEST_F(PrintoutTest, LongWordsAreHyphenatedByTheirLanguageOnPaperOnly) {
  if (::access("/usr/share/hyphen/hyph_de_DE.dic", R_OK) != 0) GTEST_SKIP() << "hyphen-de is not installed";
  // U+00AD, the soft hyphen, as its two UTF-8 bytes.
  const std::string shy = "\xC2\xAD";
  // Mixes what should be broken with what should not: German prose, then preformatted text, code
  // and a web address that must stay whole. The last two paragraphs name their own language, so
  // the English one is broken although the page is German, while the Finnish one stays as written.
  const std::string german =
      "<p>Die Silbentrennung der Zeitungsredaktion wurde nach der Veranstaltung besprochen, und die "
      "Mitarbeiterinnen haben die Rechtschreibung kontrolliert.</p>"
      "<pre>Silbentrennung</pre><p>Siehe <code>Zeitungsredaktion</code> unter www.silbentrennung.example.</p>"
      "<p lang=en>The international organization</p><p lang=fi>Tavoitteena kirjoittaa</p>";
  struct Case {
    const char* name;
    std::string html;
    // The literals are split after each \xAD because a hex escape takes in every hex digit that
    // follows, and the "be" of "ben" would be read as part of it. The trailing "der" ties the
    // first match to the prose, since the same word in the pre element is followed by a tag.
    std::vector<const char*> broken;  // as the printed copy shows them
    std::vector<const char*> whole;   // left as written
  } cases[] = {
      {"guessed",
       "<html><head><title>Hafen</title></head><body>" + german + "</body></html>",
       {"Sil\xC2\xAD"
        "ben\xC2\xAD"
        "tren\xC2\xAD"
        "nung der",
        "Recht\xC2\xAD"
        "schrei\xC2\xAD"
        "bung",
        "in\xC2\xAD"
        "ter\xC2\xAD"
        "na"},
       {"<pre>Silbentrennung</pre>", "<code>Zeitungsredaktion</code>", "www.silbentrennung.example",
        "Tavoitteena kirjoittaa"}},
      {"said",
       "<html lang=de-AT><head><title>Hafen</title></head><body>" + german + "</body></html>",
       {"Sil\xC2\xAD"
        "ben\xC2\xAD"
        "tren\xC2\xAD"
        "nung der"},
       {"<pre>Silbentrennung</pre>"}},
      {"no-dictionary",
       "<html lang=fi><head><title>Satama</title></head><body><p>Tavoitteena on kirjoittaa pitkiä sanoja "
       "tulostettavaksi.</p></body></html>",
       {},
       {"Tavoitteena on kirjoittaa pitkiä sanoja tulostettavaksi."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path page = Out(std::string(c.name) + ".html"), printed = Out(std::string(c.name) + "-printed.html"),
                   before = Out(std::string(c.name) + "-before.html"), after = Out(std::string(c.name) + "-after.html");
    std::ofstream(page) << c.html;
    // Saved without printing, as the reference that the page saved from the printing run is
    // compared with further down.
    ASSERT_TRUE(ExitedWith(Open({page.string(), "--save", before.string()}, "h.err"), 0));
    ASSERT_TRUE(ExitedWith(Open({page.string(), "--print", printed.string(), "--save", after.string()}, "h.err"), 0));
    // Not const, because the entity form is rewritten in place below. Each pass removes one entity
    // and adds none, so the loop ends.
    std::string out = ReadText(printed);
    // The word itself may be written as it stands or with the entity; both read the same.
    for (std::size_t at; (at = out.find("&shy;")) != std::string::npos;) out.replace(at, 5, shy);
    for (const char* text : c.broken) {
      const std::string want = text;
      EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
    }
    for (const char* text : c.whole) EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
    // An empty list marks the case with no dictionary for its language; there the whole printed
    // copy must be free of soft hyphens, not just the sentence checked above.
    if (c.broken.empty()) {
      EXPECT_EQ(out.find(shy), std::string::npos) << out;
    }
    // The live page, saved before and after printing, is the same to the byte and never keeps one.
    const std::string saved = ReadText(after);
    EXPECT_EQ(saved, ReadText(before));
    EXPECT_EQ(saved.find(shy), std::string::npos);
    EXPECT_EQ(saved.find("&shy;"), std::string::npos);
  }
}

}  // namespace
