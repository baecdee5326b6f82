/*
 * Loads a language file into an immutable state and translates texts, dialogs and menus from it.
 * Load builds a new state aside and swaps it in under a short lock, so readers work on the
 * snapshot they took and never see a half-loaded pack. The startup and selection functions connect
 * the pack to the stored language setting and the installed files.
 */
#include "settings/LanguagePack.h"

#include <array>

#include "settings/DataFolder.h"
#include "settings/FileUtil.h"
#include "settings/Settings.h"
#include "settings/XmlFile.h"
#include "vl/text.h"
#include "vl/winfiles.h"
#include "vl/winmenus.h"
#include "vl/winwindows.h"

namespace {

constexpr int kTextLimit = 1024;  // longest control or menu text looked up

std::wstring Attribute(const CXMLDOMNode& node, const wchar_t* name) {
  std::wstring text;
  ReadAttributeText(node, name, &text);
  return text;
}

// Children of node with exactly this element name; throws CComException from the wrappers.
template <class F>
void ForEachChildNamed(const CXMLDOMNode& node, const wchar_t* name, F&& f) {
  CXMLDOMNodeList children = node.ChildNodes();
  for (long i = 0, n = children.Length(); i < n; ++i) {
    CXMLDOMNode child = children.Item(i);
    if (child.NodeType() == NODE_ELEMENT && child.NodeName() == name) f(child);
  }
}

LanguageSection ReadSection(const CXMLDOMNode& node) {
  LanguageSection section;
  section.name = Attribute(node, L"name");
  ForEachChildNamed(node, L"item", [&](const CXMLDOMNode& item) {
    // Escapes are decoded in both texts, so lang1 can match a window text that holds real line
    // breaks; the entry's name is kept as written.
    section.entries.push_back({Attribute(item, L"name"), DecodeLanguageEscapes(Attribute(item, L"lang1")),
                               DecodeLanguageEscapes(Attribute(item, L"lang2"))});
  });
  return section;
}

// The base name of a path: its file name without the last extension.
std::wstring BaseName(const std::wstring& path) {
  std::wstring file = FileNameOfPath(path);
  std::size_t dot = file.rfind(L'.');
  // Only the last extension goes: "fr.ca.xml" becomes "fr.ca".
  return dot == std::wstring::npos ? file : file.substr(0, dot);
}

const LanguageEntry* FindByText(const LanguageSection& section, const std::wstring& text) {
  // The match is exact, case included. An entry without a translation is passed over, so a later
  // duplicate that has one can still be found.
  for (const auto& e : section.entries)
    if (e.lang1 == text && !e.lang2.empty()) return &e;
  return nullptr;
}

std::wstring WindowText(HWND hwnd) {
  std::array<wchar_t, kTextLimit + 1> buffer{};
  // A text longer than kTextLimit arrives cut off and therefore matches no entry holding the full
  // text.
  int n = GetWindowTextW(hwnd, buffer.data(), static_cast<int>(buffer.size()));
  return std::wstring(buffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

// The item's text (empty for separators and items without one) and its submenu.
std::wstring MenuItemText(HMENU menu, int position, HMENU* submenu) {
  std::array<wchar_t, kTextLimit + 1> buffer{};
  MENUITEMINFOW info;
  info.fMask = MIIM_STRING | MIIM_SUBMENU | MIIM_FTYPE;
  info.dwTypeData = buffer.data();
  // The size passed in includes the terminating zero.
  info.cch = static_cast<UINT>(buffer.size());
  *submenu = nullptr;
  if (!GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info)) return {};
  *submenu = info.hSubMenu;
  if (info.fType & MFT_SEPARATOR) return {};
  return std::wstring(buffer.data());
}

int LocalizeMenuItems(HMENU menu, const LanguageSection& section) {
  int replaced = 0;
  for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
    HMENU submenu = nullptr;
    std::wstring text = MenuItemText(menu, i, &submenu);
    if (!text.empty()) {
      if (const LanguageEntry* e = FindByText(section, text)) {
        // Only the string changes: id, submenu and check and gray states stay.
        MENUITEMINFOW info;
        info.fMask = MIIM_STRING;
        // The structure's pointer is not const because it also serves for reading; setting the
        // text only reads from it.
        info.dwTypeData = const_cast<LPWSTR>(e->lang2.c_str());
        if (SetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) ++replaced;
      }
    }
    // Submenus are visited even when the item that opens them has no translation.
    if (submenu) replaced += LocalizeMenuItems(submenu, section);
  }
  return replaced;
}

}  // namespace

std::wstring DecodeLanguageEscapes(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (c == L'\\' && i + 1 < text.size()) {
      wchar_t next = text[i + 1];
      // Zero marks an unknown escape, whose backslash is then kept as ordinary text. There is no
      // escape for the backslash itself: two of them followed by "n" give one backslash and a line
      // break. A backslash at the very end also stays.
      wchar_t decoded = next == L'n' ? L'\n' : next == L'r' ? L'\r' : next == L't' ? L'\t' : 0;
      if (decoded) {
        out.push_back(decoded);
        ++i;
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

LanguagePack& LanguagePack::Instance() {
  // Initialization of a local static is thread-safe, so the first calls may come from several
  // threads.
  static LanguagePack pack;
  return pack;
}

LanguagePack::LanguagePack() {
  auto initial = std::make_shared<State>();
  initial->version = L"1.0";
  state_ = std::move(initial);
}

std::shared_ptr<const LanguagePack::State> LanguagePack::Snapshot() const {
  std::lock_guard lock(mutex_);
  // The returned pointer keeps this state alive after a reload has replaced it, so callers can
  // read it without the lock.
  return state_;
}

std::shared_ptr<const LanguageSection> LanguagePack::FindSection(const std::wstring& name) const {
  auto state = Snapshot();
  for (const auto& s : state->sections)
    if (vl::EqualsNoCase(s.name, name)) return std::shared_ptr<const LanguageSection>(state, &s);
  return nullptr;
}

int LanguagePack::Load(const std::wstring& path) {
  // loadMutex_ is taken before mutex_, in the same order as in Reset. Parsing runs under
  // loadMutex_ alone, so translations are not held up by file reading.
  std::lock_guard reload(loadMutex_);
  // Changes go to this private copy; until the swap at the end, a failure costs nothing but the
  // copy.
  auto next = std::make_shared<State>(*Snapshot());
  if (!path.empty()) next->path = path;
  if (next->path.empty()) return -1;
  // This locks mutex_, which is not recursive, so it must not be called with that mutex held.
  auto keepPath = [&] {  // a failed read still remembers the file it was given
    std::lock_guard lock(mutex_);
    auto kept = std::make_shared<State>(*state_);
    kept->path = next->path;
    state_ = std::move(kept);
  };
  CXMLDOMDocument2 doc;
  try {
    doc = CXMLDOMDocument2::Create();
  } catch (CComException* e) {
    e->Delete();
    keepPath();
    return -1;
  }
  if (!LoadXmlFile(doc, next->path)) {
    keepPath();
    return 0;
  }
  bool sawLanguage = false;
  try {
    ForEachChildNamed(doc.AsNode(), L"language", [&](const CXMLDOMNode& language) {
      sawLanguage = true;
      next->title = Attribute(language, L"title");
      next->version = Attribute(language, L"version");
      if (next->version.empty()) next->version = L"1.0";
      // Clears the sections copied from the old state. Should the document hold several language
      // elements, the last one wins.
      next->sections.clear();
      ForEachChildNamed(language, L"section",
                        [&](const CXMLDOMNode& section) { next->sections.push_back(ReadSection(section)); });
    });
  } catch (CComException* e) {
    e->Delete();
    // The exception may come after the element was seen and next was partly filled; resetting the
    // flag sends that case to the failure path below.
    sawLanguage = false;
  }
  // A document that is no language file would otherwise give the old texts a new name.
  if (!sawLanguage) {
    keepPath();
    return 0;
  }
  // The name comes from the file name, not from the document, which is what lets it be compared
  // with the names ListLanguagesIn returns.
  next->name = BaseName(next->path);
  std::lock_guard lock(mutex_);
  state_ = std::move(next);
  return 0;
}

void LanguagePack::Reset() {
  std::lock_guard reload(loadMutex_);
  std::lock_guard lock(mutex_);
  state_ = std::make_shared<State>();
}

std::wstring LanguagePack::Translate(const std::wstring& section, const std::wstring& text,
                                     const std::wstring& key) const {
  auto found = FindSection(section);
  if (!found) return text;
  for (const auto& e : found->entries) {
    // Text and key are tried on each entry in file order, so an earlier match by key beats a later
    // one by text. Empty arguments are excluded, or they would match entries whose field is empty.
    bool matches = (!text.empty() && e.lang1 == text) || (!key.empty() && e.name == key);
    if (matches && !e.lang2.empty()) return e.lang2;
  }
  return text;
}

int LanguagePack::LocalizeDialog(HWND dialog, const std::wstring& section) const {
  auto found = FindSection(section);
  if (!found) return -1;
  int replaced = 0;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    std::wstring text = WindowText(child);
    if (text.empty()) continue;
    // Lookup goes by the English text, so a control that already shows a translation normally
    // finds no entry and keeps it.
    if (const LanguageEntry* e = FindByText(*found, text))
      if (SetWindowTextW(child, e->lang2.c_str())) ++replaced;
  }
  for (const auto& e : found->entries) {
    // The caption's entry is the first whose English text is "#caption#" or empty. The search ends
    // there, whether or not it has a translation.
    if (e.lang1 != L"#caption#" && !e.lang1.empty()) continue;
    // An empty translation would blank the title; it leaves the English caption like any other text.
    if (!e.lang2.empty() && SetWindowTextW(dialog, e.lang2.c_str())) ++replaced;
    break;
  }
  return replaced;
}

int LanguagePack::LocalizeMenu(HMENU menu, const std::wstring& section) const {
  auto found = FindSection(section);
  if (!found) return -1;
  return LocalizeMenuItems(menu, *found);
}

// Each getter takes its own snapshot, so values from two calls can belong to different packs if a
// reload falls between them.
std::wstring LanguagePack::Path() const { return Snapshot()->path; }
std::wstring LanguagePack::Name() const { return Snapshot()->name; }
std::wstring LanguagePack::Title() const { return Snapshot()->title; }
std::wstring LanguagePack::Version() const { return Snapshot()->version; }
std::vector<LanguageSection> LanguagePack::Sections() const { return Snapshot()->sections; }

std::vector<std::wstring> ListLanguagesIn(const std::wstring& folder) {
  std::wstring base = folder;
  if (base.empty() || (base.back() != L'\\' && base.back() != L'/')) base += L'\\';
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((base + L"*.xml").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    // In this loop continue jumps to the FindNextFileW condition, so the search still advances.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::wstring file = found.cFileName;
    // The ending is checked again because a Windows wildcard can also match through short file
    // names, where a longer extension may look like ".xml". A file named only ".xml" is left out,
    // as its language name would be empty.
    if (file.size() > 4 && vl::EqualsNoCase(file.substr(file.size() - 4), L".xml"))
      names.push_back(file.substr(0, file.size() - 4));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

std::vector<std::wstring> ListLanguages() { return ListLanguagesIn(DataFolder(L"languages")); }

std::wstring LanguageFilePath(const std::wstring& name) { return DataFolder(L"languages") + L"\\" + name + L".xml"; }

void LoadStartupLanguage() {
  std::wstring stored = Setting(settings::Language, registry_value::kNoSaveOnExit).value();
  LanguagePack& pack = LanguagePack::Instance();
  // Comparing names avoids reading the file again when that language is already active. The
  // comparison is case-sensitive.
  if (stored.empty()) pack.Reset();
  else if (stored != pack.Name()) pack.Load(LanguageFilePath(stored));
}

std::wstring SelectLanguage(const std::wstring& name) {
  LanguagePack& pack = LanguagePack::Instance();
  if (name.empty()) pack.Reset();
  else if (name != pack.Name()) pack.Load(LanguageFilePath(name));
  // Read back rather than taken from the argument: if loading "fr" fails while "de" is active,
  // "de" is stored and returned.
  std::wstring active = pack.Name();
  Setting(settings::Language, registry_value::kAlwaysSave) = active;
  return active;
}
