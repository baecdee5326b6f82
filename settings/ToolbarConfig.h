// The user's toolbar configuration ("config.xml"): the names of the side pages.
#pragma once

#include <string>
#include <vector>

class ToolbarConfig {
 public:
  static ToolbarConfig& Instance();

  // A non-empty path replaces the stored one. 0 when the file's first top-level "config" element
  // was read; -1 for no stored path, an unreadable file or one without it (the list is then kept).
  int Load(const std::wstring& path);
  void Clear() { sidePages_.clear(); }

  const std::wstring& Path() const { return path_; }
  // The "name" of every "item" of every "sidePages" element, in file order.
  const std::vector<std::wstring>& SidePages() const { return sidePages_; }

 private:
  std::wstring path_;
  std::vector<std::wstring> sidePages_;
};
