// A scripted browsing session: one action a line, run against the browser stand-in's tabs.
// Every action waits until the tabs' threads are idle before the next one starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shell {

class Session {
 public:
  enum Status { kOk = 0, kExpectFailed = 1, kMalformed = 2 };

  // Pages named by relative paths are found from baseDir (the script's folder).
  explicit Session(std::string baseDir);
  ~Session();  // closes every tab
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs one line (blank lines and # comments do nothing); message says what went wrong.
  Status Run(const std::string& line, std::string* message);

 private:
  using Words = std::vector<std::string>;
  Status Open(const Words& w, std::string* message);
  Status Navigate(const Words& w, std::string* message);
  Status SelectTab(const Words& w, std::string* message);
  Status Close(std::string* message);
  Status Size(const Words& w, std::string* message);
  Status Press(const Words& w, std::string* message);
  Status Pointer(const Words& w, std::string* message);
  Status Key(const Words& w, std::string* message);
  Status Toolbar(const Words& w, std::string* message);
  Status Answer(const std::string& rest, std::string* message);
  Status Print(const Words& w, std::string* message);
  Status Save(const Words& w, std::string* message);
  Status Wait(const Words& w, std::string* message);
  Status Reg(const Words& w, const std::string& line, std::string* message);
  Status Mark(std::string* message);
  Status Expect(const Words& w, const std::string& line, std::string* message);
  Status ExpectCount(const std::string& rest, std::string* message);
  Status ExpectToolbar(bool negated, std::string* message);
  Status ExpectSelected(const std::string& rest, std::string* message);
  Status ExpectUnchanged(std::string* message);
  std::wstring PageUrl(const std::string& page) const;

  std::string baseDir_;
  // The current page's change and layout counters as of the last `mark`.
  bool marked_ = false;
  std::uint64_t markedChanges_ = 0;
  int markedLayouts_ = 0;
};

// Splits on blanks; the text after the first `count` words is kept whole as the last word.
std::vector<std::string> SplitWords(const std::string& line, std::size_t count = 0);

}  // namespace shell
