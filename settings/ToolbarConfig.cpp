/*
 * Fills the shared list of side page names from an XML file. Load reads the names into a new list
 * and assigns it only when that worked, so a failed reload keeps the earlier names. The path is
 * replaced before the file is read, and a later call with an empty path reads that same file
 * again.
 */
#include "settings/ToolbarConfig.h"

#include "settings/XmlFile.h"

namespace {

// The side pages under one "config" element; throws CComException from the wrappers.
std::vector<std::wstring> ReadSidePages(const CXMLDOMNode& config) {
  std::vector<std::wstring> names;
  CXMLDOMNodeList sections = config.ChildNodes();
  for (long i = 0, n = sections.Length(); i < n; ++i) {
    CXMLDOMNode section = sections.Item(i);
    if (section.NodeName() != L"sidePages") continue;
    CXMLDOMNodeList items = section.ChildNodes();
    for (long j = 0, m = items.Length(); j < m; ++j) {
      CXMLDOMNode item = items.Item(j);
      if (item.NodeName() != L"item") continue;
      std::wstring name;
      // An item without a name attribute still adds an empty string, so the list has one entry per
      // item.
      ReadAttributeText(item, L"name", &name);
      names.push_back(name);
    }
  }
  return names;
}

}  // namespace

ToolbarConfig& ToolbarConfig::Instance() {
  static ToolbarConfig config;
  return config;
}

int ToolbarConfig::Load(const std::wstring& path) {
  if (!path.empty()) path_ = path;
  if (path_.empty()) return -1;
  try {
    CXMLDOMDocument2 doc = CXMLDOMDocument2::Create();
    if (!LoadXmlFile(doc, path_)) return -1;
    CXMLDOMNodeList top = doc.ChildNodes();
    for (long i = 0, n = top.Length(); i < n; ++i) {
      CXMLDOMNode node = top.Item(i);
      if (node.NodeName() != L"config") continue;
      sidePages_ = ReadSidePages(node);
      return 0;
    }
  } catch (CComException* e) {
    e->Delete();
  }
  return -1;
}
