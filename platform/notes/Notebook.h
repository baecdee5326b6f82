// The notebook on disk: a folder of sections, each a folder of pages stored as page XML, one file each.
// Several processes may use it at once: changes happen under a lock file and land by rename.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vl/com.h"

namespace vl::notes {

class Notebook {
 public:
  // The notebook of the current state folder ("Notes"), created on first use.
  static Notebook Current();
  explicit Notebook(std::filesystem::path folder) : folder_(std::move(folder)) {}

  const std::filesystem::path& Folder() const { return folder_; }
  std::filesystem::path UnfiledSection() const;  // created when missing
  std::filesystem::path BackupFolder() const;    // created when missing

  // The id of the section stored at path (a folder of this notebook); created when asked to.
  std::optional<std::wstring> SectionAt(const std::filesystem::path& path, bool create) const;
  std::optional<std::filesystem::path> SectionFolder(const std::wstring& sectionId) const;
  std::vector<std::filesystem::path> Sections() const;

  // Page files. Ids are GUIDs in braces; anything else names no page (and never a path).
  std::optional<std::filesystem::path> PageFile(const std::wstring& pageId) const;
  std::vector<std::filesystem::path> Pages(const std::filesystem::path& section) const;
  static std::optional<std::wstring> CanonicalId(const std::wstring& id);
  static std::wstring NewId();

  // Runs fn while holding the notebook's lock (also against other processes).
  HRESULT Locked(const std::function<HRESULT()>& fn) const;
  // Writes the file whole or not at all.
  static bool WriteFile(const std::filesystem::path& path, const std::string& data);
  static std::optional<std::string> ReadFile(const std::filesystem::path& path);

 private:
  std::filesystem::path folder_;
};

}  // namespace vl::notes
