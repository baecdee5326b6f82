// One parsed document: the pugixml tree and the COM wrappers alive over its nodes, so that asking
// twice for the same node gives the same object.
#pragma once

#include <pugixml.hpp>

#include <string>
#include <unordered_map>

#include "vl/msxml.h"

namespace vl::xml {

struct ParseInfo {
  LONG code = 0;
  std::wstring reason, url, srcText;
  LONG line = 0, linepos = 0, filepos = 0;
};

struct LoadOptions {
  bool preserveWhiteSpace = false;
  int maxDepth = kXmlMaxDepth;
};

class NodeCore;

struct Tree {
  pugi::xml_document doc;
  // Live wrappers by pugixml node or attribute; a wrapper removes itself when it goes away.
  std::unordered_map<const void*, NodeCore*> wrappers;
};

// Parses UTF-8 text into tree->doc. On failure the tree is left empty and info says why.
bool ParseUtf8(const std::string& text, const LoadOptions& options, Tree* tree, ParseInfo* info);

// Fills info for a failure at a byte offset of text.
void SetParseError(const std::string& text, std::size_t offset, std::wstring reason, LONG code, ParseInfo* info);

}  // namespace vl::xml
