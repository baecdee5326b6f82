// Relative URLs made absolute against the page's address, alone and over a page's images and links.
#include <gtest/gtest.h>

#include "Pages.h"
#include "document/Urls.h"

namespace {

TEST(ResolveUrl, AgainstBasesOfEveryShape) {
  const std::wstring page = L"http://site.test/dir/page.html";
  struct Case {
    std::wstring base;
    const wchar_t* url;
    const wchar_t* expect;
  } cases[] = {
      {page, L"images/a.png", L"http://site.test/dir/images/a.png"},
      {page, L"/a.png", L"http://site.test/a.png"},
      {page, L"mailto:x", L"mailto:x"},
      {page, L"HTTPS://other.test/x", L"HTTPS://other.test/x"},
      {page, L"//cdn.test/x.png", L"http://cdn.test/x.png"},  // protocol-relative: the page's scheme
      {L"https://site.test/a/b.html", L"//cdn.test/x.png", L"https://cdn.test/x.png"},
      {page, L"page2.html?t=10:30", L"http://site.test/dir/page2.html?t=10:30"},  // not a scheme
      {page, L"averyverylongname:x", L"http://site.test/dir/averyverylongname:x"},
      {L"http://site.test/dir/", L"a.png", L"http://site.test/dir/a.png"},
      {L"http://site.test", L"a.png", L"http://site.test/a.png"},
      {L"http://site.test", L"/a.png", L"http://site.test/a.png"},
      // A "/" in the query or fragment is not part of the path.
      {L"http://site.test/dir/page.php?next=/x/y", L"a.png", L"http://site.test/dir/a.png"},
      {L"http://site.test?next=/x/y", L"/a.png", L"http://site.test/a.png"},
      {L"http://site.test/dir/page.html#/route", L"a.png", L"http://site.test/dir/a.png"},
      {L"page.html", L"a.png", L"a.png"},  // a base without "://" changes nothing
      {L"", L"/a.png", L"/a.png"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResolveUrl(c.base, c.url), c.expect) << pages::Narrow(c.base) << " + " << pages::Narrow(c.url);
}

// The number returned is how many elements were looked at, not how many changed. The image pass
// visits four img elements and rewrites two; the anchor pass visits four a elements and also
// rewrites two.
TEST(FixUrls, RewritesTheChosenKindsOfUrl) {
  // Each kind has its exceptions. "about:images/b.png" is a relative path behind an about: prefix,
  // so the prefix is dropped and the rest resolved, but about:blank stays. "#top" stays a jump
  // within the page, and elements without src or href gain none.
  const char kPage[] =
      "<head><link id=link rel=stylesheet href=css/site.css></head><body><div id=root>"
      "<img src=images/a.png><img src='about:images/b.png'><img src=about:blank><img id=nosrc>"
      "<a href=next.html>n</a><a href=#top>t</a><a name=target>no link</a><a href='about:/abs.html'>r</a>"
      "</div></body>";
  struct Case {
    LONG flags;
    int looked;
    const wchar_t* root;
  } cases[] = {
      {kFixImages, 4,
       L"<img src=\"http://site.test/dir/images/a.png\"><img src=\"http://site.test/dir/images/b.png\">"
       L"<img src=\"about:blank\"><img id=\"nosrc\"><a href=\"next.html\">n</a><a href=\"#top\">t</a>"
       L"<a name=\"target\">no link</a><a href=\"about:/abs.html\">r</a>"},
      {kFixAnchors, 4,
       L"<img src=\"images/a.png\"><img src=\"about:images/b.png\"><img src=\"about:blank\"><img id=\"nosrc\">"
       L"<a href=\"http://site.test/dir/next.html\">n</a><a href=\"#top\">t</a><a name=\"target\">no link</a>"
       L"<a href=\"http://site.test/abs.html\">r</a>"},
  };
  for (const Case& c : cases) {
    // FixUrls edits the document in place, so each row needs a freshly loaded page.
    auto doc = pages::Load(kPage);
    // Starting at the div keeps the link element in the head out of these passes.
    auto root = pages::ById(doc.get(), L"root");
    EXPECT_EQ(FixUrls(root.get(), L"http://site.test/dir/page.html", c.flags), c.looked) << "flags " << c.flags;
    EXPECT_EQ(pages::Inner(root.get()), c.root) << "flags " << c.flags;
  }

  auto doc = pages::Load(kPage);
  // The style sheet link sits in the head, so this pass starts at the document's root element. The
  // page has one link, hence 1.
  EXPECT_EQ(FixUrls(pages::Root(doc.get()).get(), L"http://site.test/dir/page.html", kFixLinks | kFixStyleSheets), 1);
  EXPECT_EQ(pages::Outer(pages::ById(doc.get(), L"link").get()),
            L"<link id=\"link\" rel=\"stylesheet\" href=\"http://site.test/dir/css/site.css\">");
  // With no root each of the two requested passes contributes -1, and the sum is -2.
  EXPECT_EQ(FixUrls(nullptr, L"http://site.test/", kFixImages | kFixAnchors), -2);  // each pass that cannot run
}

}  // namespace
