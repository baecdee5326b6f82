// Parses .reg text into a list of edits; nothing is applied until the whole text has parsed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vl/registry.h"

namespace vl::reg {

struct RegEdit {
  enum Kind { OpenKey, DeleteKey, SetValue, DeleteValue } kind = OpenKey;
  HKEY root = nullptr;
  std::wstring path;  // for OpenKey / DeleteKey
  std::wstring name;  // for SetValue / DeleteValue
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  int line = 0;
};

class RegFileParser {
 public:
  // False with error() set ("line N: ...") when the text is not a well-formed .reg file.
  bool Parse(std::string_view bytes);
  const std::vector<RegEdit>& edits() const { return edits_; }
  const std::string& error() const { return error_; }

 private:
  bool Fail(int line, const std::string& what);
  bool ParseKeyLine(std::wstring_view line, int number);
  bool ParseValueLine(std::wstring_view line, int number);
  bool ParseData(std::wstring_view text, int number, RegEdit* edit);

  std::vector<RegEdit> edits_;
  std::string error_;
  enum class Section { None, Open, Deleted } section_ = Section::None;
};

// The text of a .reg file: UTF-16 with its byte-order mark, else UTF-8 (an UTF-8 mark is skipped).
std::wstring DecodeRegText(std::string_view bytes);

}  // namespace vl::reg
