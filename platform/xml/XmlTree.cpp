/*
 * Builds a pugixml tree from UTF-8 text and applies the XML rules that pugixml does not enforce.
 * ParseUtf8 drives the steps in a fixed order: PreScanDepth on the raw text, load_buffer,
 * CheckTopLevel on the children of the document, then WalkTree, which hands each node to
 * DecodeNode. The first step that fails records its reason through SetParseError, which turns a
 * byte offset into line, column and source text, and the tree is left empty.
 */
#include "XmlTree.h"

#include <string_view>
#include <unordered_set>
#include <vector>

#include "XmlText.h"
#include "vl/text.h"

namespace vl::xml {
namespace {

// parse_escapes is left out on purpose of the later pass: pugixml keeps references raw and
// DecodeNode expands them strictly. As white space in attributes is converted first, a literal
// newline there becomes a space while &#10; remains a newline.
constexpr unsigned kParseFlags = pugi::parse_cdata | pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration |
                                 pugi::parse_doctype | pugi::parse_wconv_attribute | pugi::parse_eol;

std::wstring StatusReason(pugi::xml_parse_status status) {
  switch (status) {
    case pugi::status_out_of_memory:
      return L"Not enough memory to load the document.";
    case pugi::status_unrecognized_tag:
      return L"A name was started with an invalid character.";
    case pugi::status_bad_pi:
      return L"A processing instruction or declaration is malformed.";
    case pugi::status_bad_comment:
      return L"A comment is malformed.";
    case pugi::status_bad_cdata:
      return L"A CDATA section is not closed.";
    case pugi::status_bad_doctype:
      return L"The document type declaration is malformed.";
    case pugi::status_bad_pcdata:
      return L"Text content is malformed.";
    case pugi::status_bad_start_element:
      return L"A start tag is malformed.";
    case pugi::status_bad_attribute:
      return L"An attribute is malformed.";
    case pugi::status_bad_end_element:
      return L"An end tag is malformed.";
    case pugi::status_end_element_mismatch:
      return L"The end tag does not match the start tag.";
    case pugi::status_no_document_element:
      return L"XML document must have a top level element.";
    default:
      return L"The document is not well-formed.";
  }
}

bool IsWhiteSpace(const char* s) {
  for (; *s; ++s)
    if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r') return false;
  return true;
}

bool CheckTopLevel(const std::string& text, Tree* tree, ParseInfo* info) {
  // Blank text is collected here and removed after the loop, because removing the current node
  // would lose the way to its next sibling.
  std::vector<pugi::xml_node> blanks;
  int elements = 0;
  for (pugi::xml_node n = tree->doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element) {
      if (++elements > 1) {
        SetParseError(text, n.offset_debug(), L"Only one top level element is allowed in an XML document.",
                      XML_E_PARSE_FAILED, info);
        return false;
      }
    } else if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
      if (n.type() == pugi::node_cdata || !IsWhiteSpace(n.value())) {
        SetParseError(text, n.offset_debug(), L"Invalid at the top level of the document.", XML_E_PARSE_FAILED, info);
        return false;
      }
      blanks.push_back(n);
    }
  }
  for (pugi::xml_node n : blanks) tree->doc.remove_child(n);
  if (elements == 0) {
    SetParseError(text, text.size(), StatusReason(pugi::status_no_document_element), XML_E_PARSE_FAILED, info);
    return false;
  }
  return true;
}

// Decodes references in one node's text and attributes.
bool DecodeNode(const std::string& text, pugi::xml_node n, ParseInfo* info) {
  std::string decoded;
  TextError err;
  if (n.type() == pugi::node_pcdata) {
    if (!DecodeReferences(n.value(), &decoded, false, &err)) {
      SetParseError(text, n.offset_debug() + err.offset, err.reason, XML_E_PARSE_FAILED, info);
      return false;
    }
    // The offset for an error is read before this call, since offset_debug depends on the value
    // still being in the parsed buffer. Decoded text holds no NUL from a reference, so c_str()
    // does not cut it short there.
    n.set_value(decoded.c_str());
  } else if (n.type() == pugi::node_element) {
    // The views point at names held by the tree and stay valid, because the loop rewrites only
    // values.
    std::unordered_set<std::string_view> names;
    for (pugi::xml_attribute a : n.attributes()) {
      if (!names.insert(a.name()).second) {
        SetParseError(text, n.offset_debug(), L"Duplicate attribute.", XML_E_PARSE_FAILED, info);
        return false;
      }
      if (!DecodeReferences(a.value(), &decoded, true, &err)) {
        SetParseError(text, n.offset_debug(), err.reason, XML_E_PARSE_FAILED, info);
        return false;
      }
      a.set_value(decoded.c_str());
    }
  }
  return true;
}

// One pass over the whole tree without recursion: depth limit and references.
bool WalkTree(const std::string& text, const LoadOptions& options, Tree* tree, ParseInfo* info) {
  pugi::xml_node root = tree->doc;
  pugi::xml_node n = root.first_child();
  int depth = 1;
  while (n) {
    if (!DecodeNode(text, n, info)) return false;
    if (n.first_child()) {
      // A child of any kind adds a level, so <a>x</a> reaches 2 here, although PreScanDepth counts
      // 1 for it.
      if (++depth > options.maxDepth) {
        SetParseError(text, n.offset_debug(), L"The elements are nested too deeply.", XML_E_PARSE_FAILED, info);
        return false;
      }
      n = n.first_child();
      continue;
    }
    // Climbs until some ancestor has a next sibling, giving back one level per step. Arriving at
    // root means that the whole tree has been visited.
    while (n != root && !n.next_sibling()) {
      n = n.parent();
      --depth;
    }
    if (n == root) break;
    n = n.next_sibling();
  }
  return true;
}

// Counts element nesting on the raw text so that a hostile file is refused before a tree is built
// for it. Comments, CDATA, processing instructions, declarations and quoted values are skipped.
bool PreScanDepth(const std::string& text, int maxDepth, ParseInfo* info) {
  int depth = 0;
  std::size_t n = text.size();
  // An unclosed construct skips to n, which ends the scan without an error here and leaves the
  // report to load_buffer.
  auto skipTo = [&](std::size_t from, const char* end) {
    std::size_t at = text.find(end, from);
    return at == std::string::npos ? n : at + std::char_traits<char>::length(end);
  };
  std::size_t textStart = 0;
  auto topLevelTextOk = [&](std::size_t end) {
    // Text between tags matters only outside the root element. It is checked on the raw text,
    // since pugixml does not keep such text unless parse_fragment is set.
    if (depth > 0) return true;
    for (std::size_t k = textStart; k < end && k < n; ++k) {
      char c = text[k];
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
        SetParseError(text, k, L"Invalid at the top level of the document.", XML_E_PARSE_FAILED, info);
        return false;
      }
    }
    return true;
  };
  for (std::size_t i = text.find('<'); i < n; textStart = i, i = text.find('<', i)) {
    if (!topLevelTextOk(i)) return false;
    if (text.compare(i, 4, "<!--") == 0) {
      i = skipTo(i + 4, "-->");
    } else if (text.compare(i, 9, "<![CDATA[") == 0) {
      i = skipTo(i + 9, "]]>");
    } else if (text.compare(i, 2, "<?") == 0) {
      i = skipTo(i + 2, "?>");
    } else if (text.compare(i, 2, "<!") == 0) {
      std::size_t gt = text.find('>', i), br = text.find('[', i);
      // A '[' before the first '>' opens an internal subset, whose declarations have their own
      // '>'. In <!DOCTYPE a [<!ELEMENT a ANY>]> the search therefore restarts at the ']'.
      if (br < gt) gt = text.find('>', text.find(']', br) == std::string::npos ? n : text.find(']', br));
      i = gt == std::string::npos ? n : gt + 1;
    } else if (text.compare(i, 2, "</") == 0) {
      // An unmatched end tag takes depth below zero and is not refused here; load_buffer reports
      // the mismatch.
      --depth;
      i = skipTo(i + 2, ">");
    } else {
      std::size_t j = i + 1;
      char quote = 0;
      for (; j < n; ++j) {
        char c = text[j];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      // Quotes were tracked above so that the '>' in <a b="x>y"> does not end the tag. A '/' just
      // before the end marks an empty element, which adds no level: <a><b/></a> never goes above
      // 1.
      if (j >= n || text[j - 1] != '/') {
        if (++depth > maxDepth) {
          SetParseError(text, i, L"The elements are nested too deeply.", XML_E_PARSE_FAILED, info);
          return false;
        }
      }
      i = j < n ? j + 1 : n;
    }
  }
  return topLevelTextOk(n);
}

}  // namespace

void SetParseError(const std::string& text, std::size_t offset, std::wstring reason, LONG code, ParseInfo* info) {
  // Also catches the -1 that offset_debug returns when it has no position, which is huge once
  // unsigned.
  if (offset > text.size()) offset = text.size();
  std::size_t lineStart = text.rfind('\n', offset == 0 ? 0 : offset - 1);
  lineStart = (lineStart == std::string::npos || offset == 0) ? 0 : lineStart + 1;
  LONG line = 1;
  for (std::size_t i = 0; i < lineStart; ++i)
    if (text[i] == '\n') ++line;
  std::size_t lineEnd = text.find('\n', offset);
  if (lineEnd == std::string::npos) lineEnd = text.size();
  std::size_t shown = std::min<std::size_t>(lineEnd - lineStart, 200);
  info->code = code;
  info->reason = std::move(reason);
  info->line = line;
  info->linepos = static_cast<LONG>(offset - lineStart + 1);
  info->filepos = static_cast<LONG>(offset);
  info->srcText = vl::FromUtf8(std::string_view(text).substr(lineStart, shown));
}

// Expects text whose characters are already checked, as only structure and references are tested
// here. The record is cleared at the start, url included, so a url has to be set after this call.
bool ParseUtf8(const std::string& text, const LoadOptions& options, Tree* tree, ParseInfo* info) {
  tree->doc.reset();
  *info = ParseInfo{};
  if (!PreScanDepth(text, options.maxDepth, info)) return false;
  unsigned flags = kParseFlags | (options.preserveWhiteSpace ? pugi::parse_ws_pcdata : 0u);
  pugi::xml_parse_result r = tree->doc.load_buffer(text.data(), text.size(), flags, pugi::encoding_utf8);
  bool ok = false;
  if (!r) {
    SetParseError(text, static_cast<std::size_t>(r.offset), StatusReason(r.status), XML_E_PARSE_FAILED, info);
  } else {
    ok = CheckTopLevel(text, tree, info) && WalkTree(text, options, tree, info);
  }
  if (!ok) tree->doc.reset();
  return ok;
}

}  // namespace vl::xml
