/*
 * Turns the bytes of a .reg text into an ordered list of edits without touching the registry. The
 * bytes are decoded to wide text and cut into lines, and hex data spread over several lines is
 * joined before the logical line goes to the key or the value parser. section_ carries the state
 * between lines: a value is accepted only while the latest key line opened a key, so edits applied
 * in order find a key for their values. The first error empties the list, records a message with
 * its line number and ends the parse.
 */
#include "RegFileParser.h"

#include "RegText.h"

namespace vl::reg {

namespace {

// The first line that is neither blank nor a comment must equal this exactly, case included, once
// trimmed.
constexpr std::wstring_view kHeader = L"Windows Registry Editor Version 5.00";

// Returns a view into the argument, so the text behind it must outlive the result.
std::wstring_view Trim(std::wstring_view s) {
  while (!s.empty() && (s.front() == L' ' || s.front() == L'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == L' ' || s.back() == L'\t')) s.remove_suffix(1);
  return s;
}

bool StartsWith(std::wstring_view s, std::wstring_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// -1 marks a character that is no hex digit; callers test for it before adding the digit to a
// number.
int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// A quoted string at the start of s with \\ and \" escapes; sets *consumed to the characters read.
bool ReadQuoted(std::wstring_view s, std::wstring* out, std::size_t* consumed) {
  if (s.empty() || s.front() != L'"') return false;
  out->clear();
  for (std::size_t i = 1; i < s.size(); ++i) {
    // Text after the closing quote is left to the caller. For "a\"b"=1 the name is a"b and
    // consumed is 6, the index of the equals sign.
    if (s[i] == L'"') {
      *consumed = i + 1;
      return true;
    }
    if (s[i] == L'\\') {
      // Any other escape fails, as does a backslash at the very end, which has nothing to escape.
      if (i + 1 >= s.size() || (s[i + 1] != L'\\' && s[i + 1] != L'"')) return false;
      ++i;
    }
    *out += s[i];
  }
  return false;
}

// "12,ab,\n  0f" (continuations already joined) -> bytes. Empty text is no bytes.
bool ReadHexBytes(std::wstring_view s, std::vector<BYTE>* out) {
  out->clear();
  s = Trim(s);
  if (s.empty()) return true;
  while (true) {
    s = Trim(s);
    // Takes one or two digits, so "f" is the byte 0f. In "123" the 3 is left over where a comma
    // must stand, and the list is refused.
    std::size_t n = 0;
    int value = 0;
    while (n < s.size() && n < 2 && HexDigit(s[n]) >= 0) value = value * 16 + HexDigit(s[n++]);
    if (n == 0) return false;
    out->push_back(static_cast<BYTE>(value));
    s = Trim(s.substr(n));
    if (s.empty()) return true;
    if (s.front() != L',') return false;
    s.remove_prefix(1);
    // Only one comma may trail: in "12,,ab" the next round starts at a comma, finds no digit and
    // fails.
    if (Trim(s).empty()) return true;  // a trailing comma
  }
}

std::vector<std::wstring> SplitLines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  std::wstring current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    // CR, LF and CR LF each end one line. Blank lines are kept, so that index plus one is the line
    // number shown in errors.
    if (c == L'\r' || c == L'\n') {
      lines.push_back(std::move(current));
      current.clear();
      if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    } else {
      current += c;
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

}  // namespace

std::wstring DecodeRegText(std::string_view bytes) {
  auto utf16 = [&](bool little) {
    std::vector<BYTE> units;
    // Starts behind the two-byte mark and reorders each pair to little-endian, the order
    // RegStringFromData reads. An odd last byte is dropped.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      units.push_back(static_cast<BYTE>(bytes[i + (little ? 0 : 1)]));
      units.push_back(static_cast<BYTE>(bytes[i + (little ? 1 : 0)]));
    }
    units.push_back(0);
    units.push_back(0);
    return RegStringFromData(units.data(), units.size());
  };
  if (bytes.size() >= 2 && static_cast<BYTE>(bytes[0]) == 0xFF && static_cast<BYTE>(bytes[1]) == 0xFE)
    return utf16(true);
  if (bytes.size() >= 2 && static_cast<BYTE>(bytes[0]) == 0xFE && static_cast<BYTE>(bytes[1]) == 0xFF)
    return utf16(false);
  // Left in place, the mark would become the first character of the text and the header comparison
  // would fail.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return Wide(bytes);
}

// Returns false so that callers can report and leave in one statement. Clearing the edits means a
// failed parse never exposes a partial list.
bool RegFileParser::Fail(int line, const std::string& what) {
  error_ = "line " + std::to_string(line) + ": " + what;
  edits_.clear();
  return false;
}

bool RegFileParser::Parse(std::string_view bytes) {
  edits_.clear();
  error_.clear();
  section_ = Section::None;
  const auto lines = SplitLines(DecodeRegText(bytes));
  bool header = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Taken before continuation lines are joined, so an error in wrapped hex data names the line
    // where the value starts.
    const int number = static_cast<int>(i + 1);
    std::wstring logical(Trim(lines[i]));
    // Also makes sure that front() and back() below have a character to look at.
    if (logical.empty() || logical.front() == L';') continue;
    if (!header) {
      if (logical != kHeader) return Fail(number, "not a registry file (expected \"" + Utf8(kHeader) + "\")");
      header = true;
      continue;
    }
    // Hex data may go on over several lines, each but the last ending in a backslash.
    while (logical.back() == L'\\' && logical.find(L"=hex") != std::wstring::npos && i + 1 < lines.size()) {
      logical.pop_back();
      logical += Trim(lines[++i]);
      if (logical.empty()) break;
    }
    bool ok = logical.front() == L'[' ? ParseKeyLine(logical, number) : ParseValueLine(logical, number);
    if (!ok) return false;
  }
  // Reached when the text is empty or holds nothing but blank lines and comments.
  if (!header) return Fail(1, "not a registry file (expected \"" + Utf8(kHeader) + "\")");
  return true;
}

bool RegFileParser::ParseKeyLine(std::wstring_view line, int number) {
  if (line.back() != L']') return Fail(number, "a key line must end with ']'");
  // There are at least two characters here, because a lone "[" has already failed the test for the
  // closing bracket.
  line = line.substr(1, line.size() - 2);
  RegEdit edit;
  edit.kind = RegEdit::OpenKey;
  edit.line = number;
  if (!line.empty() && line.front() == L'-') {
    edit.kind = RegEdit::DeleteKey;
    line.remove_prefix(1);
  }
  if (!SplitRegistryPath(line, &edit.root, &edit.path))
    return Fail(number, "unknown root key in \"" + Utf8(line) + "\"");
  if (edit.path.find(L"\\\\") != std::wstring::npos || (!edit.path.empty() && edit.path.front() == L'\\'))
    return Fail(number, "empty key name in \"" + Utf8(line) + "\"");
  // Without this, [-HKCU] would reach RegDeleteTree as a delete with an empty path below the root.
  if (edit.kind == RegEdit::DeleteKey && edit.path.empty()) return Fail(number, "a root key cannot be deleted");
  section_ = edit.kind == RegEdit::OpenKey ? Section::Open : Section::Deleted;
  edits_.push_back(std::move(edit));
  return true;
}

bool RegFileParser::ParseValueLine(std::wstring_view line, int number) {
  if (line.front() != L'"' && line.front() != L'@') return Fail(number, "expected a key or a value");
  if (section_ == Section::None) return Fail(number, "a value before any key");
  if (section_ == Section::Deleted) return Fail(number, "a value under a deleted key");
  RegEdit edit;
  edit.line = number;
  // Fits "@", whose name stays empty and so means the key's default value; for a quoted name
  // ReadQuoted sets the length.
  std::size_t used = 1;
  if (line.front() == L'"' && !ReadQuoted(line, &edit.name, &used)) return Fail(number, "unterminated value name");
  auto rest = Trim(line.substr(used));
  if (rest.empty() || rest.front() != L'=') return Fail(number, "expected '=' after the value name");
  if (!ParseData(Trim(rest.substr(1)), number, &edit)) return false;
  edits_.push_back(std::move(edit));
  return true;
}

bool RegFileParser::ParseData(std::wstring_view text, int number, RegEdit* edit) {
  edit->kind = RegEdit::SetValue;
  if (text == L"-") {
    edit->kind = RegEdit::DeleteValue;
    return true;
  }
  if (!text.empty() && text.front() == L'"') {
    std::wstring value;
    std::size_t used = 0;
    if (!ReadQuoted(text, &value, &used)) return Fail(number, "unterminated string");
    if (!Trim(text.substr(used)).empty()) return Fail(number, "text after the closing quote");
    edit->type = REG_SZ;
    // The terminating null becomes part of the data, so even "" is stored as two bytes.
    edit->data = RegStringData(value);
    return true;
  }
  if (StartsWith(text, L"dword:")) {
    auto digits = text.substr(6);
    // Eight hex digits fill 32 bits, so v cannot overflow below. dword:1f gives 31, stored as 1f
    // 00 00 00.
    if (digits.empty() || digits.size() > 8) return Fail(number, "dword: needs 1 to 8 hex digits");
    DWORD v = 0;
    for (wchar_t c : digits) {
      if (HexDigit(c) < 0) return Fail(number, "dword: needs 1 to 8 hex digits");
      v = v * 16 + static_cast<DWORD>(HexDigit(c));
    }
    edit->type = REG_DWORD;
    edit->data = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                  static_cast<BYTE>(v >> 24)};
    return true;
  }
  if (StartsWith(text, L"hex")) {
    auto rest = text.substr(3);
    DWORD type = REG_BINARY;
    if (!rest.empty() && rest.front() == L'(') {
      auto close = rest.find(L')');
      // close counts from the opening bracket at 0, so 1 means empty brackets and 9 means eight
      // digits, the most a DWORD holds. For hex(2): it is 2, and the type becomes 2,
      // REG_EXPAND_SZ.
      if (close == std::wstring_view::npos || close == 1 || close > 9) return Fail(number, "bad hex(type)");
      type = 0;
      for (wchar_t c : rest.substr(1, close - 1)) {
        if (HexDigit(c) < 0) return Fail(number, "bad hex(type)");
        type = type * 16 + static_cast<DWORD>(HexDigit(c));
      }
      rest.remove_prefix(close + 1);
    }
    if (rest.empty() || rest.front() != L':') return Fail(number, "expected ':' after hex");
    if (!ReadHexBytes(rest.substr(1), &edit->data)) return Fail(number, "bad hex byte list");
    edit->type = type;
    return true;
  }
  return Fail(number, "unknown value data \"" + Utf8(text.substr(0, 40)) + "\"");
}

}  // namespace vl::reg
