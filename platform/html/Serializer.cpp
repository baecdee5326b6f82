#include "Serializer.h"

#include <vector>

namespace vl::html {
namespace {

void Escape(const std::wstring& s, bool attribute, std::wstring* out) {
  for (wchar_t c : s) {
    switch (c) {
      case L'&': *out += L"&amp;"; break;
      case 0xA0: *out += L"&nbsp;"; break;
      case L'"':
        if (attribute)
          *out += L"&quot;";
        else
          *out += c;
        break;
      case L'<':
        if (attribute)
          *out += c;
        else
          *out += L"&lt;";
        break;
      case L'>':
        if (attribute)
          *out += c;
        else
          *out += L"&gt;";
        break;
      default: *out += c;
    }
  }
}

void OpenTag(const Element& e, std::wstring* out) {
  *out += L'<';
  *out += e.tag();
  for (const auto& a : e.attributes()) {
    *out += L' ';
    *out += a.name;
    *out += L"=\"";
    Escape(a.value, true, out);
    *out += L'"';
  }
  *out += L'>';
}

// Writes one node without its children (an element's start tag only).
void Open(const Node& n, std::wstring* out) {
  switch (n.kind()) {
    case NodeKind::Element: OpenTag(*n.asElement(), out); break;
    case NodeKind::Text: {
      const Element* p = n.parentElement();
      if (p && p->isRawText())
        *out += n.data();
      else
        Escape(n.data(), false, out);
      break;
    }
    case NodeKind::Comment:
      *out += L"<!--";
      *out += n.data();
      *out += L"-->";
      break;
    case NodeKind::Doctype:
      *out += L"<!DOCTYPE ";
      *out += n.data();
      *out += L'>';
      break;
    case NodeKind::Document: break;
  }
}

void Close(const Node& n, std::wstring* out) {
  const Element* e = n.asElement();
  if (!e || e->isVoid()) return;
  *out += L"</";
  *out += e->tag();
  *out += L'>';
}

// Children of `root` in order, without recursion.
void AppendChildren(const Node& root, std::wstring* out) {
  const Node* n = root.firstChild();
  while (n) {
    Open(*n, out);
    const Element* e = n->asElement();
    if (n->firstChild() && !(e && e->isVoid())) {
      n = n->firstChild();
      continue;
    }
    Close(*n, out);
    // climb until a next sibling
    while (n && n != &root && !n->nextSibling()) {
      n = n->parent();
      if (n && n != &root) Close(*n, out);
    }
    if (!n || n == &root) break;
    n = n->nextSibling();
  }
}

}  // namespace

void AppendOuterHtml(const Node& node, std::wstring* out) {
  Open(node, out);
  const Element* e = node.asElement();
  if (!(e && e->isVoid())) AppendChildren(node, out);
  Close(node, out);
}

std::wstring OuterHtml(const Node& node) {
  std::wstring out;
  AppendOuterHtml(node, &out);
  return out;
}

std::wstring InnerHtml(const Node& node) {
  std::wstring out;
  const Element* e = node.asElement();
  if (!(e && e->isVoid())) AppendChildren(node, &out);
  return out;
}

}  // namespace vl::html
