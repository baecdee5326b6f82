// The UI driver: scripted answers in order, and the transcript of everything shown.
#include "vl/uidriver.h"

#include <sstream>

#include "ResourceScript.h"
#include "vl/text.h"
#include "vl/windialogs.h"
#include "vl/winmenus.h"

namespace vl {
namespace {

const wchar_t* KindName(UiAnswer::Kind k) {
  switch (k) {
    case UiAnswer::Kind::Button:
      return L"message box";
    case UiAnswer::Kind::Menu:
      return L"menu";
    case UiAnswer::Kind::Dialog:
      return L"dialog";
  }
  return L"?";
}

// Splits on ';' outside quotes.
std::vector<std::string> SplitActions(const std::string& text) {
  // Starts with one part, so parts.back() is valid from the first character on and an empty text
  // gives one empty part.
  std::vector<std::string> parts(1);
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Inside quotes a backslash takes the next character with it, so an escaped quote doesn't end
    // the quoted text. Both characters are kept for the tokenizer that reads the part later.
    if (c == '\\' && quoted && i + 1 < text.size()) {
      parts.back() += c;
      parts.back() += text[++i];
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (c == ';' && !quoted) parts.emplace_back();
    else parts.back() += c;
  }
  return parts;
}

// Puts words back together with single spaces. A start past the end gives an empty text, which is
// how "set 5" clears a control.
std::string Join(const std::vector<std::string>& words, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < words.size(); ++i) out += (i > from ? " " : "") + words[i];
  return out;
}

bool ParseInt(const std::string& s, int* out) {
  long long v = 0;
  if (!win::ParseNumber(s, &v)) return false;
  *out = static_cast<int>(v);
  return true;
}

// The comma expressions store the value and then return true; *on is unchanged when the word isn't
// recognised.
bool ParseOnOff(const std::string& s, bool* on) {
  if (s == "on" || s == "1" || s == "true") return *on = true, true;
  if (s == "off" || s == "0" || s == "false") return *on = false, true;
  return false;
}

// Reads one action of a dialog line: a verb, a control id and what the verb needs. The word counts
// are part of the match, so "press 1 2" is refused rather than cut short. "end" adds no action; it
// sets the id of the answer itself, and the last one wins.
bool ParseAction(const std::vector<std::string>& w, UiAnswer* answer) {
  int id = 0, n = 0;
  bool on = true;
  if (w.size() < 2 || !ParseInt(w[1], &id)) return false;
  const std::string& k = w[0];
  if (k == "end" && w.size() == 2) return answer->id = id, true;
  if (k == "press" && w.size() == 2) return answer->actions.push_back(DialogAction::Press(id)), true;
  if (k == "set" && w.size() >= 2)
    return answer->actions.push_back(DialogAction::SetText(id, FromUtf8(Join(w, 2)))), true;
  if (k == "select" && w.size() >= 3) {
    std::string rest = Join(w, 2);
    // "#2" selects by index 2, while "#" alone or "#abc" falls through and is taken as the entry's
    // text.
    if (rest.size() > 1 && rest[0] == '#' && ParseInt(rest.substr(1), &n))
      return answer->actions.push_back(DialogAction::SelectEntryAt(id, n)), true;
    return answer->actions.push_back(DialogAction::SelectEntry(id, FromUtf8(rest))), true;
  }
  if (k == "check" && w.size() == 3 && ParseOnOff(w[2], &on))
    return answer->actions.push_back(DialogAction::Check(id, on)), true;
  if ((k == "row" || k == "dblclick") && w.size() == 3 && ParseInt(w[2], &n)) {
    answer->actions.push_back(k == "row" ? DialogAction::SelectRow(id, n) : DialogAction::DoubleClickRow(id, n));
    return true;
  }
  if (k == "checkrow" && w.size() == 4 && ParseInt(w[2], &n) && ParseOnOff(w[3], &on))
    return answer->actions.push_back(DialogAction::CheckRow(id, n, on)), true;
  return false;
}

// Reads one script line into an answer; at least one word must follow the kind. On failure the
// answer may be partly filled, so the caller has to discard it.
bool ParseLine(const std::string& line, UiAnswer* answer) {
  auto words = win::Tokenize(line);
  if (words.size() < 2) return false;
  int id = 0;
  if (words[0] == "button" || words[0] == "menu") {
    answer->kind = words[0] == "button" ? UiAnswer::Kind::Button : UiAnswer::Kind::Menu;
    // A single positive number is an id, anything else a caption: "button 1" sets id 1, while
    // "button Save as" and "button 0" set the text.
    if (words.size() == 2 && ParseInt(words[1], &id) && id > 0) answer->id = id;
    else answer->text = FromUtf8(Join(words, 1));
    return true;
  }
  if (words[0] != "dialog") return false;
  answer->kind = UiAnswer::Kind::Dialog;
  // Cuts the raw line, not the words, because SplitActions needs the quote characters to recognise
  // a ';' inside a text.
  auto rest = line.substr(line.find("dialog") + 6);
  for (const auto& part : SplitActions(rest)) {
    auto w = win::Tokenize(part);
    // Empty parts are allowed, so a trailing ';' does no harm.
    if (w.empty()) continue;
    if (!ParseAction(w, answer)) return false;
  }
  return true;
}

std::string Quote(const std::wstring& s) { return "\"" + ToUtf8(s) + "\""; }

// Writes one line for each control, then its columns and entries indented below. States that don't
// apply are negative and left out; a control that is visible and enabled gets no word for it.
void FormatControls(std::ostringstream& out, const std::vector<ControlSnapshot>& controls) {
  for (const auto& c : controls) {
    out << "  " << c.id << " " << ToUtf8(c.className) << " " << Quote(c.text);
    if (!c.visible) out << " hidden";
    if (!c.enabled) out << " disabled";
    if (c.checked >= 0) out << (c.checked == 1 ? " checked" : c.checked == 2 ? " indeterminate" : " unchecked");
    if (c.selection >= 0) out << " selected " << c.selection;
    out << "\n";
    if (!c.columns.empty()) {
      out << "    columns";
      for (std::size_t i = 0; i < c.columns.size(); ++i)
        out << (i ? ", " : " ") << Quote(c.columns[i]) << " " << (i < c.columnWidths.size() ? c.columnWidths[i] : 0);
      out << (c.headerShown ? "" : " (header hidden)") << "\n";
    }
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      out << "    ";
      // Check marks appear just for the rows that have a stored state, so a list without them
      // prints plain entries.
      if (i < c.rowChecks.size()) out << (c.rowChecks[i] ? "[x] " : "[ ] ");
      out << (static_cast<int>(i) == c.selection ? "> " : "") << ToUtf8(c.entries[i]) << "\n";
    }
  }
}

}  // namespace

// In these factories the last three fields are text, index and on. Those that an action doesn't
// use get an empty text, -1 and true.
DialogAction DialogAction::SetText(int control, std::wstring text) {
  return DialogAction{Kind::SetText, control, std::move(text), -1, true};
}
DialogAction DialogAction::SelectEntry(int control, std::wstring text) {
  return DialogAction{Kind::SelectEntry, control, std::move(text), -1, true};
}
// Has the same kind as SelectEntry, but carries an index and an empty text where that one carries
// the text and -1.
DialogAction DialogAction::SelectEntryAt(int control, int index) {
  return DialogAction{Kind::SelectEntry, control, L"", index, true};
}
DialogAction DialogAction::Check(int control, bool on) { return DialogAction{Kind::Check, control, L"", -1, on}; }
DialogAction DialogAction::Press(int control) { return DialogAction{Kind::Press, control, L"", -1, true}; }
DialogAction DialogAction::SelectRow(int control, int row) {
  return DialogAction{Kind::SelectRow, control, L"", row, true};
}
DialogAction DialogAction::CheckRow(int control, int row, bool on) {
  return DialogAction{Kind::CheckRow, control, L"", row, on};
}
DialogAction DialogAction::DoubleClickRow(int control, int row) {
  return DialogAction{Kind::DoubleClickRow, control, L"", row, true};
}

UiDriver& UiDriver::Instance() {
  static UiDriver* driver = new UiDriver();  // used until the very end of the process
  return *driver;
}

void UiDriver::Queue(UiAnswer answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(answer));
}

// An answer names its choice by id or by text; the overloads leave the other one at 0 or empty, as
// ParseLine does.
void UiDriver::QueueButton(int id) { Queue(UiAnswer{UiAnswer::Kind::Button, id, L"", {}}); }
void UiDriver::QueueButton(std::wstring caption) { Queue(UiAnswer{UiAnswer::Kind::Button, 0, std::move(caption), {}}); }
void UiDriver::QueueMenu(UINT command) { Queue(UiAnswer{UiAnswer::Kind::Menu, static_cast<int>(command), L"", {}}); }
void UiDriver::QueueMenu(std::wstring itemText) { Queue(UiAnswer{UiAnswer::Kind::Menu, 0, std::move(itemText), {}}); }
void UiDriver::QueueDialog(std::vector<DialogAction> actions, int finalButton) {
  Queue(UiAnswer{UiAnswer::Kind::Dialog, finalButton, L"", std::move(actions)});
}

// Takes the script as a whole or not at all: the answers are gathered in parsed and queued once
// the last line has been read. Blank lines and '#' lines are skipped but still counted, so the
// number in the error is the one an editor shows.
bool UiDriver::QueueScript(const std::string& text, std::string* error) {
  std::vector<UiAnswer> parsed;
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    UiAnswer answer;
    if (!ParseLine(line, &answer)) {
      if (error) *error = "answer line " + std::to_string(number) + ": cannot read '" + line + "'";
      return false;
    }
    parsed.push_back(std::move(answer));
  }
  // Locked after parsing and held for the whole append, so answers queued by other threads can't
  // land in the middle of a script.
  std::lock_guard lock(mutex_);
  for (auto& a : parsed) answers_.push_back(std::move(a));
  return true;
}

void UiDriver::ClearAnswers() {
  std::lock_guard lock(mutex_);
  answers_.clear();
  // next_ must go back together with the list, or the subtraction in PendingAnswers would wrap
  // around.
  next_ = 0;
}

std::size_t UiDriver::PendingAnswers() const {
  std::lock_guard lock(mutex_);
  return answers_.size() - next_;
}

// Hands out the answer at next_ if it is of the wanted kind. With a menu and then a button queued,
// asking for a button gives nothing, sets the note to "the next scripted answer is for a menu" and
// leaves both in place. An empty queue gives nothing and leaves the note as it was.
std::optional<UiAnswer> UiDriver::TakeAnswer(UiAnswer::Kind kind, std::wstring* note) {
  std::lock_guard lock(mutex_);
  if (next_ >= answers_.size()) return std::nullopt;
  if (answers_[next_].kind != kind) {
    // Answers are for what appears in order; one meant for something else waits for it.
    if (note) *note = std::wstring(L"the next scripted answer is for a ") + KindName(answers_[next_].kind);
    return std::nullopt;
  }
  UiAnswer a = std::move(answers_[next_++]);
  // Used answers stay in the list as moved-from entries until the last one is taken; then the list
  // and the index start over.
  if (next_ == answers_.size()) {
    answers_.clear();
    next_ = 0;
  }
  return a;
}

void UiDriver::SetPerson(Person person) {
  std::lock_guard lock(mutex_);
  // Held by shared_ptr so that AskPerson can finish a call on its own reference after the person
  // has been replaced. An empty function is stored as null, which HasPerson reports as none.
  person_ = person ? std::make_shared<Person>(std::move(person)) : nullptr;
}

bool UiDriver::HasPerson() const {
  std::lock_guard lock(mutex_);
  return person_ != nullptr;
}

std::optional<UiAnswer> UiDriver::AskPerson(UiAnswer::Kind kind, const TranscriptEntry& shown) {
  std::shared_ptr<Person> person;
  {
    std::lock_guard lock(mutex_);
    person = person_;
  }
  // Unlocked while the person thinks: other threads record and queue meanwhile.
  if (!person) return std::nullopt;
  // Nothing here keeps two threads from calling the person at once, so the callable must cope with
  // that. An answer of the wrong kind is dropped, not queued.
  std::optional<UiAnswer> answer = (*person)(shown);
  if (answer && answer->kind != kind) return std::nullopt;
  return answer;
}

void UiDriver::Record(TranscriptEntry entry) {
  std::lock_guard lock(mutex_);
  transcript_.push_back(std::move(entry));
}

// Returns a copy, so callers can walk it without the lock while other threads record.
std::vector<TranscriptEntry> UiDriver::Transcript() const {
  std::lock_guard lock(mutex_);
  return transcript_;
}

void UiDriver::ClearTranscript() {
  std::lock_guard lock(mutex_);
  transcript_.clear();
}

std::string UiDriver::TranscriptText() const {
  std::string out;
  for (const auto& e : Transcript()) out += FormatTranscriptEntry(e);
  return out;
}

// Turns one entry into text: a heading by kind, its content, the note if there is one, and the
// result. A checked and grayed menu item "Open" with id 12 becomes "  [x] Open (12) grayed".
std::string FormatTranscriptEntry(const TranscriptEntry& e) {
  std::ostringstream out;
  switch (e.kind) {
    case TranscriptEntry::Kind::MessageBox: {
      out << "message box " << Quote(e.title) << " [";
      for (std::size_t i = 0; i < e.buttons.size(); ++i) out << (i ? " " : "") << ToUtf8(e.buttons[i]);
      out << "]\n  " << ToUtf8(e.text) << "\n";
      break;
    }
    case TranscriptEntry::Kind::Menu:
      out << "menu at " << e.at.x << "," << e.at.y << ((e.style & TPM_RIGHTALIGN) ? " right-aligned" : "") << "\n";
      for (const auto& item : e.items) {
        // Two spaces plus two for each level: depth 0 starts at column 2, depth 1 at column 4.
        out << std::string(2 + 2 * item.depth, ' ');
        if (item.separator) {
          out << "----\n";
          // Goes on with the next item; a separator has no text, id or state to print.
          continue;
        }
        out << (item.checked ? "[x] " : "") << ToUtf8(item.text);
        if (!item.submenu) out << " (" << item.id << ")";
        if (item.grayed) out << " grayed";
        out << (item.submenu ? " >\n" : "\n");
      }
      break;
    case TranscriptEntry::Kind::Dialog:
      out << "dialog";
      if (e.resource) out << " " << e.resource;
      out << " " << Quote(e.title) << "\n";
      FormatControls(out, e.controls);
      for (const auto& a : e.actions) out << "  * " << ToUtf8(a) << "\n";
      break;
    case TranscriptEntry::Kind::Shell:
      out << "shell " << ToUtf8(e.title) << " " << ToUtf8(e.text) << "\n";
      break;
  }
  if (!e.note.empty()) out << "  note: " << ToUtf8(e.note) << "\n";
  // Shell entries record no choice, so they get no result line.
  if (e.kind != TranscriptEntry::Kind::Shell)
    out << "  -> " << e.result << (e.scripted ? " (scripted)" : " (default)") << "\n";
  return out.str();
}

}  // namespace vl
