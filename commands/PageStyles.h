// The named page styles a readable page can take: CSS files and class names, read once from
// pagestyles.xml and only read afterwards.
#pragma once

#include <string>
#include <vector>

class PageStyles {
 public:
  struct Item {
    std::wstring type, name, value;
  };
  struct Style {
    std::wstring name;
    std::vector<Item> items;
  };

  // The process-wide table, which the library's start-up loads from the installation's file (the
  // other tables are loaded there too); empty before.
  static PageStyles& Instance();

  // 0 on success; -1 for an empty path, a file that cannot be loaded or has no "styles" node (the
  // table then keeps what it held). CSS files are looked for in cssFolder, by default the
  // installation's "pagestyles" resources.
  int LoadPageStyles(const std::wstring& path);
  int LoadPageStyles(const std::wstring& path, const std::wstring& cssFolder);

  std::vector<std::wstring> GetStyleNames() const;
  // The style's CSS files, in item order; "" for an unknown name.
  std::wstring GetStyleText(const std::wstring& name) const;
  // The style's class names joined by single spaces; "" for an unknown name.
  std::wstring GetStyleClass(const std::wstring& name) const;

  // The largest part of a CSS file that is read.
  static constexpr std::size_t kMaxCssBytes = 65536;

 private:
  const Style* Find(const std::wstring& name) const;

  std::vector<Style> styles_;
  std::wstring cssFolder_;
};
