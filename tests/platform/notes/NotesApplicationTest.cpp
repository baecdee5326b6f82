// The notes application as the add-on drives it: registration, new pages, appending, refusals.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <pugixml.hpp>

#include "vl/onenote.h"
#include "vl/registry.h"
#include "vl/statefolder.h"
#include "vl/text.h"

namespace {

namespace fs = std::filesystem;

// Drives the notes application through its COM interface and reads the pages back to see what was
// kept. A test installs the application, creates the object, makes a page and sends page XML to
// UpdatePageContent; Content fetches the stored XML and View reduces it to the counts, texts and
// ids the checks compare. The page id ties these steps together, as updates find their page
// through the ID attribute. Each test has a home folder of its own, which also holds the
// registration.
const std::wstring kNs = kOneNote2007Namespace;

std::wstring PageHeader(const std::wstring& id) {
  return L"<?xml version=\"1.0\"?>\n<one:Page xmlns:one=\"" + kNs + L"\" ID=\"" + id + L"\">\n";
}
// The closing </p> is fixed text, so callers normally pass html whose paragraph is still open:
// "<p>2" becomes "<html><body><p>2</p></body></html>". The html goes into a CDATA section
// unescaped, so a "]]>" in it must already be split by the caller.
std::wstring Outline(const std::wstring& html) {
  return L"<one:Outline>\n<one:OEChildren><one:HTMLBlock><one:Data><![CDATA[<html><body>" + html +
         L"</p></body></html>]]></one:Data></one:HTMLBlock></one:OEChildren></one:Outline>\n";
}
// A new page the way the add-on writes it (a "]]>" in the title split across two sections).
std::wstring NewPageXml(const std::wstring& id, const std::wstring& titleCdata, const std::vector<std::wstring>& html) {
  // titleCdata is inserted as it stands and may itself close and reopen the CDATA section.
  std::wstring xml = PageHeader(id) +
                     L"<one:PageSettings RTL=\"false\" color=\"automatic\"><one:PageSize><one:Automatic/>"
                     L"</one:PageSize><one:RuleLines visible=\"false\"/></one:PageSettings>\n"
                     L"<one:Title>\n<one:OE>\n<one:T><![CDATA[" +
                     titleCdata + L"]]></one:T>\n</one:OE>\n</one:Title>\n";
  for (const auto& h : html) xml += Outline(h);
  return xml + L"</one:Page>\n";
}

// All text of an element: a "]]>" stands split across CDATA sections.
std::string TextOf(pugi::xml_node n) {
  std::string out;
  // Joins the direct text children without a separator: sections "a ]]" and "> b" give "a ]]> b".
  // Text inside nested elements is not collected.
  for (pugi::xml_node c : n.children())
    if (c.type() == pugi::node_cdata || c.type() == pugi::node_pcdata) out += c.value();
  return out;
}

// What the tests compare of a page. The counts of settings and titles are kept apart from their
// content so that duplicates show; blocks and outlineIds run in parallel, one entry per outline.
struct PageView {
  std::string name, title;
  int settings = 0, titles = 0;
  std::vector<std::string> blocks;
  std::vector<std::string> outlineIds;
};
// pugixml does not resolve namespaces, so elements are found by the literal prefix "one:", which
// the XML returned by the application has to use. XML that cannot be parsed gives an empty view.
PageView View(const std::wstring& xml) {
  pugi::xml_document doc;
  PageView v;
  std::string utf8 = vl::ToUtf8(xml);
  if (!doc.load_buffer(utf8.data(), utf8.size())) return v;
  pugi::xml_node page = doc.child("one:Page");
  v.name = page.attribute("name").value();
  for (pugi::xml_node c : page.children()) {
    std::string n = c.name();
    if (n == "one:PageSettings") ++v.settings;
    if (n == "one:Title") {
      ++v.titles;
      v.title = TextOf(c.child("one:OE").child("one:T"));
    }
    if (n == "one:Outline") v.outlineIds.push_back(c.attribute("objectID").value());
    if (n == "one:Outline")
      v.blocks.push_back(TextOf(c.child("one:OEChildren").child("one:HTMLBlock").child("one:Data")));
  }
  return v;
}

class NotesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name into this buffer, so it has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vl-notes-XXXXXX";
    home_ = mkdtemp(tmpl);
    setenv("VELLORA_HOME", home_.c_str(), 1);
    unsetenv("VELLORA_MACHINE");
    // Closed here once the home folder is switched, and again before that folder is deleted, so
    // that no registry opened for one test is carried into the next.
    vl::CloseRegistry();
    CoInitialize(nullptr);
  }
  void TearDown() override {
    // The interface has to be released while COM is still initialised; as a member it would
    // otherwise outlive CoUninitialize.
    app_.reset();
    CoUninitialize();
    vl::CloseRegistry();
    // With an error code remove_all reports failure without throwing, so a leftover file cannot
    // make the clean-up throw.
    std::error_code ec;
    fs::remove_all(home_, ec);
  }
  // A failure is recorded but does not stop the test, and the result is then null. Tests that go
  // on to use it can assert on it first.
  ComPtr<IApplication> Create() {
    ComPtr<IApplication> app;
    EXPECT_EQ(
        CoCreateInstance(CLSID_OneNoteApplication2007, nullptr, CLSCTX_LOCAL_SERVER, IID_IApplication, app.put_void()),
        S_OK);
    return app;
  }
  // The add-on's steps for a new page: the unfiled section, a page without title in it.
  std::wstring NewPage() {
    // Each call supplies the input of the next: the section's path, then its id, then the new
    // page's id. cftNone opens without creating, so the unfiled section must already exist at this
    // point.
    BSTR path, section, page;
    EXPECT_EQ(app_->GetSpecialLocation(slUnfiledNotesSection, &path), S_OK);
    EXPECT_EQ(app_->OpenHierarchy(path, L"", &section, cftNone), S_OK);
    EXPECT_EQ(app_->CreateNewPage(section, &page, npsBlankPageNoTitle), S_OK);
    return page;
  }
  std::wstring Content(const std::wstring& id) {
    BSTR xml;
    EXPECT_EQ(app_->GetPageContent(id, &xml, piBasic), S_OK);
    return xml;
  }

  fs::path home_;
  ComPtr<IApplication> app_;
};

TEST_F(NotesTest, AvailableOnlyWhileRegisteredAsInstalled) {
  ComPtr<IApplication> app;
  EXPECT_FALSE(vl::NotesInstalled());
  EXPECT_TRUE(FAILED(
      CoCreateInstance(CLSID_OneNoteApplication2007, nullptr, CLSCTX_LOCAL_SERVER, IID_IApplication, app.put_void())));
  // The failed call must leave the pointer null.
  EXPECT_FALSE(app);

  ASSERT_TRUE(vl::InstallNotes());
  EXPECT_TRUE(vl::NotesInstalled());
  EXPECT_TRUE(Create());

  ASSERT_TRUE(vl::UninstallNotes());
  EXPECT_FALSE(vl::NotesInstalled());
  // Uninstalling must block new objects as well, not just change what NotesInstalled reports.
  EXPECT_TRUE(FAILED(
      CoCreateInstance(CLSID_OneNoteApplication2007, nullptr, CLSCTX_LOCAL_SERVER, IID_IApplication, app.put_void())));
}

TEST_F(NotesTest, NewPageTakesTitleAndOneOutlinePerBlock) {
  ASSERT_TRUE(vl::InstallNotes());
  app_ = Create();
  ASSERT_TRUE(app_);
  std::wstring id = NewPage();
  PageView blank = View(Content(id));
  EXPECT_EQ(blank.titles, 0);
  EXPECT_TRUE(blank.blocks.empty());

  // "a ]]> b" as the add-on splits it: "a ]]" then ">" in a second section
  std::wstring title = L"a ]]]]><![CDATA[> b \u00e9";
  // The last argument is the date the caller expects the page to have; 0.0 asks for no such check.
  ASSERT_EQ(app_->UpdatePageContent(NewPageXml(id, title, {L"<p>one &amp; ]]]]><![CDATA[>", L"<div>two</div>"}), 0.0),
            S_OK);
  PageView page = View(Content(id));
  EXPECT_EQ(page.settings, 1);
  EXPECT_EQ(page.title, "a ]]> b \xc3\xa9");
  // The page's name attribute follows the title, although the update sets no name.
  EXPECT_EQ(page.name, "a ]]> b \xc3\xa9");
  ASSERT_EQ(page.blocks.size(), 2u);
  // Inside CDATA "&amp;" is plain text, so it comes back as five characters and is not turned into
  // "&".
  EXPECT_EQ(page.blocks[0], "<html><body><p>one &amp; ]]></p></body></html>");
  // The stray </p> after </div> comes from Outline. It is expected back, which shows that the html
  // is stored as given and not tidied.
  EXPECT_EQ(page.blocks[1], "<html><body><div>two</div></p></body></html>");
  EXPECT_EQ(app_->NavigateTo(id, L"", VARIANT_FALSE), S_OK);

  auto listed = vl::ListNotesPages();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, id);
  EXPECT_EQ(listed[0].title, L"a ]]> b \u00e9");
  EXPECT_EQ(listed[0].outlines, 2u);
}

TEST_F(NotesTest, AppendingAddsOutlinesAndKeepsTitle) {
  app_ = nullptr;
  ASSERT_TRUE(vl::InstallNotes());
  app_ = Create();
  std::wstring id = NewPage();
  ASSERT_EQ(app_->UpdatePageContent(NewPageXml(id, L"First", {L"<p>1"}), 0.0), S_OK);
  // appending: the header, the outlines and the end, nothing else
  for (const wchar_t* html : {L"<p>2", L"<p>3"})
    ASSERT_EQ(app_->UpdatePageContent(PageHeader(id) + Outline(html) + L"</one:Page>\n", 0.0), S_OK);
  // The appended XML has neither title nor settings, so finding one of each shows that parts left
  // out of an update are kept, not removed.
  PageView page = View(Content(id));
  EXPECT_EQ(page.titles, 1);
  EXPECT_EQ(page.title, "First");
  EXPECT_EQ(page.settings, 1);
  ASSERT_EQ(page.blocks.size(), 3u);
  EXPECT_EQ(page.blocks[2], "<html><body><p>3</p></body></html>");

  // another prefix for the same namespace is the same schema
  std::wstring other = L"<n:Page xmlns:n=\"" + kNs + L"\" ID=\"" + id +
                       L"\"><n:Outline><n:OEChildren><n:HTMLBlock><n:Data><![CDATA[<b>4</b>]]></n:Data>"
                       L"</n:HTMLBlock></n:OEChildren></n:Outline></n:Page>";
  ASSERT_EQ(app_->UpdatePageContent(other, 0.0), S_OK);
  // View looks for "one:" names, so finding the fourth block also shows that the "n:" prefix was
  // not stored as sent.
  page = View(Content(id));
  ASSERT_EQ(page.blocks.size(), 4u);
  EXPECT_EQ(page.blocks[3], "<b>4</b>");

  // an outline that names one of the page's own replaces it in place
  ASSERT_FALSE(page.outlineIds[1].empty());
  std::wstring replace = PageHeader(id) + L"<one:Outline objectID=\"" + vl::FromUtf8(page.outlineIds[1]) +
                         L"\"><one:OEChildren><one:HTMLBlock><one:Data><![CDATA[<i>2b</i>]]></one:Data>"
                         L"</one:HTMLBlock></one:OEChildren></one:Outline></one:Page>";
  ASSERT_EQ(app_->UpdatePageContent(replace, 0.0), S_OK);
  PageView after = View(Content(id));
  ASSERT_EQ(after.blocks.size(), 4u);
  EXPECT_EQ(after.blocks[1], "<i>2b</i>");
  // The same ids in the same order: the replaced outline keeps its id and its place, and the
  // others are untouched.
  EXPECT_EQ(after.outlineIds, page.outlineIds);
}

TEST_F(NotesTest, UnknownPagesAndBadXmlAreRefusedAndChangeNothing) {
  ASSERT_TRUE(vl::InstallNotes());
  app_ = Create();
  std::wstring id = NewPage();
  ASSERT_EQ(app_->UpdatePageContent(NewPageXml(id, L"Kept", {L"<p>kept"}), 0.0), S_OK);
  // Taken before the refusals and compared as text at the end, so even a partly applied update
  // would show.
  const std::wstring before = Content(id);
  const std::wstring unknown = L"{00000000-1111-2222-3333-444444444444}";

  // An unknown id of the right form, an empty one, one that looks like a relative path and one
  // that is no id. None of them may reach a page.
  for (const std::wstring& bad : {unknown, std::wstring(L""), std::wstring(L"../../Notes/Unfiled Notes/section"),
                                  std::wstring(L"not a page id")}) {
    SCOPED_TRACE(vl::ToUtf8(bad));
    // Filled beforehand, so that the empty string checked below proves the failed call cleared it.
    BSTR xml = L"left over";
    EXPECT_EQ(app_->GetPageContent(bad, &xml, piBasic), ONENOTE_E_PAGE_NOT_FOUND);
    EXPECT_TRUE(xml.empty());
    // NavigateTo tells an empty id apart as an invalid argument, whereas GetPageContent gives one
    // code for all four.
    EXPECT_EQ(app_->NavigateTo(bad, L"", VARIANT_FALSE), bad.empty() ? E_INVALIDARG : ONENOTE_E_OBJECT_NOT_FOUND);
  }

  // 200000 elements opened and never closed, about 1.6 million characters. Code that walks or
  // parses them recursively could run out of stack, so this has to end as an ordinary error.
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "<one:OE>";
  // Text that is not one complete document is malformed. Well-formed XML with a foreign namespace,
  // no ID, another root element, two titles or an unknown child is invalid. A page id that matches
  // nothing has its own code.
  struct Case {
    std::wstring xml;
    HRESULT expected;
  } cases[] = {
      {NewPageXml(unknown, L"t", {L"<p>x"}), ONENOTE_E_PAGE_NOT_FOUND},
      {NewPageXml(L"..\\..\\x", L"t", {L"<p>x"}), ONENOTE_E_PAGE_NOT_FOUND},
      {L"<one:Page xmlns:one=\"" + kNs + L"\" ID=\"" + id + L"\">", ONENOTE_E_MALFORMED_XML},
      {L"", ONENOTE_E_MALFORMED_XML},
      {L"<a/><b/>", ONENOTE_E_MALFORMED_XML},
      {PageHeader(id) + vl::FromUtf8(deep), ONENOTE_E_MALFORMED_XML},
      {L"<one:Page xmlns:one=\"urn:other\" ID=\"" + id + L"\"/>", ONENOTE_E_INVALID_XML},
      {L"<one:Page xmlns:one=\"" + kNs + L"\"/>", ONENOTE_E_INVALID_XML},
      {L"<one:Section xmlns:one=\"" + kNs + L"\" ID=\"" + id + L"\"/>", ONENOTE_E_INVALID_XML},
      {PageHeader(id) + L"<one:Title/><one:Title/></one:Page>", ONENOTE_E_INVALID_XML},
      {PageHeader(id) + L"<one:Unknown/></one:Page>", ONENOTE_E_INVALID_XML},
  };
  for (const Case& c : cases) {
    // Cut to 120 characters, as the deeply nested case would otherwise flood the failure output.
    SCOPED_TRACE(vl::ToUtf8(c.xml.substr(0, 120)));
    EXPECT_EQ(app_->UpdatePageContent(c.xml, 0.0), c.expected);
  }
  // a date other than the page's own says someone changed it meanwhile
  EXPECT_EQ(app_->UpdatePageContent(PageHeader(id) + Outline(L"<p>late") + L"</one:Page>", 1.0),
            ONENOTE_E_PAGE_CHANGED);
  EXPECT_EQ(Content(id), before);
}

// Several processes appending to one page at once: every outline arrives.
TEST_F(NotesTest, ConcurrentAppendsFromProcessesLoseNothing) {
  ASSERT_TRUE(vl::InstallNotes());
  app_ = Create();
  std::wstring id = NewPage();
  constexpr int kProcesses = 4, kEach = 10;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child makes its own application object instead of using the parent's app_ inherited
      // through fork.
      ComPtr<IApplication> app;
      if (FAILED(vl::CreateNotesApplication(IID_IApplication, app.put_void()))) _exit(1);
      for (int i = 0; i < kEach; ++i) {
        // Process and step make the text unique, such as "<p>2.7" for the eighth append of process
        // 2.
        std::wstring html = L"<p>" + std::to_wstring(p) + L"." + std::to_wstring(i);
        if (app->UpdatePageContent(PageHeader(id) + Outline(html) + L"</one:Page>", 0.0) != S_OK) _exit(2);
      }
      // _exit leaves the child without returning to the test; otherwise it would go through
      // TearDown and delete the folder the others are still writing to. Codes 1 and 2 tell a
      // failed creation from a failed append.
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    // Not a fatal check, so the remaining children are still waited for after one has failed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // The page starts without outlines, so 4 * 10 = 40 are expected; an append that overwrote
  // another's result would lower the count.
  EXPECT_EQ(View(Content(id)).blocks.size(), static_cast<std::size_t>(kProcesses * kEach));
}

TEST_F(NotesTest, HierarchyStaysInsideTheNotebook) {
  ASSERT_TRUE(vl::InstallNotes());
  app_ = Create();
  BSTR folder, section;
  ASSERT_EQ(app_->GetSpecialLocation(slDefaultNotebookFolder, &folder), S_OK);
  // With cftNone a missing section is an error; the same kind of path with cftSection creates it,
  // as "Work" shows below.
  EXPECT_EQ(app_->OpenHierarchy(folder + L"/Missing", L"", &section, cftNone), ONENOTE_E_OBJECT_NOT_FOUND);
  EXPECT_TRUE(section.empty());
  EXPECT_EQ(app_->OpenHierarchy(L"/tmp", L"", &section, cftSection), ONENOTE_E_OBJECT_NOT_FOUND);
  // The path begins with the notebook folder but leaves it through "..", so comparing the
  // beginning of the text is not enough to refuse it.
  EXPECT_EQ(app_->OpenHierarchy(folder + L"/../Outside", L"", &section, cftSection), ONENOTE_E_OBJECT_NOT_FOUND);
  EXPECT_FALSE(fs::exists(home_ / "Outside"));

  ASSERT_EQ(app_->OpenHierarchy(folder + L"/Work", L"", &section, cftSection), S_OK);
  BSTR again;
  ASSERT_EQ(app_->OpenHierarchy(folder + L"/./Work", L"", &again, cftNone), S_OK);
  // "/./Work" and "/Work" name the same section and must give the same id, not a second section.
  EXPECT_EQ(again, section);
  BSTR page;
  EXPECT_EQ(app_->CreateNewPage(L"{00000000-1111-2222-3333-444444444444}", &page, npsDefault),
            ONENOTE_E_OBJECT_NOT_FOUND);
  ASSERT_EQ(app_->CreateNewPage(section, &page, npsBlankPageWithTitle), S_OK);
  EXPECT_EQ(View(Content(page)).titles, 1);
}

}  // namespace
