// Send by Email over a real tab: the message stored in the outbox, read back with Python's mail
// reader, the temporary attachment file, and the message shown when the mail is not handed over.
#include <cstdio>
#include <map>

#include "OutputTab.h"
#include "output/SendByEmail.h"
#include "settings/Settings.h"
#include "vl/mapi.h"

namespace outtest {
namespace {

using Fields = std::map<std::string, std::string>;

class MailTest : public OutputTest {
 protected:
  // The base class comes first: it sets up the state folder and points TMPDIR into it, where the
  // tests later look for the attachment file.
  void SetUp() override {
    OutputTest::SetUp();
    vl::RegisterMailLibrary();
  }
  fs::path Outbox() const { return fs::path(state_.path()) / "Mail" / "Outbox"; }
  // Runs the reader script and takes each output line as one field, "Name: value". If the script
  // cannot be started the map stays empty, and looking up a field then gives an empty string.
  static Fields ReadMail(const fs::path& eml) {
    std::string command = "python3 " VL_SOURCE_DIR "/tests/output/read_eml.py '" + eml.string() + "'";
    Fields fields;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return fields;
    // A field has to fit in one buffer: fgets would hand over a longer line in pieces, and each
    // piece would be parsed as a field of its own.
    char line[65536];
    while (std::fgets(line, sizeof line, pipe)) {
      std::string text(line);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      // The first ": " splits the line, so "Subject: News: a/b.html" gives the name "Subject" and
      // keeps the second colon in the value. A line such as "To:" has no ": "; the bare colon is
      // found at 2, and as 2 + 2 exceeds the length 3 the value is empty.
      std::size_t colon = text.find(": ");
      if (colon == std::string::npos) colon = text.find(':');
      fields[text.substr(0, colon)] = colon + 2 <= text.size() ? text.substr(colon + 2) : "";
    }
    ::pclose(pipe);
    return fields;
  }
  // Sends the tab's page, answering the compose dialog with send or cancel.
  int Send(Tab* tab, bool send) {
    // The answer has to be queued before the command runs, because the dialog is opened and
    // answered inside that call. Button 1 sends, 2 cancels.
    vl::UiDriver::Instance().QueueDialog({}, send ? 1 : 2);
    return On(tab, [&] { return RouteCommand(L"command-send-email", index_); });
  }
  // The addresses are read from the settings when the mail is made, so this goes before Send; an
  // empty string stands for no address.
  void SetMail(const wchar_t* from, const wchar_t* to) {
    auto f = Setting(settings::MailFrom, registry_value::kAlwaysSave);
    f = std::wstring(from);
    auto t = Setting(settings::MailTo, registry_value::kAlwaysSave);
    t = std::wstring(to);
  }
};

// A printf format with the title as its only argument. The line breaks in the paragraph and in the
// pre block are there to be treated differently in the mail.
const char* kArticle =
    "<html><head><meta charset=utf-8><title>%s</title></head><body><div id=nav>menu links</div>"
    "<div id=story><p id=lead>First line\nof the story</p><pre id=code>a\nb</pre></div></body></html>";

std::string Article(const std::string& title) {
  // Holds 511 characters of page; snprintf would cut anything longer, so titles have to stay
  // short.
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, kArticle, title.c_str());
  return buffer;
}

TEST(MailFileNameTest, ForbiddenCharactersBecomeSpacesAndEndsAreTrimmed) {
  // Each forbidden character becomes one space and runs are not merged: in "News: a/b" the colon's
  // space joins the one already there, giving two. Spaces, dots and line ends are trimmed at the
  // ends only, so "v1.2 notes" keeps its dot and "..." ends up empty.
  struct Case {
    const wchar_t* title;
    const wchar_t* name;
  } cases[] = {
      {L"News: a/b", L"News  a b"},
      {L"<x>|y?*\"z\\", L"x  y   z"},
      {L" . Report.\r\n", L"Report"},
      {L"...", L""},
      {L"", L""},
      {L"v1.2 notes", L"v1.2 notes"},
  };
  for (const Case& c : cases) EXPECT_EQ(MailFileName(c.title), c.name) << vl::ToUtf8(c.title);
}

TEST_F(MailTest, TheStoredMailCarriesTitleAddressesAndThePage) {
  // One title shows up in three forms: "News: a/b" becomes the subject "News: a/b.html", the
  // attachment name "News: a/b" and, cleaned by the file name rule, the file "News  a b.html". An
  // empty title leaves the subject empty.
  struct Case {
    const char* what;
    std::string title;
    const wchar_t* from;
    const wchar_t* to;
    std::string subject, attachment, tempName;
    std::string fromHeader, toHeader;
  } cases[] = {
      {"no addresses, colon and slash", "News: a/b", L"", L"", "News: a/b.html", "News: a/b", "News  a b.html", "", ""},
      {"both addresses", "Plain", L"me@example.test", L"you@example.test", "Plain.html", "Plain", "Plain.html",
       "me@example.test", "you@example.test"},
      {"empty title", "", L"", L"", "", ".html", ".html", "", ""},
      // The library takes the code page (1252 here): the file is named as the library spells it.
      {"title outside the code page", "Tokyo \xe6\x9d\xb1\xe4\xba\xac", L"", L"", "Tokyo ??.html", "Tokyo ??",
       "Tokyo.html", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied for each row, so the single mail found below is the one this row sent.
    fs::remove_all(Outbox());
    SetMail(c.from, c.to);
    Tab* tab = OpenPage(Article(c.title));
    // The command returns 2 when the mail was handed over and 1 when it was not.
    EXPECT_EQ(Send(tab, true), 2);
    EXPECT_TRUE(Messages().empty());
    std::vector<fs::path> mails = FilesIn(Outbox(), ".eml");
    ASSERT_EQ(mails.size(), 1u);
    Fields mail = ReadMail(mails[0]);
    EXPECT_EQ(mail["Subject"], c.subject);
    EXPECT_NE(mail["From"].find(c.fromHeader), std::string::npos) << mail["From"];
    if (c.toHeader.empty()) EXPECT_EQ(mail["To"], "");
    else EXPECT_NE(mail["To"].find(c.toHeader), std::string::npos) << mail["To"];
    EXPECT_EQ(mail["Attachment"], c.attachment);
    const std::string& content = mail["Content"];
    EXPECT_TRUE(
        content.starts_with("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                            "charset=UTF-8\"/></head><body>"))
        << content;
    EXPECT_TRUE(content.ends_with("</body></html>")) << content;
    // Line breaks become spaces except inside pre.
    EXPECT_NE(content.find("First line of the story"), std::string::npos) << content;
    // The reader prints a line break as a backslash and an n, which keeps each field on one line;
    // the break inside pre therefore shows up as these two characters.
    EXPECT_NE(content.find("a\\nb"), std::string::npos) << content;
    // With nothing marked or highlighted the whole page is mailed, navigation included.
    EXPECT_NE(content.find("menu links"), std::string::npos) << content;
    // Handed over: the temporary file is gone.
    EXPECT_FALSE(fs::exists(temp_ / c.tempName));
    CloseTabs();
  }
}

TEST_F(MailTest, MarkedTextAloneIsMailed) {
  Tab* tab = OpenPage(Article("Marked"));
  // The page's objects belong to the tab's thread, so the marking is done there and not from the
  // test's own.
  On(tab, [&] { MarkText(tab, L"lead"); });
  EXPECT_EQ(Send(tab, true), 2);
  std::vector<fs::path> mails = FilesIn(Outbox(), ".eml");
  ASSERT_EQ(mails.size(), 1u);
  std::string content = ReadMail(mails[0])["Content"];
  EXPECT_NE(content.find("First line of the story"), std::string::npos) << content;
  EXPECT_EQ(content.find("menu links"), std::string::npos) << content;
}

TEST_F(MailTest, AHighlightIsGrabbedForTheMailAndThePageComesBack) {
  Tab* tab = OpenPage(Article("Grabbed"));
  std::wstring before;
  On(tab, [&] {
    // Taken before the highlight is added, so it is the page's untouched markup.
    before = RootMarkup(tab);
    Highlight(tab, L"story");
  });
  EXPECT_EQ(Send(tab, true), 2);
  std::vector<fs::path> mails = FilesIn(Outbox(), ".eml");
  ASSERT_EQ(mails.size(), 1u);
  std::string content = ReadMail(mails[0])["Content"];
  EXPECT_NE(content.find("First line of the story"), std::string::npos) << content;
  EXPECT_EQ(content.find("menu links"), std::string::npos) << content;
  On(tab, [&] {
    // Overlays are part of the page's markup while they are drawn. They are taken away for the
    // comparison and drawn again afterwards, so any remaining difference comes from the grab for
    // the mail.
    SelectionOf(tab)->RemoveOverlays();
    EXPECT_EQ(vl::ToUtf8(RootMarkup(tab)), vl::ToUtf8(before));
    SelectionOf(tab)->DrawOverlays();
  });
}

TEST_F(MailTest, CancellingTheComposeWindowShowsTheMessageAndKeepsTheFile) {
  Tab* tab = OpenPage(Article("Draft: one"));
  EXPECT_EQ(Send(tab, false), 1);
  EXPECT_EQ(Messages(), std::vector<std::wstring>{kSendEmailFailedMessage});
  EXPECT_TRUE(FilesIn(Outbox(), ".eml").empty());
  // The colon of the title became a space next to the existing one, hence the two spaces in the
  // name. After a mail that went out the file is gone; here it must still be there.
  EXPECT_TRUE(fs::exists(temp_ / "Draft  one.html"));
}

}  // namespace
}  // namespace outtest
