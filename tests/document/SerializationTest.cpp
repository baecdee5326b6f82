// Page markup serialized through a detached document, newline normalization and element text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "Corpus.h"
#include "Pages.h"
#include "document/Cleaning.h"
#include "document/ElementUtils.h"
#include "document/Serialization.h"
#include "document/Urls.h"
#include "vl/text.h"

namespace {

const wchar_t kBase[] = L"http://site.test/dir/page.html";

// The rows vary mode and flags over two pages. In the first row the script and the hidden
// paragraph go, class=x is dropped, and the readable_content_item class turns into _clip_item="1",
// which is the mark that the clipped mode looks for. Without kCleanClassMarks the class stays an
// ordinary class, so the clipped mode finds no item and answers with the body.
TEST(SerializeMarkup, ModesFlagsAndTheClippedItems) {
  // Two marked items stand around an ordinary paragraph. Clipped output must therefore leave out
  // "text" and join the contents of the two items with an HR and a line break, without the div
  // elements that held them.
  const std::wstring page =
      L"<html><head><title>T</title><script>run()</script></head><body>"
      L"<div class=readable_content_item><img src=a.png></div><p style='display:none'>hidden</p>"
      L"<p class=x>text</p><div class=readable_content_item><a href=/b.html>B</a></div></body></html>";
  // No item is marked here, so both the clipped mode and the unknown mode 9 have to fall back to
  // the body's inner markup.
  const std::wstring unmarked = L"<body><p>only <b>this</b></p></body>";
  // The fields follow the argument order of SerializeMarkup after the base. The markup is held by
  // pointer so that the rows can share the two pages.
  struct Case {
    const std::wstring* markup;
    LONG urlFlags, tagFlags, cleanFlags;
    int mode;
    const wchar_t* expect;
  } cases[] = {
      {&page, kFixImages | kFixAnchors, kRemoveScript, kCleanHidden | kCleanClassMarks, kSerializeDocument,
       L"<html><head><title>T</title></head><body><div _clip_item=\"1\"><img src=\"http://site.test/dir/a.png\">"
       L"</div><p>text</p><div _clip_item=\"1\"><a href=\"http://site.test/b.html\">B</a></div></body></html>"},
      {&page, 0, 0, 0, kSerializeBody,
       L"<div class=\"readable_content_item\"><img src=\"a.png\"></div><p style=\"display:none\">hidden</p>"
       L"<p class=\"x\">text</p><div class=\"readable_content_item\"><a href=\"/b.html\">B</a></div>"},
      {&page, kFixImages, 0, kCleanHidden | kCleanClassMarks, kSerializeClipped,
       L"<img src=\"http://site.test/dir/a.png\"><HR></HR>\r\n<a href=\"/b.html\">B</a>"},
      {&page, 0, 0, 0, kSerializeClipped,  // nothing marked yet: the body
       L"<div class=\"readable_content_item\"><img src=\"a.png\"></div><p style=\"display:none\">hidden</p>"
       L"<p class=\"x\">text</p><div class=\"readable_content_item\"><a href=\"/b.html\">B</a></div>"},
      {&unmarked, 0, 0, 0, kSerializeClipped, L"<p>only <b>this</b></p>"},
      {&unmarked, 0, 0, 0, 9, L"<p>only <b>this</b></p>"},  // any other mode: the body
  };
  // EXPECT lets the remaining rows run after a mismatch, and the message gives the mode and the
  // three flag sets, since several rows share the same page.
  for (const Case& c : cases)
    EXPECT_EQ(SerializeMarkup(kBase, *c.markup, c.urlFlags, c.tagFlags, c.cleanFlags, c.mode), c.expect)
        << "mode " << c.mode << " flags " << c.urlFlags << "/" << c.tagFlags << "/" << c.cleanFlags;

  // Marks already in the markup count in any letter case.
  EXPECT_EQ(SerializeMarkup(kBase, L"<div _CLIP_ITEM=1>a</div><div _clip_item=0>b</div>", 0, 0, 0, kSerializeClipped),
            L"a");
}

// COM is initialised per thread, so the test environment's CoInitialize on the main thread does
// nothing for the worker. The failure has to come back as an empty string, not as an exception or
// the unprocessed markup.
TEST(SerializeMarkup, WithoutADetachedDocumentTheAnswerIsEmpty) {
  // Starts as something other than the expected answer, so an empty string at the end proves that
  // the worker assigned it.
  std::wstring out = L"unset";
  // A thread that never initialised COM cannot make the document.
  std::thread worker([&] { out = SerializeMarkup(kBase, L"<p>x</p>", 0, 0, 0, kSerializeBody); });
  // The worker writes to out by reference, so it must be finished before out is read.
  worker.join();
  EXPECT_EQ(out, L"");
}

// Carriage returns are dropped everywhere, and a line feed becomes a space only outside pre. So
// "a\r\nb" loses the \r and turns the \n into one space, while the same pair inside pre leaves a
// bare \n. The pre tags are matched in any letter case and with attributes: "<pre class=c>" is
// closed by "</pRe>", and the line feed after it is a space again. A lone "<" at the end of the
// text passes through unchanged.
TEST(NormalizeNewlines, LineFeedsOutsidePreBecomeSpaces) {
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"a\r\nb", L"a b"},
      {L"\r\r", L""},
      {L"<PRE>x\ny</PRE>\nz", L"<PRE>x\ny</PRE> z"},
      {L"<p>1\n2</p><pre class=c>\n3\n</pRe>\n", L"<p>1 2</p><pre class=c>\n3\n</pRe> "},
      {L"<pre>a\r\nb", L"<pre>a\nb"},  // an open block keeps its line feeds
      {L"<", L"<"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeNewlines(c.in), c.out) << pages::Narrow(c.in);
}

// Own text is made of the paragraph's direct text nodes: "one " and " three" meet with two spaces
// because "two" belongs to the b element. Inner text includes it. The comment appears in the
// markup results but in neither text. A null element gives an empty string.
TEST(ElementText, MarkupTextAndOwnText) {
  auto doc = pages::Load("<body><p id=p>one <b>two</b> three<!--c--></p></body>");
  auto p = pages::ById(doc.get(), L"p");
  EXPECT_EQ(GetOwnText(p.get()), L"one  three");
  EXPECT_EQ(GetInnerText(p.get()), L"one two three");
  EXPECT_EQ(GetInnerHTML(p.get()), L"one <b>two</b> three<!--c-->");
  EXPECT_EQ(GetOuterHTML(p.get()), L"<p id=\"p\">one <b>two</b> three<!--c--></p>");
  EXPECT_EQ(GetOwnText(nullptr), L"");
  EXPECT_EQ(GetOuterHTML(nullptr), L"");
}

}  // namespace

namespace {

// Binary mode hands the page's bytes to the parser as they are on disk. A file that cannot be
// opened reads as an empty string.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Real pages as the output commands hand them over: nothing executable and no relative image left.
TEST(SerializeMarkup, RealPagesComeOutCleanAndAbsolute) {
  // Without a corpus the test is reported as skipped, not as passed.
  const std::vector<std::filesystem::path> sources = vltest::CorpusSources();
  if (sources.empty()) GTEST_SKIP() << vltest::NoCorpus();
  for (const auto& source : sources) {
    // The source is parsed once and written out again by Outer, so SerializeMarkup gets the
    // engine's own markup of the page and not the raw bytes.
    auto doc = pages::Load(ReadFile(source), kBase);
    std::wstring out = SerializeMarkup(kBase, pages::Outer(pages::Root(doc.get()).get()), kFixImages | kFixAnchors, 255,
                                       kCleanHidden | kCleanScripting | kCleanStyleLinks, kSerializeDocument);
    // An ASSERT, so one page that comes out empty ends the test for the remaining sources too.
    ASSERT_FALSE(out.empty()) << source;
    // The output is parsed again and its elements are counted. A search in the string would also
    // hit the word "script" in a page's ordinary text.
    auto parsed = pages::Load(vl::ToUtf8(out), kBase);
    ComPtr<IHTMLElementCollection> found;
    auto d3 = parsed.As<IHTMLDocument3>();
    for (const wchar_t* tag : {L"script", L"iframe", L"object", L"embed", L"form"}) {
      d3->getElementsByTagName(tag, found.put());
      // Starts at -1 so that a length which was never filled in cannot pass for zero elements.
      LONG n = -1;
      found->get_length(&n);
      EXPECT_EQ(n, 0) << source << " keeps " << pages::Narrow(tag);
    }
    d3->getElementsByTagName(L"img", found.put());
    for (const auto& img : dom::Elements(found.get())) {
      std::wstring src = GetProperty(img.get(), L"src", kPropertyAttribute);
      // A src that reads as "undefined", is empty or begins with about:blank has no address to
      // make absolute.
      if (src == L"undefined" || src.empty() || src.starts_with(L"about:blank")) continue;
      // A colon anywhere is taken as the sign of a scheme, so data: and http: both pass while
      // "images/a.png" fails.
      EXPECT_NE(src.find(L':'), std::wstring::npos) << source << ": " << pages::Narrow(src);
    }
  }
}

}  // namespace
