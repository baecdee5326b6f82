// .reg import (all or nothing) and export of a key with its subtree.
#include <cstdio>
#include <functional>

#include "KeyTable.h"
#include "RegFileParser.h"
#include "RegText.h"
#include "vl/registry.h"

namespace vl {

namespace {

using reg::RegEdit;

// current is the key opened by the latest OpenKey edit and carries over between calls, so edits
// must be applied in the order of the text. SetValue and DeleteValue rely on it being open; the
// parser refuses a value line that does not follow an opened key.
LONG ApplyEdit(const RegEdit& edit, HKEY* current) {
  switch (edit.kind) {
    case RegEdit::OpenKey: {
      // At most one key is held open during an import. If the create fails, current stays null and
      // the caller does not close the old handle again.
      if (*current) RegCloseKey(*current);
      *current = nullptr;
      return RegCreateKeyEx(edit.root, edit.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, current, nullptr);
    }
    case RegEdit::DeleteKey: {
      LONG err = RegDeleteTree(edit.root, edit.path.c_str());
      // A key that is already gone counts as deleted, so the same text can be imported twice.
      return err == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : err;
    }
    case RegEdit::SetValue:
      return RegSetValueEx(*current, edit.name.c_str(), 0, edit.type, edit.data.data(),
                           static_cast<DWORD>(edit.data.size()));
    case RegEdit::DeleteValue: {
      LONG err = RegDeleteValue(*current, edit.name.c_str());
      return err == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : err;
    }
  }
  return ERROR_INVALID_PARAMETER;
}

// Runs body inside one write transaction of every hive that can be opened, so that a failure
// part-way leaves both hives as they were.
LONG InHiveTransactions(const std::function<LONG()>& body) {
  std::vector<std::shared_ptr<reg::Hive>> hives;
  for (auto kind : {reg::HiveKind::User, reg::HiveKind::Machine}) {
    std::shared_ptr<reg::Hive> hive;
    if (reg::KeyTable::Instance().GetHive(kind, &hive) == ERROR_SUCCESS) hives.push_back(hive);
  }
  // One level per hive: with two hives, nest(0) enters the first Write, nest(1) the second, and
  // nest(2) runs body inside both.
  std::function<LONG(std::size_t)> nest = [&](std::size_t i) -> LONG {
    return i == hives.size() ? body() : hives[i]->Write([&] { return nest(i + 1); });
  };
  return nest(0);
}

std::string ErrorText(LONG err) {
  switch (err) {
    case ERROR_ACCESS_DENIED:
      return "access denied";
    case ERROR_FILE_NOT_FOUND:
      return "not found";
    case ERROR_BAD_PATHNAME:
      return "bad key path";
    case ERROR_INVALID_PARAMETER:
      return "invalid key name";
    default:
      return "error " + std::to_string(err);
  }
}

}  // namespace

RegImportResult ImportRegText(std::string_view text) {
  RegImportResult result;
  reg::RegFileParser parser;
  if (!parser.Parse(text)) {
    result.message = parser.error();
    return result;
  }
  int failedLine = 0;
  LONG err = InHiveTransactions([&]() -> LONG {
    HKEY current = nullptr;
    LONG e = ERROR_SUCCESS;
    for (const auto& edit : parser.edits()) {
      if ((e = ApplyEdit(edit, &current))) {
        failedLine = edit.line;
        break;
      }
    }
    if (current) RegCloseKey(current);
    return e;
  });
  if (err) {
    result.message = "line " + std::to_string(failedLine) + ": " + ErrorText(err) + "; nothing was imported";
    return result;
  }
  result.ok = true;
  return result;
}

namespace {

// Escaping byte by byte works on UTF-8 because a backslash or quote byte never occurs inside a
// multi-byte character. C:\a becomes "C:\\a", which ReadQuoted turns back.
std::string Quote(const std::wstring& s) {
  std::string out = "\"";
  for (char c : reg::Utf8(s)) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// REG_SZ bytes that read back exactly from "text": one terminator at the end, no other nulls, no line breaks.
bool IsPlainString(const std::vector<BYTE>& data) {
  if (data.size() < 2 || data.size() % 2) return false;
  for (std::size_t i = 0; i + 2 < data.size(); i += 2) {
    const unsigned unit = data[i] | (data[i + 1] << 8);
    // The parser cuts text into lines before it looks at quotes, so a line break inside a quoted
    // string would split the value. The surrogate range covers both halves of a pair, so such text
    // goes out as hex bytes.
    if (unit == 0 || unit == '\r' || unit == '\n' || (unit >= 0xD800 && unit <= 0xDFFF)) return false;
  }
  return data[data.size() - 2] == 0 && data[data.size() - 1] == 0;
}

// hex lists wrap like the system's editor writes them: a backslash, then two spaces on the next line.
void AppendHex(std::string& line, std::string& out, const std::vector<BYTE>& data) {
  char buf[4];
  for (std::size_t i = 0; i < data.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", data[i]);
    line += buf;
    if (i + 1 == data.size()) break;
    line += ',';
    // Tested after the comma, so a break falls between bytes. A continuation line starts at 2
    // characters and grows by 3 for each byte, so it wraps after 25 bytes, at 77. The unfinished
    // last line is left for AppendValue to write.
    if (line.size() > 76) {
      out += line + "\\\n";
      line = "  ";
    }
  }
}

void AppendValue(const reg::StoredValue& v, std::string& out) {
  std::string line = v.name.empty() ? "@" : Quote(v.name);
  line += '=';
  if (v.type == REG_SZ && IsPlainString(v.data)) {
    line += Quote(RegStringFromData(v.data.data(), v.data.size()));
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    // A REG_DWORD of another length misses this branch and keeps its bytes as hex(4):. The data is
    // little-endian: 01 02 00 00 gives dword:00000201.
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x",
                  v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (static_cast<DWORD>(v.data[3]) << 24));
    line += buf;
  } else {
    char buf[24];
    if (v.type == REG_BINARY) std::snprintf(buf, sizeof buf, "hex:");
    else std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
    line += buf;
    AppendHex(line, out, v.data);
  }
  out += line + "\n";
}

LONG ExportKey(HKEY key, const std::wstring& fullName, std::string& out) {
  out += "[" + reg::Utf8(fullName) + "]\n";
  std::vector<BYTE> data;
  std::vector<wchar_t> name(16384);  // the longest value name there can be, on the heap: this recurses
  for (DWORD i = 0;; ++i) {
    DWORD nameSize = static_cast<DWORD>(name.size()), type = 0, size = 0;
    LONG err = RegEnumValue(key, i, name.data(), &nameSize, nullptr, &type, nullptr, &size);
    if (err == ERROR_NO_MORE_ITEMS) break;
    if (err) return err;
    data.resize(size);
    // The first call replaced nameSize with the length of the name. Left at 3 for a
    // three-character name, it would make this call fail with ERROR_MORE_DATA, since the size must
    // count the terminator too.
    nameSize = static_cast<DWORD>(name.size());
    if ((err = RegEnumValue(key, i, name.data(), &nameSize, nullptr, &type, data.data(), &size))) return err;
    data.resize(size);
    AppendValue({std::wstring(name.data(), nameSize), type, data}, out);
  }
  out += "\n";
  for (DWORD i = 0;; ++i) {
    // Room for 255 characters and the terminator; reset on each round because the call overwrites
    // it with the length.
    DWORD nameSize = 256;
    LONG err = RegEnumKeyEx(key, i, name.data(), &nameSize, nullptr, nullptr, nullptr, nullptr);
    if (err == ERROR_NO_MORE_ITEMS) break;
    if (err) return err;
    const std::wstring childName(name.data(), nameSize);
    HKEY child = nullptr;
    if ((err = RegOpenKeyEx(key, childName.c_str(), 0, KEY_READ, &child))) return err;
    err = ExportKey(child, fullName + L"\\" + childName, out);
    // Closed before err is looked at, so a failure deep in the tree leaves no handle open on the
    // way up.
    RegCloseKey(child);
    if (err) return err;
  }
  return ERROR_SUCCESS;
}

}  // namespace

LONG ExportRegText(HKEY root, const std::wstring& subKey, std::string* text) {
  const std::wstring rootName = RootKeyName(root);
  // Only a predefined root has a name to put in the headings, so a handle from RegOpenKeyEx is
  // refused here.
  if (rootName.empty()) return ERROR_INVALID_HANDLE;
  HKEY key = nullptr;
  if (LONG err = RegOpenKeyEx(root, subKey.c_str(), 0, KEY_READ, &key)) return err;
  std::string out = "Windows Registry Editor Version 5.00\n\n";
  LONG err = ExportKey(key, subKey.empty() ? rootName : rootName + L"\\" + subKey, out);
  RegCloseKey(key);
  // ExportKey may stop with out half filled, so the caller's text is replaced only after the whole
  // subtree was read.
  if (!err) *text = std::move(out);
  return err;
}

}  // namespace vl
