// On a desktop the composer is started with an argument vector: what the user typed stays literal.
#include <thread>

#include "MailTestSupport.h"

namespace mailtest {
namespace {

class DesktopMail : public MailTest {
 protected:
  void SetUp() override {
    MailTest::SetUp();
    bin_ = home_ / "bin";
    fs::create_directories(bin_);
    record_ = home_ / "composer.log";
    // a stand-in composer that writes down each argument on its own line, then a marker
    WriteAll(bin_ / "xdg-email", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + record_.string() +
                                     "'\necho '--end--' >> '" + record_.string() + "'\n");
    fs::permissions(bin_ / "xdg-email", fs::perms::owner_all);
    oldPath_ = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin_.string() + ":" + oldPath_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    MailTest::TearDown();
  }
  // The composer runs on its own; wait for its record (bounded).
  std::vector<std::string> WaitForCalls(std::size_t calls) {
    for (int i = 0; i < 500; ++i) {
      std::string log = ReadAll(record_);
      std::size_t ends = 0;
      for (std::size_t at = log.find("--end--"); at != std::string::npos; at = log.find("--end--", at + 1)) ++ends;
      if (ends >= calls) {
        std::vector<std::string> lines;
        std::istringstream in(log);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }

  fs::path bin_, record_;
  std::string oldPath_;
};

TEST_F(DesktopMail, ComposerGetsTheFieldsAsLiteralArguments) {
  fs::path page = MakeFile("page.html", "<p>hello</p>");
  Mail mail;
  mail.subject = "Prices $(touch pwned) `id` 'q' \"dq\".html";
  mail.recipients = {{MAPI_TO, "you@example.com"}, {MAPI_CC, "cc@example.com"}};
  mail.files = {{page.string(), "Prices"}};
  AnswerCompose(true);
  AnswerCompose(true);

  // no desktop: the message is stored, no composer starts
  ASSERT_EQ(mail.Send(MAPI_DIALOG), SUCCESS_SUCCESS);
  setenv("DISPLAY", ":99", 1);
  ASSERT_EQ(mail.Send(MAPI_DIALOG), SUCCESS_SUCCESS);
  fs::remove(page);  // the caller deletes its file once the call returns

  std::vector<std::string> args = WaitForCalls(1);
  ASSERT_FALSE(args.empty()) << "the composer never ran";
  ASSERT_EQ(args.size(), 9u);  // one call: the first send, without a desktop, started nothing
  std::vector<std::string> expected = {"--utf8", "--subject", mail.subject, "--cc", "cc@example.com", "--attach"};
  EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 6), expected);
  fs::path attached = args[6];
  EXPECT_EQ(args[7], "you@example.com");
  EXPECT_EQ(args[8], "--end--");
  EXPECT_EQ(ReadAll(attached), "<p>hello</p>");
  EXPECT_EQ(attached.parent_path().parent_path(), Outbox());
  EXPECT_EQ(Messages().size(), 2u);
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(home_ / "pwned"));
}

}  // namespace
}  // namespace mailtest
