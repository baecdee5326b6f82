/*
 * Keeps a table of named page styles parsed from an XML file and turns a style's items into CSS
 * text or a list of class names. Loading only records the items and the folder of the CSS files;
 * GetStyleText opens those files, anew on each call. Both getters look the name up through Find,
 * and a load replaces the table and the folder together.
 */
#include "commands/PageStyles.h"

#include <memory>

#include "settings/DataFolder.h"
#include "settings/FileUtil.h"
#include "settings/XmlFile.h"
#include "vl/winsystem.h"

namespace {

// The first MultiByteToWideChar call has no buffer and only returns the length needed; the second
// fills a string of that size. The bytes are taken to be in the system's ANSI code page. A length
// of zero or less gives an empty string.
std::wstring FromAnsi(const char* bytes, long length) {
  if (length <= 0) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), nullptr, 0);
  if (n <= 0) return {};
  std::wstring text(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), text.data(), n);
  return text;
}

std::wstring ReadCss(const std::wstring& path) {
  auto buffer = std::make_unique<char[]>(PageStyles::kMaxCssBytes + 1);
  long n = ReadFileBytes(path, buffer.get(), PageStyles::kMaxCssBytes);
  return FromAnsi(buffer.get(), n);
}

template <class Fn>
void ForEachChild(const CXMLDOMNode& node, const wchar_t* name, Fn&& fn) {
  CXMLDOMNodeList children = node.ChildNodes();
  for (long i = 0, n = children.Length(); i < n; ++i) {
    CXMLDOMNode child = children.Item(i);
    if (child.NodeName() == name) fn(child);
  }
}

std::wstring Attribute(const CXMLDOMNode& node, const wchar_t* name) {
  std::wstring text;
  ReadAttributeText(node, name, &text);
  return text;
}

std::vector<PageStyles::Style> ReadStyles(const CXMLDOMNode& container) {
  std::vector<PageStyles::Style> styles;
  ForEachChild(container, L"style", [&](const CXMLDOMNode& style) {
    PageStyles::Style entry{Attribute(style, L"name"), {}};
    ForEachChild(style, L"item", [&](const CXMLDOMNode& item) {
      entry.items.push_back({Attribute(item, L"type"), Attribute(item, L"name"), Attribute(item, L"value")});
    });
    styles.push_back(std::move(entry));
  });
  return styles;
}

}  // namespace

PageStyles& PageStyles::Instance() {
  static PageStyles table;
  return table;
}

int PageStyles::LoadPageStyles(const std::wstring& path) {
  return LoadPageStyles(path, DataFolder(L"resources") + L"\\pagestyles");
}

int PageStyles::LoadPageStyles(const std::wstring& path, const std::wstring& cssFolder) {
  if (path.empty()) return -1;
  try {
    CXMLDOMDocument2 doc = CXMLDOMDocument2::Create();
    if (!LoadXmlFile(doc, path)) return -1;
    CXMLDOMNodeList top = doc.ChildNodes();
    // The root element need not be the document's first child: an XML declaration or a comment can
    // stand before it, so the top level is searched by name.
    for (long i = 0, n = top.Length(); i < n; ++i) {
      CXMLDOMNode node = top.Item(i);
      if (node.NodeName() != L"styles") continue;
      // ReadStyles builds the whole list before the assignment, so an exception thrown while
      // reading leaves the old styles and the old folder in place.
      styles_ = ReadStyles(node);
      cssFolder_ = cssFolder;
      return 0;
    }
  } catch (CComException* e) {
    // This exception is caught by pointer and must be released with Delete; control then falls
    // through to the -1 below.
    e->Delete();
  }
  return -1;
}

// The match is exact, letter case included, and the first of two styles with one name wins. The
// pointer goes into styles_, so it holds only until the next successful load.
const PageStyles::Style* PageStyles::Find(const std::wstring& name) const {
  for (const Style& style : styles_)
    if (style.name == name) return &style;
  return nullptr;
}

std::vector<std::wstring> PageStyles::GetStyleNames() const {
  std::vector<std::wstring> names;
  for (const Style& style : styles_) names.push_back(style.name);
  return names;
}

std::wstring PageStyles::GetStyleText(const std::wstring& name) const {
  const Style* style = Find(name);
  if (!style) return {};
  std::wstring text;
  for (const Item& item : style->items)
    if (item.type == L"style" && !item.value.empty()) text += ReadCss(cssFolder_ + L"\\" + item.value);
  return text;
}

std::wstring PageStyles::GetStyleClass(const std::wstring& name) const {
  const Style* style = Find(name);
  if (!style) return {};
  std::wstring classes;
  for (const Item& item : style->items) {
    if (item.type != L"class") continue;
    // The space goes before every class but the first: items "a" and "b" give "a b".
    if (!classes.empty()) classes += L' ';
    classes += item.value;
  }
  return classes;
}
