// Interface languages: the active language file's translations, looked up by the English text.
// One process-wide pack; the menus and the Options dialog reload it while other tabs translate, so
// every read takes a snapshot of the loaded state and a reload swaps in a new one.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vl/wintypes.h"

struct LanguageEntry {
  std::wstring name;
  std::wstring lang1;  // the English text
  std::wstring lang2;  // its translation; empty leaves the English text
};

struct LanguageSection {
  std::wstring name;  // matched without regard to case
  std::vector<LanguageEntry> entries;
};

class LanguagePack {
 public:
  // The active language of the process.
  static LanguagePack& Instance();

  LanguagePack();

  // A non-empty path replaces the stored one; -1 with no stored path or when no XML document can be
  // created. 0 otherwise, also when the file cannot be read as a language file: the texts, name and
  // title in use then stay as they were.
  int Load(const std::wstring& path);
  // Back to the built-in English texts.
  void Reset();

  // The section's translation of text (or of the entry named key); text itself when there is none.
  std::wstring Translate(const std::wstring& section, const std::wstring& text, const std::wstring& key) const;
  // Replaces the texts of the dialog's direct children and its caption; the number replaced, or -1
  // when the section does not exist.
  int LocalizeDialog(HWND dialog, const std::wstring& section) const;
  // Replaces item texts, submenus included, keeping ids and states; the number replaced or -1.
  int LocalizeMenu(HMENU menu, const std::wstring& section) const;

  std::wstring Path() const;
  std::wstring Name() const;  // empty while the built-in English is active
  std::wstring Title() const;
  std::wstring Version() const;
  std::vector<LanguageSection> Sections() const;

 private:
  struct State {
    std::wstring path, name, title, version;
    std::vector<LanguageSection> sections;
  };
  std::shared_ptr<const State> Snapshot() const;
  std::shared_ptr<const LanguageSection> FindSection(const std::wstring& name) const;

  mutable std::mutex mutex_;  // guards state_; held only to copy or swap the pointer
  std::mutex loadMutex_;      // one reload at a time
  std::shared_ptr<const State> state_;
};

// "\n", "\r" and "\t" written as two characters in a language file become the control characters.
std::wstring DecodeLanguageEscapes(const std::wstring& text);

// The language names (file names without ".xml") of the "*.xml" files in the folder, in the order
// the directory search gives them.
std::vector<std::wstring> ListLanguagesIn(const std::wstring& folder);
// The same for the installed languages folder.
std::vector<std::wstring> ListLanguages();
// The installed file of a language name.
std::wstring LanguageFilePath(const std::wstring& name);

// At start-up: the language stored in the registry, or the built-in English when none is stored.
void LoadStartupLanguage();
// A choice made in a menu or the Options dialog: empty is the built-in English; another name is
// loaded unless it is already active. The pack's name afterwards (the old one when the file could not
// be read) is stored as the language setting and returned.
std::wstring SelectLanguage(const std::wstring& name);
