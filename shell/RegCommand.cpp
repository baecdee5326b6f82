// vellora reg: registration and settings by hand, in the registry's .reg text or one value at a time.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "PageFile.h"
#include "CommandLine.h"
#include "ShellCommand.h"
#include "vl/registry.h"
#include "vl/text.h"

namespace {

// Each doubled backslash prints as one, so the separator shown for REG_MULTI_SZ is the two
// characters \0 that ParseData splits on.
const char* const kUsage =
    "Usage: vellora reg import FILE\n"
    "       vellora reg export KEY\n"
    "       vellora reg query KEY [VALUE]\n"
    "       vellora reg set KEY VALUE TYPE DATA\n"
    "       vellora reg delete KEY [VALUE]\n"
    "\n"
    "Reads and changes the registry of the state folder ($VELLORA_HOME, machine hive in $VELLORA_MACHINE).\n"
    "KEY starts with HKCU\\, HKLM\\ or HKCR\\ (or the full root names). VALUE \"@\" is the key's default value.\n"
    "\n"
    "  import FILE   applies a .reg file (\"Windows Registry Editor Version 5.00\"); a malformed file\n"
    "                is refused whole, naming its line. FILE \"-\" reads standard input.\n"
    "  export KEY    prints the key and everything below it as .reg text.\n"
    "  query KEY     prints the key's values and subkeys; with VALUE, that value only.\n"
    "  set           writes one value, creating the key. TYPE is REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ\n"
    "                (DATA's strings separated by \\0), REG_DWORD (decimal or 0x hex), REG_BINARY or\n"
    "                REG_NONE (DATA in hex digits, commas allowed).\n"
    "  delete KEY    deletes the key and its subtree; with VALUE, that value only.\n"
    "\n"
    "Exit status: 0 on success, 1 when the registry refuses or a key or value is missing, 2 on bad usage.\n";

// A KEY argument after ParseKey. The path is relative to root and is empty when the argument names
// a root key itself, which Delete relies on.
struct KeyArg {
  HKEY root = nullptr;
  std::wstring path;
  std::wstring display;  // full root name and path, as printed
};

// HKCU\Software gives the path "Software" and a display text starting with the full root name; for
// a bare root no backslash is added. False means the root was not recognised, and callers answer
// with BadKey.
bool ParseKey(const std::string& text, KeyArg* key) {
  std::wstring wide = vl::FromUtf8(text);
  if (!vl::SplitRegistryPath(wide, &key->root, &key->path)) return false;
  key->display = vl::RootKeyName(key->root) + (key->path.empty() ? L"" : L"\\" + key->path);
  return true;
}

// The registry API addresses a key's default value by the empty name.
std::wstring ValueName(const std::string& text) { return text == "@" ? std::wstring() : vl::FromUtf8(text); }

// Codes without their own wording keep their number, so the cause can still be looked up.
std::string ErrorText(LONG err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
      return "not found";
    case ERROR_ACCESS_DENIED:
      return "access denied";
    case ERROR_BAD_PATHNAME:
      return "bad key path";
    case ERROR_INVALID_PARAMETER:
      return "invalid name";
    case ERROR_REGISTRY_CORRUPT:
      return "the hive file is damaged";
    case ERROR_CANTOPEN:
      return "the hive file cannot be opened";
    default:
      return "error " + std::to_string(err);
  }
}

// Status 2 marks bad usage, as opposed to the 1 that Refused gives when the registry itself says
// no.
int BadKey(const std::string& text) {
  return shell::Fail("KEY '" + text + "' must start with HKCU\\, HKLM\\ or HKCR\\", 2);
}

int Refused(const std::string& what, LONG err) { return shell::Fail(what + ": " + ErrorText(err), 1); }

// Searched both ways: by number in TypeName and by name in Set. REG_QWORD is listed so that query
// can name it, though Set turns it down.
const struct {
  const char* name;
  DWORD type;
} kTypes[] = {{"REG_NONE", REG_NONE},     {"REG_SZ", REG_SZ},       {"REG_EXPAND_SZ", REG_EXPAND_SZ},
              {"REG_BINARY", REG_BINARY}, {"REG_DWORD", REG_DWORD}, {"REG_MULTI_SZ", REG_MULTI_SZ},
              {"REG_QWORD", REG_QWORD}};

// A type outside the table prints as its number in hex, for example type 6 as REG_0x6.
std::string TypeName(DWORD type) {
  for (const auto& t : kTypes)
    if (t.type == type) return t.name;
  return "REG_0x" + [&] {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", type);
    return std::string(buf);
  }();
}

// Two digits per byte without separators, so 01 and AB become "01AB", a form that ParseData reads
// back for REG_BINARY. The buffer needs three characters: two digits and the terminator.
std::string Hex(const std::vector<BYTE>& data) {
  std::string out;
  char buf[4];
  for (BYTE b : data) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    out += buf;
  }
  return out;
}

// Turns stored bytes into the text that query prints. The strings "a" and "b" of a REG_MULTI_SZ
// come out as a\0b, with the separator spelled as two visible characters.
std::string FormatData(DWORD type, const std::vector<BYTE>& data) {
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      return vl::ToUtf8(vl::RegStringFromData(data.data(), data.size()));
    case REG_MULTI_SZ: {
      std::string out;
      for (const auto& s : vl::RegMultiStringFromData(data.data(), data.size()))
        out += (out.empty() ? "" : "\\0") + vl::ToUtf8(s);
      return out;
    }
    case REG_DWORD:
      // The registry does not force a REG_DWORD to hold four bytes; other lengths are shown as
      // plain hex instead of being read past their end.
      if (data.size() == 4) {
        char buf[16];
        // The bytes are stored lowest first, so 10 00 00 00 prints as 0x10. The top byte is
        // widened to DWORD before the shift because a shift by 24 in int could reach the sign bit.
        std::snprintf(buf, sizeof buf, "0x%x",
                      data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<DWORD>(data[3]) << 24));
        return buf;
      }
      return Hex(data);
    default:
      return Hex(data);
  }
}

// The counterpart of FormatData: builds the bytes to store from the DATA argument. The string
// types accept every text; the numeric and hex ones return false on malformed input, which Set
// reports as bad usage.
bool ParseData(DWORD type, const std::string& text, std::vector<BYTE>* data) {
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      *data = vl::RegStringData(vl::FromUtf8(text));
      return true;
    case REG_MULTI_SZ: {
      std::vector<std::wstring> parts;
      std::size_t start = 0;
      // Splits at a literal backslash followed by 0. For a\0b the separator is at 1, "a" is
      // stored, start moves to 3, and the remainder "b" is added after the loop.
      for (std::size_t sep; (sep = text.find("\\0", start)) != std::string::npos; start = sep + 2)
        parts.push_back(vl::FromUtf8(text.substr(start, sep - start)));
      parts.push_back(vl::FromUtf8(text.substr(start)));
      // Empty DATA yields one empty part; clearing it stores a list of no strings rather than a
      // list holding an empty one.
      if (parts.size() == 1 && parts[0].empty()) parts.clear();
      *data = vl::RegMultiStringData(parts);
      return true;
    }
    case REG_DWORD: {
      // strtoull accepts a minus sign and wraps the value round instead of failing, hence the
      // check up front.
      if (text.empty() || text[0] == '-') return false;
      char* end = nullptr;
      errno = 0;
      unsigned long long v = std::strtoull(text.c_str(), &end, 0);
      // Three separate failures: a number beyond 64 bits sets errno, trailing characters leave
      // *end nonzero, and a value that fits 64 bits but not 32 fails the comparison. An accepted
      // value is stored lowest byte first, so 0x12345678 becomes 78 56 34 12.
      if (errno || *end || v > 0xFFFFFFFFull) return false;
      *data = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 24)};
      return true;
    }
    // REG_BINARY and REG_NONE arrive here. Commas and spaces are dropped first, so "01,ab" is read
    // as 01ab and gives two bytes, while "01,a" leaves three digits and is refused.
    default: {
      std::string digits;
      for (char c : text)
        if (c != ',' && c != ' ') digits += c;
      if (digits.size() % 2) return false;
      data->clear();
      for (std::size_t i = 0; i < digits.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = digits.substr(i, 2);
        long b = std::strtol(pair.c_str(), &end, 16);
        // strtol would also take a sign or white space before a digit, as in "+1", so the first
        // character is checked on its own; *end catches a bad second one.
        if (*end || !std::isxdigit(static_cast<unsigned char>(pair[0]))) return false;
        data->push_back(static_cast<BYTE>(b));
      }
      return true;
    }
  }
}

// A named file passes the checks and size limit of ReadLocalFile; "-" is read from standard input
// to its end.
int Import(const std::vector<std::string>& args) {
  if (args.size() != 1) return shell::Fail("reg import takes one FILE (see 'vellora reg --help')", 2);
  std::string text;
  if (args[0] == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), {});
  } else {
    std::string error;
    if (!shell::ReadLocalFile(args[0], &text, &error)) return shell::Fail(error, 1);
  }
  auto result = vl::ImportRegText(text);
  if (!result.ok) return shell::Fail(args[0] + ": " + result.message, 1);
  return 0;
}

int Export(const std::vector<std::string>& args) {
  KeyArg key;
  if (args.size() != 1) return shell::Fail("reg export takes one KEY (see 'vellora reg --help')", 2);
  if (!ParseKey(args[0], &key)) return BadKey(args[0]);
  // The text is collected first and printed only on success, so a refused export writes nothing to
  // standard output.
  std::string text;
  if (LONG err = vl::ExportRegText(key.root, key.path, &text)) return Refused(vl::ToUtf8(key.display), err);
  std::cout << text;
  return 0;
}

// Fetches the value at an index in two calls: the first learns the data size, the second fills the
// resized buffer. A nonzero result, including the one for an index past the last value, ends the
// loop in Query.
LONG ReadValue(HKEY key, DWORD index, std::wstring* name, DWORD* type, std::vector<BYTE>* data) {
  // Value names are limited to 16383 characters; one more leaves room for the terminator.
  std::vector<wchar_t> buffer(16384);
  DWORD nameSize = static_cast<DWORD>(buffer.size()), size = 0;
  LONG err = RegEnumValue(key, index, buffer.data(), &nameSize, nullptr, type, nullptr, &size);
  if (err) return err;
  data->resize(size);
  // The first call replaced nameSize with the length of the name, so the full capacity has to be
  // set again.
  nameSize = static_cast<DWORD>(buffer.size());
  if ((err = RegEnumValue(key, index, buffer.data(), &nameSize, nullptr, type, data->data(), &size))) return err;
  data->resize(size);
  name->assign(buffer.data(), nameSize);
  return ERROR_SUCCESS;
}

void PrintValue(const std::wstring& name, DWORD type, const std::vector<BYTE>& data) {
  std::cout << "    " << (name.empty() ? "(Default)" : vl::ToUtf8(name)) << "    " << TypeName(type) << "    "
            << FormatData(type, data) << "\n";
}

// With VALUE prints that value alone, otherwise the values and then the direct subkeys, without
// descending into them.
int Query(const std::vector<std::string>& args) {
  KeyArg arg;
  if (args.empty() || args.size() > 2) return shell::Fail("reg query takes KEY [VALUE] (see 'vellora reg --help')", 2);
  if (!ParseKey(args[0], &arg)) return BadKey(args[0]);
  HKEY key = nullptr;
  if (LONG err = RegOpenKeyEx(arg.root, arg.path.c_str(), 0, KEY_READ, &key))
    return Refused(vl::ToUtf8(arg.display), err);
  int status = 0;
  if (args.size() == 2) {
    const std::wstring name = ValueName(args[1]);
    DWORD type = 0, size = 0;
    // A null data pointer asks for the type and size only; the second call below fetches the
    // bytes.
    LONG err = RegQueryValueEx(key, name.c_str(), nullptr, &type, nullptr, &size);
    std::vector<BYTE> data(size);
    if (!err) err = RegQueryValueEx(key, name.c_str(), nullptr, &type, data.data(), &size);
    data.resize(size);
    if (err) {
      // Stored rather than returned, so that control still reaches RegCloseKey.
      status = Refused("value " + args[1], err);
    } else {
      std::cout << vl::ToUtf8(arg.display) << "\n";
      PrintValue(name, type, data);
    }
  } else {
    std::cout << vl::ToUtf8(arg.display) << "\n";
    std::wstring name;
    DWORD type = 0;
    std::vector<BYTE> data;
    for (DWORD i = 0; ReadValue(key, i, &name, &type, &data) == ERROR_SUCCESS; ++i) PrintValue(name, type, data);
    // Key names are limited to 255 characters, plus the terminator.
    wchar_t sub[256];
    bool first = true;
    for (DWORD i = 0;; ++i) {
      // Reset on each pass because the call overwrites n with the length of the name it returned.
      DWORD n = 256;
      if (RegEnumKeyEx(key, i, sub, &n, nullptr, nullptr, nullptr, nullptr)) break;
      // The blank line separates values from subkeys and appears only when there is a subkey.
      if (first) std::cout << "\n";
      first = false;
      std::cout << vl::ToUtf8(arg.display) << "\\" << vl::ToUtf8(std::wstring(sub, n)) << "\n";
    }
  }
  RegCloseKey(key);
  return status;
}

// TYPE and DATA are checked before RegCreateKeyEx, so a usage error does not leave a newly created
// key behind.
int Set(const std::vector<std::string>& args) {
  KeyArg arg;
  if (args.size() != 4) return shell::Fail("reg set takes KEY VALUE TYPE DATA (see 'vellora reg --help')", 2);
  if (!ParseKey(args[0], &arg)) return BadKey(args[0]);
  DWORD type = 0;
  // A separate flag is needed because REG_NONE is 0, the same as the initial type.
  bool known = false;
  for (const auto& t : kTypes)
    if (args[2] == t.name) type = t.type, known = true;
  if (!known || type == REG_QWORD) return shell::Fail("unknown TYPE " + args[2], 2);
  std::vector<BYTE> data;
  if (!ParseData(type, args[3], &data)) return shell::Fail("DATA '" + args[3] + "' is not a valid " + args[2], 2);
  HKEY key = nullptr;
  if (LONG err = RegCreateKeyEx(arg.root, arg.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
    return Refused(vl::ToUtf8(arg.display), err);
  LONG err = RegSetValueEx(key, ValueName(args[1]).c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
  // The handle is closed before the result is examined, so success and failure share one path.
  RegCloseKey(key);
  return err ? Refused("value " + args[1], err) : 0;
}

// Without VALUE the whole subtree goes, and no handle is opened because RegDeleteTree works from
// the root and path. With VALUE the key is opened and stays, even if that was its last value.
int Delete(const std::vector<std::string>& args) {
  KeyArg arg;
  if (args.empty() || args.size() > 2) return shell::Fail("reg delete takes KEY [VALUE] (see 'vellora reg --help')", 2);
  if (!ParseKey(args[0], &arg)) return BadKey(args[0]);
  if (args.size() == 1) {
    // An empty path would point the tree deletion at everything under the root.
    if (arg.path.empty()) return shell::Fail("a root key cannot be deleted", 2);
    LONG err = RegDeleteTree(arg.root, arg.path.c_str());
    return err ? Refused(vl::ToUtf8(arg.display), err) : 0;
  }
  HKEY key = nullptr;
  if (LONG err = RegOpenKeyEx(arg.root, arg.path.c_str(), 0, KEY_ALL_ACCESS, &key))
    return Refused(vl::ToUtf8(arg.display), err);
  LONG err = RegDeleteValue(key, ValueName(args[1]).c_str());
  RegCloseKey(key);
  return err ? Refused("value " + args[1], err) : 0;
}

// Passes on the arguments after the sub-command name, so the size checks in the handlers count
// operands only. The result of the handler becomes the result of the command.
int Run(const std::vector<std::string>& args) {
  if (args.empty()) return shell::Fail("reg needs a sub-command (see 'vellora reg --help')", 2);
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  const std::string& sub = args[0];
  if (sub == "import") return Import(rest);
  if (sub == "export") return Export(rest);
  if (sub == "query") return Query(rest);
  if (sub == "set") return Set(rest);
  if (sub == "delete") return Delete(rest);
  return shell::Fail("unknown reg sub-command '" + sub + "' (see 'vellora reg --help')", 2);
}

}  // namespace

VL_SHELL_COMMAND(reg, "reg", "read and change the registry, import and export .reg files", kUsage, Run);
