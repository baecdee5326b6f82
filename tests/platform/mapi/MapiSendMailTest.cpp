// MAPISendMail as the add-on uses it: what lands in the outbox, and what a mail reader makes of it.
#include "MailTestSupport.h"

namespace mailtest {
namespace {

// Sends messages through MAPISendMail and checks the outcome twice: by the code returned and by
// what is then in the outbox. Where the content matters, a Python mail parser reads the stored
// file back, so the writer is not judged by its own idea of the format. Tests that use the compose
// dialog set its answer before sending, since the dialog is dealt with during the call. Refused
// messages must leave the outbox empty.
#define REQUIRE_PYTHON() \
  if (!HavePython()) GTEST_SKIP() << "python3 with its email package is not installed"

TEST_F(MailTest, StoredMessageOpensInAStandardMailReader) {
  // GTEST_SKIP returns from the function it is expanded in, so this check is a macro and has to
  // stand in the test body itself.
  REQUIRE_PYTHON();
  const std::string html = "<html><body><p>Caf\xc3\xa9 \xe2\x80\x94 menu</p></body></html>";
  fs::path page = MakeFile("page.html", html);
  Mail mail;
  mail.subject = "Caf\xe9 news: today.html";  // ANSI (1252) bytes, as the add-on passes them
  mail.from = "me@example.org";
  // Recipients come with and without the "SMTP:" prefix; the header must carry the bare address
  // either way, as the Cc check below shows.
  mail.recipients = {{MAPI_TO, "you@example.com"}, {MAPI_CC, "SMTP:cc@example.com"}, {MAPI_BCC, "bcc@example.net"}};
  mail.files = {{page.string(), "Caf\xe9 news: today"}};
  AnswerCompose(true);
  ASSERT_EQ(mail.Send(MAPI_DIALOG), SUCCESS_SUCCESS);

  auto stored = Messages();
  ASSERT_EQ(stored.size(), 1u);
  Parsed p = ReadWithPython(stored[0]);
  EXPECT_EQ(One(p, "defects"), "0");
  EXPECT_EQ(One(p, "From.address"), "me@example.org");
  EXPECT_EQ(One(p, "To.address"), "you@example.com");
  EXPECT_EQ(One(p, "Cc.address"), "cc@example.com");
  EXPECT_EQ(One(p, "Bcc.address"), "bcc@example.net");
  // The single byte E9 passed in as the accented letter comes back as the UTF-8 pair C3 A9, so the
  // text was converted from the ANSI code page and not copied through.
  EXPECT_EQ(One(p, "Subject"), "Caf\xc3\xa9 news: today.html");
  EXPECT_EQ(One(p, "Date"), "parsed");
  EXPECT_EQ(One(p, "MIME-Version"), "1.0");
  EXPECT_NE(One(p, "Message-ID").find('@'), std::string::npos);
  EXPECT_EQ(One(p, "type"), "multipart/mixed");
  EXPECT_EQ(One(p, "attachment.type"), "text/html");
  EXPECT_EQ(One(p, "attachment.name"), "Caf\xc3\xa9 news: today");
  EXPECT_EQ(One(p, "attachment.data"), html);
  EXPECT_EQ(One(p, "text"), "");
}

TEST_F(MailTest, LongAndUnusualTextSurvivesTheRoundTrip) {
  REQUIRE_PYTHON();
  // With no space anywhere, this text offers no natural place to fold a header line.
  const std::string longAscii(300, 'a');
  std::string longAnsi;
  for (int i = 0; i < 90; ++i) longAnsi += "\xe9t\xe9 ";
  std::string longUtf8;
  for (int i = 0; i < 90; ++i) longUtf8 += "\xc3\xa9t\xc3\xa9 ";
  // Both strings lose their last space and so end in the accented letter. The ANSI form then has
  // 90 * 4 - 1 = 359 bytes and the UTF-8 form 90 * 6 - 1 = 539.
  longUtf8.pop_back();
  longAnsi.pop_back();
  // Each text is used as subject and as attachment name, since the two are written into different
  // headers. The one that looks like an encoded word has to come back literally, so the writer
  // must not let a reader decode it.
  struct Case {
    std::string ansi, expected;
  } cases[] = {
      {"plain subject", "plain subject"},
      {longAscii, longAscii},
      {longAnsi, longUtf8},
      {"looks =?UTF-8?B?encoded?= but is not", "looks =?UTF-8?B?encoded?= but is not"},
      {"quote \" and backslash \\", "quote \" and backslash \\"},
  };
  fs::path page = MakeFile("p.html", "<p>x</p>");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Clears the outbox first, so that Messages().at(0) below is the message of this round.
    for (const auto& m : Messages()) fs::remove(m);
    Mail mail;
    mail.subject = c.ansi;
    mail.recipients = {{MAPI_TO, "you@example.com"}};
    mail.files = {{page.string(), c.ansi}};
    ASSERT_EQ(mail.Send(), SUCCESS_SUCCESS);
    Parsed p = ReadWithPython(Messages().at(0));
    EXPECT_EQ(One(p, "Subject"), c.expected);
    EXPECT_EQ(One(p, "attachment.name"), c.expected);
    EXPECT_EQ(One(p, "defects"), "0");
    // 78 characters, without the line break, is the line length the mail standard recommends, and
    // even the 300-letter subject has to be split to keep to it.
    EXPECT_LE(std::stoi(One(p, "longest")), 78);
  }
}

// Line breaks in the fields a caller fills must never become header lines of their own.
TEST_F(MailTest, LineBreaksCannotAddHeaders) {
  REQUIRE_PYTHON();
  fs::path page = MakeFile("p.html", "<p>x</p>");
  // Addresses with a line break are refused outright, not repaired. The last entry has no line
  // break but puts a display name and a second address into one field, which is refused as well.
  struct Refused {
    ULONG cls;
    std::string address;
  } refused[] = {
      {MAPI_TO, "you@example.com\r\nBcc: spy@evil.example"},
      {MAPI_CC, "you@example.com\nX-Spam: yes"},
      {MAPI_BCC, "\r\nSubject: forged"},
      {MAPI_ORIG, "me@example.org\r\nReply-To: spy@evil.example"},
      {MAPI_TO, "Spy <spy@evil.example>, you@example.com"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.address);
    Mail mail;
    // The originator has a field of its own. A good recipient goes with it, so that the bad sender
    // is the sole reason for the refusal.
    if (r.cls == MAPI_ORIG) {
      mail.from = r.address;
      mail.recipients = {{MAPI_TO, "you@example.com"}};
    } else {
      mail.recipients = {{r.cls, r.address}};
    }
    EXPECT_EQ(mail.Send(), MAPI_E_UNKNOWN_RECIPIENT);
    EXPECT_TRUE(Messages().empty());
  }

  Mail mail;
  // Free text is treated differently from addresses: the message is accepted and every CR and LF
  // turns into one space. "Hello\r\nBcc" becomes "Hello", two spaces, "Bcc", and the double line
  // break before "body" becomes four spaces.
  mail.subject = "Hello\r\nBcc: spy@evil.example\r\n\r\nbody";
  mail.from = "me@example.org";
  mail.fromName = "Me\r\nReply-To: spy@evil.example";
  mail.recipients = {{MAPI_TO, "you@example.com"}};
  mail.files = {{page.string(), "name\r\nContent-Type: text/plain"}};
  ASSERT_EQ(mail.Send(), SUCCESS_SUCCESS);
  Parsed p = ReadWithPython(Messages().at(0));
  std::vector<std::string> headers = All(p, "header");
  // The full list is compared in order, so a Bcc or Reply-To smuggled in through the subject or
  // the sender's name would show as an extra entry.
  std::vector<std::string> expected = {"From",       "To",           "Subject",  "Date",
                                       "Message-ID", "MIME-Version", "X-Unsent", "Content-Type"};
  EXPECT_EQ(headers, expected);
  EXPECT_EQ(One(p, "Subject"), "Hello  Bcc: spy@evil.example    body");
  EXPECT_EQ(One(p, "From.name"), "Me  Reply-To: spy@evil.example");
  EXPECT_EQ(One(p, "attachment.name"), "name  Content-Type: text/plain");
  EXPECT_EQ(One(p, "attachment.type"), "text/html");
}

TEST_F(MailTest, ComposeDialogDecidesWhetherAnythingIsStored) {
  fs::path page = MakeFile("p.html", "<p>x</p>");
  Mail mail;
  mail.subject = "Title.html";
  mail.files = {{page.string(), "Title"}};

  // nobody answers: cancelled, like every unanswered dialog
  EXPECT_EQ(mail.Send(MAPI_DIALOG), MAPI_USER_ABORT);
  EXPECT_TRUE(Messages().empty());

  AnswerCompose(false);
  EXPECT_EQ(mail.Send(MAPI_DIALOG), MAPI_USER_ABORT);
  EXPECT_TRUE(Messages().empty());

  // With the dialog a message without recipients is fine: the user adds them there. An empty
  // originator record is what a caller without a configured sender passes.
  mail.blankOriginator = true;
  AnswerCompose(true);
  EXPECT_EQ(mail.Send(MAPI_DIALOG), SUCCESS_SUCCESS);
  EXPECT_EQ(Messages().size(), 1u);

  auto dialogs = Dialogs();
  // Cancelled dialogs are recorded too, in the order of the three sends above: unanswered,
  // answered with cancel, answered with OK. Result 2 goes with MAPI_USER_ABORT and result 1 with a
  // stored message.
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(dialogs[0].title, L"Send Mail");
  EXPECT_FALSE(dialogs[0].scripted);
  EXPECT_EQ(dialogs[0].result, 2);
  EXPECT_EQ(dialogs[1].result, 2);
  EXPECT_TRUE(dialogs[2].scripted);
  EXPECT_EQ(dialogs[2].result, 1);
  // The dialog shows the caller's values: the subject in control 1005 and the attachment's display
  // name, not its path, in 1006.
  EXPECT_EQ(ControlText(dialogs[2], 1005), L"Title.html");
  EXPECT_EQ(ControlText(dialogs[2], 1002), L"");
  EXPECT_EQ(ControlText(dialogs[2], 1006), L"Title");
  // the caller's file may go away after the call: the stored message has its own copy
  fs::remove(page);
  // The page is gone by now, so its content is looked for in the stored message, in base64 form.
  EXPECT_NE(ReadAll(Messages().at(0)).find("PHA+eDwvcD4="), std::string::npos);
}

TEST_F(MailTest, FaultyMessagesAreRefusedAndNothingIsStored) {
  fs::path page = MakeFile("p.html", "<p>x</p>");
  // Every entry has a single fault, so the expected code can come from nothing else. The file
  // "gone.html" is never created, and home_ exists but is a folder.
  struct Case {
    const char* what;
    Mail mail;
    FLAGS flags;
    ULONG expected;
  } cases[] = {
      {"missing attachment",
       {"s", "", {{MAPI_TO, "a@b.example"}}, {{(home_ / "gone.html").string(), "x"}}, ""},
       0,
       MAPI_E_ATTACHMENT_NOT_FOUND},
      {"folder as attachment",
       {"s", "", {{MAPI_TO, "a@b.example"}}, {{home_.string(), "x"}}, ""},
       0,
       MAPI_E_ATTACHMENT_NOT_FOUND},
      {"unknown class", {"s", "", {{7, "a@b.example"}}, {}, ""}, 0, MAPI_E_BAD_RECIPTYPE},
      {"name without @", {"s", "", {{MAPI_TO, "Bob"}}, {}, ""}, 0, MAPI_E_UNKNOWN_RECIPIENT},
      {"no recipient, no dialog", {"s", "", {}, {{page.string(), "x"}}, ""}, 0, MAPI_E_INVALID_RECIPS},
  };
  // The answer is OK, so a refusal with MAPI_DIALOG below cannot come from a cancelled dialog,
  // which would give MAPI_USER_ABORT.
  AnswerCompose(true);
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.mail.Send(c.flags), c.expected);
    EXPECT_TRUE(Messages().empty());
    // the dialog lets the user add recipients, but fixes nothing else
    bool fixable = c.expected == MAPI_E_INVALID_RECIPS;
    // Sends the same message again with the dialog allowed. The missing recipient is now accepted,
    // while the other faults return the same code as before.
    EXPECT_EQ(c.mail.Send(c.flags | MAPI_DIALOG), fixable ? SUCCESS_SUCCESS : c.expected);
    EXPECT_EQ(Messages().size(), fixable ? 1u : 0u);
    // The fixable case leaves a message behind, which would break the check for an empty outbox in
    // a following round.
    for (const auto& m : Messages()) fs::remove(m);
  }
  EXPECT_EQ(MAPISendMail(0, 0, nullptr, 0, 0), MAPI_E_INVALID_MESSAGE);
}

}  // namespace
}  // namespace mailtest
