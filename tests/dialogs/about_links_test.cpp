// The product's web links and the About dialog, seen from the tab: which page opens where, and what
// the About text shows.
#include <fstream>

#include "DialogTab.h"
#include "dialogs/AboutDialog.h"
#include "dialogs/DialogEntries.h"
#include "toolbar/WebLinkEntries.h"

namespace cmdtest {
namespace {

// Opens the toolbar's web links and the About dialog for the tab and checks them from outside, by
// the requests the local site received, the tab's address and the dialog transcript. The link
// tests first store the local server's address in the Server setting, so that the pages are asked
// of it. An expected page address is that setting, the page name and kQuery joined as plain text.
// The About tests read the shown text back from the transcript, one of them after loading a small
// language file.
const std::string kQuery = "?product=Vellora&version=1.7.5.0";

class WebLinksTest : public DialogTabTest {};

TEST_F(WebLinksTest, HelpInANewTabHomeAndUpdateInTheSameOne) {
  struct Case {
    int (*open)(int);
    const char* page;
    bool newTab;
  } cases[] = {{OpenHelpPage, "help", true}, {OpenHomePage, "home", false}, {OpenUpdatePage, "update", false}};
  Setting(settings::Server, registry_value::kAlwaysSave) = vl::FromUtf8(site_->Url("/"));
  for (const Case& c : cases) {
    // Counted anew for each case, since the help page leaves one more tab behind.
    std::size_t tabs = BrowserHost::Instance().TabCount();
    EXPECT_EQ(On(tab_, [&] { return c.open(index_); }), 2) << c.page;
    Idle();
    std::string expected = site_->Url("/") + c.page + kQuery;
    EXPECT_EQ(SiteRequests().back(), "/" + std::string(c.page) + kQuery);
    EXPECT_EQ(BrowserHost::Instance().TabCount(), tabs + (c.newTab ? 1 : 0)) << c.page;
    // Help opens beside tab_, so the address of tab_ says something just for the other two pages.
    if (!c.newTab) {
      EXPECT_EQ(TopUrl(), vl::FromUtf8(expected)) << c.page;
    }
  }
}

TEST_F(WebLinksTest, ServerIsUsedAsStored) {
  // No slash is put between the stored text and the page name: "/site" and "home" become
  // "/sitehome".
  Setting(settings::Server, registry_value::kAlwaysSave) = vl::FromUtf8(site_->Url("/site"));
  On(tab_, [&] { return OpenHomePage(index_); });
  Idle();
  EXPECT_EQ(TopUrl(), vl::FromUtf8(site_->Url("/sitehome") + kQuery));
}

class AboutDialogTest : public DialogTabTest {
 protected:
  // The text goes into an XML attribute as it is, so it must hold no quote, ampersand or less-than
  // sign. A failed load ends this helper only, not the calling test.
  void UseLanguage(const std::string& information) {
    std::filesystem::path file = pages_ / "Test.xml";
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // when Load reads it.
    std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<language name=\"Test\" title=\"Test\" "
                           "version=\"1.0\"><section name=\"Dialog::About\">"
                           "<item name=\"information\" lang1=\"Product: #ProductName#\\nVersion: #ProductVersion#\\n\\n"
                           "#LegalCopyright#\" lang2=\"" +
                               information +
                               "\"/>"
                               "<item name=\"checkupdate\" lang1=\"Check For Updates...\" lang2=\"Suchen\"/>"
                               "</section></language>";
    ASSERT_EQ(LanguagePack::Instance().Load(file.wstring()), 0);
  }
  std::wstring ShownText() {
    vl::TranscriptEntry shown = LastDialog(kAboutDialogId);
    // The pointer leads into the local copy of the entry, which therefore has to outlive it.
    // Without a dialog the entry is empty and the marker text below is compared instead.
    const vl::ControlSnapshot* text = Control(shown.controls, kAboutTextId);
    return text ? text->text : L"(no information text)";
  }
};

TEST_F(AboutDialogTest, ShowsNameVersionAndCopyright) {
  EXPECT_EQ(On(tab_, [&] { return RunAboutDialog(index_); }), 2);
  EXPECT_EQ(ShownText(), L"Product: Vellora\nVersion: 1.7.5.0\n\nCopyright (C) 2026 Wendro. All rights reserved.");
  EXPECT_EQ(LastDialog(kAboutDialogId).title, L"About");
}

TEST_F(AboutDialogTest, TranslatedTextKeepsItsPlaceholdersInAnyOrder) {
  UseLanguage("#LegalCopyright# / #ProductVersion# (#ProductName#, #ProductName#)");
  On(tab_, [&] { return RunAboutDialog(index_); });
  EXPECT_EQ(ShownText(), L"Copyright (C) 2026 Wendro. All rights reserved. / 1.7.5.0 (Vellora, Vellora)");
  vl::TranscriptEntry shown = LastDialog(kAboutDialogId);
  const vl::ControlSnapshot* button = Control(shown.controls, kAboutCheckUpdateId);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text, L"Suchen");
}

TEST_F(AboutDialogTest, OnlyTheUpdateButtonOpensAPage) {
  Setting(settings::Server, registry_value::kAlwaysSave) = vl::FromUtf8(site_->Url("/"));
  struct Case {
    int button;
    bool opens;
  } cases[] = {{IDOK, false}, {IDCANCEL, false}, {kAboutCheckUpdateId, true}};
  for (const Case& c : cases) {
    // Earlier cases may have left requests, so just the growth counts.
    std::size_t before = SiteRequests().size();
    driver().QueueDialog({}, c.button);
    EXPECT_EQ(On(tab_, [&] { return RunAboutDialog(index_); }), 2) << c.button;
    Idle();
    EXPECT_EQ(LastDialog(kAboutDialogId).result, c.button);
    ASSERT_EQ(SiteRequests().size(), before + (c.opens ? 1 : 0)) << c.button;
    if (c.opens) {
      EXPECT_EQ(TopUrl(), vl::FromUtf8(site_->Url("/update") + kQuery));
    }
  }
}

// Inserted text is not searched again: the name "N#ProductName#" keeps its own placeholder, and
// two adjacent occurrences give it twice. An unknown placeholder stays as written.
TEST(AboutPlaceholdersTest, EveryOccurrenceIsReplaced) {
  EXPECT_EQ(AboutDialog::FillPlaceholders(L"#ProductName##ProductName# #Unknown# #ProductVersion#", L"N#ProductName#",
                                          L"V", L"C"),
            L"N#ProductName#N#ProductName# #Unknown# V");
}

}  // namespace
}  // namespace cmdtest
