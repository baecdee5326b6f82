/*
 * Turns resource script text into a ResourceTable and checks it on the way. ParseResourceScript
 * walks the lines, gathers a menu, dialog, version or stringtable block up to its matching end,
 * and runs the parser for that kind. For menus, dialogs and the version block the parsed result is
 * dropped and the block's text is stored, so the same parsers can be run again on a stored
 * resource. String tables go straight into the string map, and one-line statements are stored as
 * decoded bytes. Tokenize splits the lines for the script and block parsers alike, so its word
 * rules shape the whole format.
 */
#include "ResourceScript.h"

#include <cstdlib>
#include <sstream>
#include <unordered_map>

#include "vl/text.h"
#include "vl/windialogs.h"
#include "vl/winmenus.h"

namespace vl::win {
namespace {

// Empty lines are kept so that an index plus one is the line number shown in error messages. A
// final newline adds no extra empty line, which ParseStringTable relies on to find `end` in the
// last place.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    // getline removes only the '\n', so a script with CRLF endings would otherwise keep '\r' in
    // the last word of a line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two digits make one byte, high half first: "4d" gives 4 * 16 + 13 = 77. An odd length or a
// character that is not a hex digit fails, and then `out` may already hold some bytes. Empty input
// succeeds with no bytes.
bool DecodeHex(const std::string& hex, std::string* out) {
  if (hex.size() % 2) return false;
  out->clear();
  out->reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexValue(hex[i]), lo = HexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

// Built once, on the first call. Lookup is by exact, case-sensitive name, and ordinary and
// extended styles share the map, so the caller must pick the right target field. A name whose
// value is 0, such as SS_LEFT, is accepted and adds no bits. The BS_ kinds are numbers and not
// separate bits: BS_DEFPUSHBUTTON|BS_CHECKBOX is 1|2 = 3, which is BS_AUTOCHECKBOX.
const std::unordered_map<std::string, DWORD>& FlagNames() {
  static const std::unordered_map<std::string, DWORD> names = {{"WS_POPUP", WS_POPUP},
                                                               {"WS_CHILD", WS_CHILD},
                                                               {"WS_VISIBLE", WS_VISIBLE},
                                                               {"WS_DISABLED", WS_DISABLED},
                                                               {"WS_CLIPSIBLINGS", WS_CLIPSIBLINGS},
                                                               {"WS_CLIPCHILDREN", WS_CLIPCHILDREN},
                                                               {"WS_CAPTION", WS_CAPTION},
                                                               {"WS_BORDER", WS_BORDER},
                                                               {"WS_DLGFRAME", WS_DLGFRAME},
                                                               {"WS_VSCROLL", WS_VSCROLL},
                                                               {"WS_HSCROLL", WS_HSCROLL},
                                                               {"WS_SYSMENU", WS_SYSMENU},
                                                               {"WS_THICKFRAME", WS_THICKFRAME},
                                                               {"WS_GROUP", WS_GROUP},
                                                               {"WS_TABSTOP", WS_TABSTOP},
                                                               {"WS_OVERLAPPEDWINDOW", WS_OVERLAPPEDWINDOW},
                                                               {"WS_EX_CLIENTEDGE", WS_EX_CLIENTEDGE},
                                                               {"WS_EX_DLGMODALFRAME", WS_EX_DLGMODALFRAME},
                                                               {"WS_EX_TOOLWINDOW", WS_EX_TOOLWINDOW},
                                                               {"WS_EX_TOPMOST", WS_EX_TOPMOST},
                                                               {"DS_MODALFRAME", DS_MODALFRAME},
                                                               {"DS_SETFONT", DS_SETFONT},
                                                               {"DS_CENTER", DS_CENTER},
                                                               {"DS_SHELLFONT", DS_SHELLFONT},
                                                               {"SS_LEFT", SS_LEFT},
                                                               {"SS_CENTER", SS_CENTER},
                                                               {"SS_RIGHT", SS_RIGHT},
                                                               {"SS_ICON", SS_ICON},
                                                               {"SS_BLACKFRAME", SS_BLACKFRAME},
                                                               {"SS_ETCHEDFRAME", SS_ETCHEDFRAME},
                                                               {"SS_NOPREFIX", SS_NOPREFIX},
                                                               {"BS_PUSHBUTTON", BS_PUSHBUTTON},
                                                               {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
                                                               {"BS_CHECKBOX", BS_CHECKBOX},
                                                               {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX},
                                                               {"BS_RADIOBUTTON", BS_RADIOBUTTON},
                                                               {"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON},
                                                               {"BS_3STATE", BS_3STATE},
                                                               {"BS_AUTO3STATE", BS_AUTO3STATE},
                                                               {"BS_GROUPBOX", BS_GROUPBOX},
                                                               {"BS_MULTILINE", BS_MULTILINE},
                                                               {"ES_LEFT", ES_LEFT},
                                                               {"ES_MULTILINE", ES_MULTILINE},
                                                               {"ES_AUTOHSCROLL", ES_AUTOHSCROLL},
                                                               {"ES_READONLY", ES_READONLY},
                                                               {"CBS_SIMPLE", CBS_SIMPLE},
                                                               {"CBS_DROPDOWN", CBS_DROPDOWN},
                                                               {"CBS_DROPDOWNLIST", CBS_DROPDOWNLIST},
                                                               {"CBS_SORT", CBS_SORT},
                                                               {"CBS_HASSTRINGS", CBS_HASSTRINGS},
                                                               {"CBS_AUTOHSCROLL", CBS_AUTOHSCROLL},
                                                               {"LVS_REPORT", LVS_REPORT},
                                                               {"LVS_LIST", LVS_LIST},
                                                               {"LVS_SINGLESEL", LVS_SINGLESEL},
                                                               {"LVS_SHOWSELALWAYS", LVS_SHOWSELALWAYS},
                                                               {"LVS_NOCOLUMNHEADER", LVS_NOCOLUMNHEADER},
                                                               {"LVS_NOSORTHEADER", LVS_NOSORTHEADER},
                                                               {"HDS_HIDDEN", HDS_HIDDEN}};
  return names;
}

bool ParseVersionNumber(const std::string& word, DWORD* ms, DWORD* ls) {
  unsigned parts[4] = {0, 0, 0, 0};
  int n = 0;
  std::string cur;
  // The loop runs one step past the last character so that the end of the word closes the final
  // part just as a separator does.
  for (std::size_t i = 0; i <= word.size(); ++i) {
    if (i == word.size() || word[i] == '.' || word[i] == ',') {
      // Rejects an empty part, as in "1..2" or a trailing dot, and a fifth part, which would not
      // fit in the array.
      if (cur.empty() || n == 4) return false;
      char* end = nullptr;
      unsigned long v = std::strtoul(cur.c_str(), &end, 10);
      // A larger part would spill into its neighbour's 16 bits when the parts are packed.
      if (*end || v > 0xffff) return false;
      parts[n++] = static_cast<unsigned>(v);
      cur.clear();
    } else {
      cur.push_back(word[i]);
    }
  }
  *ms = (parts[0] << 16) | parts[1];
  *ls = (parts[2] << 16) | parts[3];
  return true;
}

bool StartsBlock(const std::string& keyword) {
  return keyword == "menu" || keyword == "dialog" || keyword == "version" || keyword == "stringtable";
}

// The lines of a block from its header to its matching `end`; false when the end is missing.
bool CollectBlock(const std::vector<std::string>& lines, std::size_t* i, std::string* block) {
  // The header itself raises the depth to 1, so the `end` that brings it back to 0 belongs to this
  // block. A menu with one popup goes 1, 2, 1, 0. On success `*i` stays on that `end` line, and
  // the caller's loop steps past it.
  int depth = 0;
  for (; *i < lines.size(); ++*i) {
    auto words = Tokenize(lines[*i]);
    *block += lines[*i] + "\n";
    // Blank and comment lines are already copied into the block by now; the block parsers skip
    // them in their turn.
    if (words.empty()) continue;
    if (words[0] == "end") {
      if (--depth == 0) return true;
    } else if (StartsBlock(words[0]) || words[0] == "popup") {
      ++depth;
    }
  }
  return false;
}

bool ParseStringTable(const std::string& block, std::map<UINT, std::wstring>* out) {
  auto lines = SplitLines(block);
  // Skips the header in the first line and `end` in the last, as CollectBlock delivers them.
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    auto w = Tokenize(lines[i]);
    if (w.empty()) continue;
    long long id = 0;
    // An empty string must be written as "" because a line needs exactly two words. A repeated id
    // replaces the earlier text, also across several tables, since they fill the same map.
    if (w.size() != 2 || !ParseNumber(w[0], &id)) return false;
    (*out)[static_cast<UINT>(id)] = FromUtf8(w[1]);
  }
  return true;
}

// These are Win32's predefined resource type numbers, so a lookup with RT_MENU, which is 4, finds
// a `menu` block. An unlisted keyword gives an empty name, which ParseResourceScript reports as an
// unknown statement.
ResourceName TypeOfKeyword(const std::string& k) {
  if (k == "menu") return ResourceName{4, L""};
  if (k == "dialog") return ResourceName{5, L""};
  if (k == "version") return ResourceName{16, L""};
  if (k == "icon") return ResourceName{14, L""};
  if (k == "rcdata") return ResourceName{10, L""};
  if (k == "typelib") return ResourceName{0, L"TYPELIB"};
  return ResourceName{};
}

}  // namespace

bool ResourceName::Matches(const ResourceName& other) const {
  // As soon as either side has an id, only the ids count, so an id never matches a name.
  if (id || other.id) return id == other.id;
  return EqualsNoCase(name, other.name);
}

ResourceName ResourceName::Parse(const std::string& word) {
  long long v = 0;
  // Only 1 to 0xffff can be an id, since 0 marks a name. "209" and "0xd1" both give id 209, while
  // "70000" stays a name.
  if (ParseNumber(word, &v) && v > 0 && v <= 0xffff) return ResourceName{static_cast<WORD>(v), L""};
  // "#209" is the Win32 text form of id 209. If no valid id follows the '#', the rest becomes the
  // name without it.
  if (word.size() > 1 && word[0] == '#') return Parse(word.substr(1));
  return ResourceName{0, FromUtf8(word)};
}

ResourceName ResourceName::FromPointer(const wchar_t* p) {
  auto v = reinterpret_cast<ULONG_PTR>(p);
  // Win32 passes an integer id as a pointer whose bits above the low 16 are zero, so such a value
  // must not be dereferenced. A null pointer ends here too, as id 0 with an empty name.
  if ((v >> 16) == 0) return ResourceName{static_cast<WORD>(v), L""};
  if (p[0] == L'#') return Parse(ToUtf8(p + 1));
  return ResourceName{0, p};
}

// With duplicates the first entry in script order wins. The pointer refers into `items` and is
// good only until that vector changes.
const Resource* ResourceTable::Find(const ResourceName& type, const ResourceName& name) const {
  for (const auto& r : items)
    if (r.type.Matches(type) && r.name.Matches(name)) return &r;
  return nullptr;
}

std::vector<std::string> Tokenize(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0, n = line.size();
  while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
  // Only a '#' that opens the line starts a comment; later in the line it is an ordinary
  // character, as in the name #209.
  if (i < n && line[i] == '#') return words;  // a comment line
  while (i < n) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) break;
    std::string word;
    // Quotes are special only at the start of a word, and "" yields an empty word that still
    // counts. A missing closing quote lets the word run to the end of the line.
    if (line[i] == '"') {
      for (++i; i < n && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < n) {
          char c = line[++i];
          // Any other escaped character stands for itself, which covers \" and \\.
          word.push_back(c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c);
        } else {
          word.push_back(line[i]);
        }
      }
      ++i;  // closing quote
    } else {
      while (i < n && line[i] != ' ' && line[i] != '\t') word.push_back(line[i++]);
    }
    words.push_back(std::move(word));
  }
  return words;
}

bool ParseNumber(const std::string& word, long long* out) {
  // Without this test an empty word would pass as 0, because strtoll would stop at the terminator
  // at once.
  if (word.empty()) return false;
  char* end = nullptr;
  // Base 0 reads the prefix: "0x10" is 16, "010" is octal 8 and "10" is 10. `out` is left alone on
  // failure.
  long long v = std::strtoll(word.c_str(), &end, 0);
  if (*end) return false;
  *out = v;
  return true;
}

bool ParseFlags(const std::string& word, DWORD* out) {
  DWORD value = 0;
  std::size_t start = 0;
  // `<=` lets a trailing '|' produce one last empty part, which is neither a name nor a number and
  // so fails. "WS_CHILD|0x4" takes two rounds and gives 0x40000004.
  while (start <= word.size()) {
    std::size_t bar = word.find('|', start);
    std::string part = word.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    long long n = 0;
    auto it = FlagNames().find(part);
    if (it != FlagNames().end()) value |= it->second;
    else if (ParseNumber(part, &n)) value |= static_cast<DWORD>(n);
    else return false;
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  *out = value;
  return true;
}

bool ParseMenuTemplate(const std::string& block, std::vector<MenuItemTemplate>* out) {
  auto lines = SplitLines(block);
  // The top of the stack is the list that receives the next item. It starts with the caller's
  // list, a popup pushes its children and `end` pops, so the menu's own `end` leaves the stack
  // empty.
  std::vector<std::vector<MenuItemTemplate>*> stack{out};
  bool sawHeader = false;
  for (const auto& line : lines) {
    auto w = Tokenize(line);
    if (w.empty()) continue;
    if (!sawHeader) {
      if (w[0] != "menu") return false;
      sawHeader = true;
      continue;
    }
    // The menu has already been closed, so a further statement is an error.
    if (stack.empty()) return false;
    if (w[0] == "end") {
      stack.pop_back();
      continue;
    }
    MenuItemTemplate item;
    std::size_t flagsFrom = 0;
    if (w[0] == "separator") {
      item.separator = true;
      flagsFrom = 1;
    } else if (w[0] == "popup" && w.size() >= 2) {
      item.popup = true;
      item.text = FromUtf8(w[1]);
      flagsFrom = 2;
    } else if (w[0] == "item" && w.size() >= 3) {
      long long id = 0;
      if (!ParseNumber(w[2], &id)) return false;
      item.text = FromUtf8(w[1]);
      item.id = static_cast<UINT>(id);
      flagsFrom = 3;
    } else {
      return false;
    }
    // The remaining words are state flags; they add up, and an unknown one rejects the menu.
    for (std::size_t k = flagsFrom; k < w.size(); ++k) {
      if (w[k] == "checked") item.state |= MFS_CHECKED;
      else if (w[k] == "grayed" || w[k] == "disabled") item.state |= MFS_GRAYED;
      else if (w[k] == "default") item.state |= MFS_DEFAULT;
      else return false;
    }
    stack.back()->push_back(std::move(item));
    // The item must be stored before its children are pointed to, since the local copy goes away.
    // The pointer stays good while the popup is open because new items go only to the top list;
    // the list holding the popup cannot grow and move its elements until `end` has popped this
    // entry.
    if (stack.back()->back().popup) stack.push_back(&stack.back()->back().children);
  }
  return sawHeader && stack.empty();
}

bool ParseDialogTemplate(const std::string& block, DialogTemplate* out) {
  auto lines = SplitLines(block);
  bool sawHeader = false;
  // Reads four numbers starting at word `at`, in the order x, y, cx, cy, and fails if one is
  // missing.
  auto dims = [](const std::vector<std::string>& w, std::size_t at, int* v) {
    for (int k = 0; k < 4; ++k) {
      long long n = 0;
      if (at + k >= w.size() || !ParseNumber(w[at + k], &n)) return false;
      v[k] = static_cast<int>(n);
    }
    return true;
  };
  // A dialog's style replaces the default; a control's adds to WS_CHILD | WS_VISIBLE.
  auto styles = [](const std::vector<std::string>& w, std::size_t at, DWORD* style, DWORD* ex, bool add) {
    // Options come in pairs of keyword and value, so a keyword without a value fails. When `add`
    // is false a repeated `style` overwrites the one before it.
    for (std::size_t k = at; k < w.size(); k += 2) {
      if (k + 1 >= w.size()) return false;
      DWORD* target = w[k] == "style" ? style : w[k] == "exstyle" ? ex : nullptr;
      DWORD value = 0;
      if (!target || !ParseFlags(w[k + 1], &value)) return false;
      *target = add ? (*target | value) : value;
    }
    return true;
  };
  for (const auto& line : lines) {
    auto w = Tokenize(line);
    if (w.empty()) continue;
    if (!sawHeader) {
      int v[4];
      // The words are: dialog, name, title, then the four numbers at 3 to 6, with options from 7
      // on. The name is not kept here; ParseResourceScript reads it from the header.
      if (w[0] != "dialog" || w.size() < 7 || !dims(w, 3, v)) return false;
      out->title = FromUtf8(w[2]);
      out->x = v[0], out->y = v[1], out->cx = v[2], out->cy = v[3];
      out->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
      if (!styles(w, 7, &out->style, &out->exStyle, false)) return false;
      sawHeader = true;
      continue;
    }
    // Controls do not nest, so the first `end` closes the dialog. Falling out of the loop means
    // that it was missing.
    if (w[0] == "end") return true;
    long long id = 0;
    int v[4];
    // A control has one word more than the header before its numbers (id, class, text), so they
    // sit at 4 to 7 and options start at 8.
    if (w[0] != "control" || w.size() < 8 || !ParseNumber(w[1], &id) || !dims(w, 4, v)) return false;
    ControlTemplate c;
    c.id = static_cast<int>(id);
    c.className = FromUtf8(w[2]);
    c.text = FromUtf8(w[3]);
    c.x = v[0], c.y = v[1], c.cx = v[2], c.cy = v[3];
    c.style = WS_CHILD | WS_VISIBLE;
    if (!styles(w, 8, &c.style, &c.exStyle, true)) return false;
    out->controls.push_back(std::move(c));
  }
  return false;
}

bool ParseVersionTemplate(const std::string& block, VersionTemplate* out) {
  auto lines = SplitLines(block);
  // Starts at 1 because the header line carries nothing to read. A known keyword with the wrong
  // number of words drops through to the last branch and fails.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    auto w = Tokenize(lines[i]);
    if (w.empty()) continue;
    const std::string& k = w[0];
    long long a = 0, b = 0;
    if (k == "end") return true;
    if (k == "fileversion" && w.size() == 2) {
      if (!ParseVersionNumber(w[1], &out->fileMS, &out->fileLS)) return false;
    } else if (k == "productversion" && w.size() == 2) {
      if (!ParseVersionNumber(w[1], &out->productMS, &out->productLS)) return false;
    } else if ((k == "fileflags" || k == "fileos" || k == "filetype") && w.size() == 2 && ParseNumber(w[1], &a)) {
      (k == "fileflags" ? out->fileFlags : k == "fileos" ? out->fileOS : out->fileType) = static_cast<DWORD>(a);
    } else if (k == "translation" && w.size() == 3 && ParseNumber(w[1], &a) && ParseNumber(w[2], &b)) {
      // `translation 0x0409 1200` gives 0x04b00409, as 1200 is 0x4b0. The masks keep either number
      // out of the other's half.
      out->translations.push_back(static_cast<DWORD>((a & 0xffff) | ((b & 0xffff) << 16)));
    } else if (k == "string" && w.size() == 4) {
      out->strings.emplace_back(FromUtf8(w[1]) + L"\\" + FromUtf8(w[2]), FromUtf8(w[3]));
    } else {
      return false;
    }
  }
  return false;
}

// Stops at the first error, and what was parsed before it stays in `out`, so callers must look at
// the result. `error` may be null. An empty script succeeds.
bool ParseResourceScript(const std::string& text, ResourceTable* out, std::string* error) {
  auto lines = SplitLines(text);
  auto fail = [&](std::size_t line, const std::string& why) {
    if (error) *error = "resource script line " + std::to_string(line + 1) + ": " + why;
    return false;
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto w = Tokenize(lines[i]);
    if (w.empty()) continue;
    // CollectBlock moves `i` to the block's `end`, so the header's index is saved for the
    // messages.
    std::size_t first = i;
    if (StartsBlock(w[0])) {
      std::string block;
      if (!CollectBlock(lines, &i, &block)) return fail(first, "block without end");
      if (w[0] == "stringtable") {
        if (!ParseStringTable(block, &out->strings)) return fail(first, "malformed string table");
        continue;
      }
      Resource r;
      r.type = TypeOfKeyword(w[0]);
      // The version block always gets id 1, whatever follows the keyword.
      r.name = w[0] == "version" ? ResourceName{1, L""} : (w.size() > 1 ? ResourceName::Parse(w[1]) : ResourceName{});
      if (!r.name.id && r.name.name.empty()) return fail(first, "resource without a name");
      // Checked here, when the module's resources are first read, so a bad block rejects the script.
      std::vector<MenuItemTemplate> menu;
      DialogTemplate dialog;
      VersionTemplate version;
      bool ok = w[0] == "menu"     ? ParseMenuTemplate(block, &menu)
                : w[0] == "dialog" ? ParseDialogTemplate(block, &dialog)
                                   : ParseVersionTemplate(block, &version);
      if (!ok) return fail(first, "malformed " + w[0]);
      r.bytes = std::move(block);
      out->items.push_back(std::move(r));
      continue;
    }
    bool generic = w[0] == "resource";
    // `resource TYPE NAME hex DATA` has one word more than `icon NAME hex DATA`, so the name sits
    // at 2 instead of 1 and the line must have 5 words instead of 4.
    std::size_t at = generic ? 2 : 1;
    Resource r;
    r.type = generic ? (w.size() > 1 ? ResourceName::Parse(w[1]) : ResourceName{}) : TypeOfKeyword(w[0]);
    if (!r.type.id && r.type.name.empty()) return fail(i, "unknown statement '" + w[0] + "'");
    if (w.size() != at + 3 || w[at + 1] != "hex") return fail(i, "expected NAME hex DATA");
    r.name = ResourceName::Parse(w[at]);
    if (!DecodeHex(w[at + 2], &r.bytes)) return fail(i, "bad hex data");
    // Tests the type and not the keyword, so `resource 14 ...` gets its second entry as well. Both
    // entries hold the same bytes and name.
    if (r.type.id == 14) {  // an icon answers as a group icon and as an icon
      Resource single = r;
      single.type = ResourceName{3, L""};
      out->items.push_back(std::move(single));
    }
    out->items.push_back(std::move(r));
  }
  return true;
}

}  // namespace vl::win
