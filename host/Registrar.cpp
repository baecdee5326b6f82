/*
 * Parses a registration script into a tree of nodes and applies the tree to the registry.
 * ScriptReader splits the text into tokens and builds the tree by recursion; Run then picks the
 * base key for each root and walks its nodes to register or unregister them. The whole script is
 * parsed before the registry is touched, so a malformed block changes nothing. Registering stops
 * at the first registry error, while the removal walk carries on past entries it cannot delete.
 */
#include "host/Registrar.h"

#include <cwctype>
#include <memory>
#include <vector>

#include "vl/com.h"
#include "vl/text.h"

struct Registrar::Node {
  std::wstring name;
  bool isValue = false;  // "val": a named value of the parent key
  bool forceRemove = false;
  bool noRemove = false;
  // For a key this means a default value is given; a named value must have data.
  bool hasData = false;
  wchar_t type = L's';  // 's' text, 'd' number
  // Kept as text for both types; SetData converts numbers when writing.
  std::wstring data;
  std::vector<Node> children;
};

namespace {

class ScriptReader {
 public:
  ScriptReader(const std::wstring& text, const std::map<std::wstring, std::wstring>& replacements)
      : text_(text), replacements_(replacements) {}

  // Top level: root names, each with a braced block.
  bool ReadRoots(std::vector<std::pair<std::wstring, std::vector<Registrar::Node>>>* roots);

 private:
  bool Token(std::wstring* out, bool* quoted);
  bool Peek(std::wstring* out);
  bool ReadBlock(std::vector<Registrar::Node>* out);
  bool ReadEntry(std::wstring first, bool quoted, Registrar::Node* out);
  bool Expand(const std::wstring& in, std::wstring* out) const;

  // Both members are references, so the script and the replacement table must outlive the reader.
  const std::wstring& text_;
  const std::map<std::wstring, std::wstring>& replacements_;
  std::size_t at_ = 0;
};

// Reads the next token and moves past it. False means the text has ended, a quote is not closed or
// a replacement failed. The quoted flag lets callers tell a quoted '}' from the real brace.
bool ScriptReader::Token(std::wstring* out, bool* quoted) {
  *quoted = false;
  while (at_ < text_.size() && std::iswspace(text_[at_])) ++at_;
  if (at_ >= text_.size()) return false;
  wchar_t c = text_[at_];
  // A brace opens a block only before white space, another closing brace or the end of the text.
  // Otherwise it starts a word, so a key name such as {1234-5678} is read whole without quotes.
  if (c == L'{' && (at_ + 1 >= text_.size() || std::iswspace(text_[at_ + 1]) || text_[at_ + 1] == L'}')) {
    *out = L"{";
    ++at_;
    return true;
  }
  if (c == L'}' || c == L'=') {
    *out = std::wstring(1, c);
    ++at_;
    return true;
  }
  if (c == L'\'') {  // quoted; '' inside is one quote
    std::wstring raw;
    for (++at_; at_ < text_.size(); ++at_) {
      if (text_[at_] == L'\'') {
        if (at_ + 1 < text_.size() && text_[at_ + 1] == L'\'') {
          raw += L'\'';
          ++at_;
          continue;
        }
        ++at_;
        *quoted = true;
        // Replacements apply to quoted text only; an unquoted %NAME% stays as written.
        return Expand(raw, out);
      }
      raw += text_[at_];
    }
    return false;  // unterminated
  }
  // The word also ends at an equals sign or a quote, so Name=s'text' gives Name, =, s and text
  // without any spaces.
  std::size_t start = at_;
  while (at_ < text_.size() && !std::iswspace(text_[at_]) && text_[at_] != L'=' && text_[at_] != L'\'') ++at_;
  *out = text_.substr(start, at_ - start);
  return true;
}

bool ScriptReader::Peek(std::wstring* out) {
  std::size_t saved = at_;
  bool quoted = false;
  bool ok = Token(out, &quoted);
  if (quoted) *out = L"'" + *out;  // never mistaken for punctuation
  // Going back to the saved position lets the caller read the same token again with Token.
  at_ = saved;
  return ok;
}

bool ScriptReader::Expand(const std::wstring& in, std::wstring* out) const {
  out->clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != L'%') {
      *out += in[i];
      continue;
    }
    std::size_t end = in.find(L'%', i + 1);
    // A percent sign without a partner fails the token, as does an unknown name below.
    if (end == std::wstring::npos) return false;
    std::wstring name = in.substr(i + 1, end - i - 1);
    if (name.empty()) {
      *out += L'%';
    } else {
      auto it = replacements_.find(name);
      if (it == replacements_.end()) return false;
      *out += it->second;
    }
    // Continues after the closing percent sign, so inserted text is not expanded again. For "50%%"
    // the name between the signs is empty, which gives "50%".
    i = end;
  }
  return true;
}

bool ScriptReader::ReadEntry(std::wstring word, bool quoted, Registrar::Node* out) {
  // Modifiers may come in any order. A quoted 'val' is an ordinary name, which allows keys called
  // like a modifier.
  while (!quoted && (word == L"ForceRemove" || word == L"NoRemove" || word == L"val")) {
    if (word == L"ForceRemove") out->forceRemove = true;
    if (word == L"NoRemove") out->noRemove = true;
    if (word == L"val") out->isValue = true;
    if (!Token(&word, &quoted)) return false;
  }
  if (!quoted && (word == L"{" || word == L"}" || word == L"=")) return false;
  out->name = word;
  std::wstring next;
  if (Peek(&next) && next == L"=") {
    Token(&next, &quoted);
    std::wstring type;
    // The type must be an unquoted s or d; anything else rejects the script.
    if (!Token(&type, &quoted) || quoted || (type != L"s" && type != L"d")) return false;
    out->type = type[0];
    if (!Token(&out->data, &quoted)) return false;
    out->hasData = true;
  } else if (out->isValue) {
    return false;  // a value needs its data
  }
  // A value has no block. A brace after one is left unread, and ReadBlock then fails because a
  // brace cannot be an entry's name.
  if (!out->isValue && Peek(&next) && next == L"{") {
    Token(&next, &quoted);
    return ReadBlock(&out->children);
  }
  return true;
}

bool ScriptReader::ReadBlock(std::vector<Registrar::Node>* out) {
  for (;;) {
    std::wstring word;
    bool quoted = false;
    // Running out of text inside a block is an error, since its closing brace is missing.
    if (!Token(&word, &quoted)) return false;
    if (!quoted && word == L"}") return true;
    Registrar::Node node;
    if (!ReadEntry(word, quoted, &node)) return false;
    out->push_back(std::move(node));
  }
}

bool ScriptReader::ReadRoots(std::vector<std::pair<std::wstring, std::vector<Registrar::Node>>>* roots) {
  for (;;) {
    std::wstring word, brace;
    bool quoted = false;
    // Between roots the end of the text is the normal end of the script.
    if (!Token(&word, &quoted)) return true;
    if (!Token(&brace, &quoted) || brace != L"{") return false;
    std::vector<Registrar::Node> nodes;
    if (!ReadBlock(&nodes)) return false;
    roots->emplace_back(word, std::move(nodes));
  }
}

bool RootOf(const std::wstring& name, HKEY* root) {
  if (name == L"HKCR" || name == L"HKEY_CLASSES_ROOT") *root = HKEY_CLASSES_ROOT;
  else if (name == L"HKCU" || name == L"HKEY_CURRENT_USER") *root = HKEY_CURRENT_USER;
  else if (name == L"HKLM" || name == L"HKEY_LOCAL_MACHINE") *root = HKEY_LOCAL_MACHINE;
  else return false;
  return true;
}

LSTATUS SetData(HKEY key, const wchar_t* name, const Registrar::Node& node) {
  if (node.type == L'd') {
    // Base 0 lets the prefix choose the notation: "16" and "0x10" both give 16, while "010" is
    // octal and gives 8. Text that is not a number gives 0.
    DWORD v = static_cast<DWORD>(std::wcstoul(node.data.c_str(), nullptr, 0));
    return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  }
  auto bytes = vl::RegStringData(node.data);
  return RegSetValueEx(key, name, 0, REG_SZ, bytes.data(), static_cast<DWORD>(bytes.size()));
}

// Declared ahead because keys and their lists of children call each other.
LSTATUS RegisterNodes(HKEY parent, const std::vector<Registrar::Node>& nodes);

LSTATUS RegisterKey(HKEY parent, const Registrar::Node& node) {
  if (node.isValue) return SetData(parent, node.name.c_str(), node);
  if (node.forceRemove) {
    // Clears what an earlier registration left behind. On a first registration the key is missing,
    // which is not an error.
    LSTATUS err = RegDeleteTree(parent, node.name.c_str());
    if (err != ERROR_SUCCESS && err != ERROR_FILE_NOT_FOUND) return err;
  }
  HKEY key = nullptr;
  // Opens the key when it already exists, so other content of a shared key is kept.
  LSTATUS err = RegCreateKeyEx(parent, node.name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (err != ERROR_SUCCESS) return err;
  // A null name addresses the key's default value.
  if (node.hasData) err = SetData(key, nullptr, node);
  if (err == ERROR_SUCCESS) err = RegisterNodes(key, node.children);
  RegCloseKey(key);
  return err;
}

LSTATUS RegisterNodes(HKEY parent, const std::vector<Registrar::Node>& nodes) {
  // Entries written before a failure stay in the registry; undoing them is left to the caller.
  for (const auto& n : nodes)
    if (LSTATUS err = RegisterKey(parent, n); err != ERROR_SUCCESS) return err;
  return ERROR_SUCCESS;
}

bool IsEmptyKey(HKEY key) {
  DWORD subKeys = 0, values = 0;
  // When the query fails the key counts as not empty, so it is kept.
  if (RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                      nullptr) != ERROR_SUCCESS)
    return false;
  return subKeys == 0 && values == 0;
}

void UnregisterNodes(HKEY parent, const std::vector<Registrar::Node>& nodes);

void UnregisterKey(HKEY parent, const Registrar::Node& node) {
  if (node.isValue) {
    RegDeleteValue(parent, node.name.c_str());
    return;
  }
  // Tested before noRemove, so a key marked with both is deleted with its subtree.
  if (node.forceRemove) {
    RegDeleteTree(parent, node.name.c_str());
    return;
  }
  HKEY key = nullptr;
  if (RegOpenKeyEx(parent, node.name.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  // Children go first, so that a key holding only script entries is empty by the time it is
  // tested.
  UnregisterNodes(key, node.children);
  bool remove = false;
  // A NoRemove key keeps its default value as well; only its listed children are removed.
  if (!node.noRemove) {
    if (node.hasData) RegDeleteValue(key, nullptr);
    remove = IsEmptyKey(key);  // something else keeps a shared key alive
  }
  // Windows finishes deleting a key only when its last handle is closed, so this one is closed
  // first.
  RegCloseKey(key);
  if (remove) RegDeleteKey(parent, node.name.c_str());
}

void UnregisterNodes(HKEY parent, const std::vector<Registrar::Node>& nodes) {
  for (const auto& n : nodes) UnregisterKey(parent, n);
}

}  // namespace

HRESULT Registrar::Register(const std::wstring& script) { return Run(script, true); }
HRESULT Registrar::Unregister(const std::wstring& script) { return Run(script, false); }

HRESULT Registrar::Run(const std::wstring& script, bool registering) {
  std::vector<std::pair<std::wstring, std::vector<Node>>> roots;
  ScriptReader reader(script, replacements_);
  if (!reader.ReadRoots(&roots)) return E_FAIL;
  for (const auto& [name, nodes] : roots) {
    HKEY root = nullptr;
    // Root names are checked one by one, so roots listed before an unknown one have already been
    // applied.
    if (!RootOf(name, &root)) return E_FAIL;
    HKEY base = root;
    HKEY opened = nullptr;
    // Only HKCR entries are redirected. With HKCU and Software\Classes set, HKCR\CLSID ends up at
    // HKCU\Software\Classes\CLSID, while HKCU and HKLM entries keep their place.
    if (root == HKEY_CLASSES_ROOT && classesRoot_ != HKEY_CLASSES_ROOT) {
      LSTATUS err = RegCreateKeyEx(classesRoot_, classesSubKey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                   &opened, nullptr);
      if (err != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(err));
      base = opened;
    }
    LSTATUS err = ERROR_SUCCESS;
    if (registering) err = RegisterNodes(base, nodes);
    else UnregisterNodes(base, nodes);
    // Only the key opened above is closed, not the predefined root.
    if (opened) RegCloseKey(opened);
    if (err != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(err));
  }
  return S_OK;
}
