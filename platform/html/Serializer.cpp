#include "Serializer.h"

#include <unordered_map>
#include <vector>

#include "ActiveContent.h"
#include "Document.h"
#include "StyleSheet.h"

namespace vl::html {
namespace {

void AppendStyleText(const std::wstring& text, std::wstring* out);

void Escape(const std::wstring& s, bool attribute, std::wstring* out) {
  for (wchar_t c : s) {
    switch (c) {
      case L'&':
        *out += L"&amp;";
        break;
      case 0xA0:
        *out += L"&nbsp;";
        break;
      case L'"':
        if (attribute) *out += L"&quot;";
        else *out += c;
        break;
      case L'<':
        if (attribute) *out += c;
        else *out += L"&lt;";
        break;
      case L'>':
        if (attribute) *out += c;
        else *out += L"&gt;";
        break;
      default:
        *out += c;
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
    case NodeKind::Element:
      OpenTag(*n.asElement(), out);
      break;
    case NodeKind::Text: {
      const Element* p = n.parentElement();
      if (p && p->is(L"style"))
        AppendStyleText(n.data(), out);  // a sheet's text set through the object model cannot end it
      else if (p && p->isRawText()) *out += n.data();
      else Escape(n.data(), false, out);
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
    case NodeKind::Document:
      break;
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

// ---------------------------------------------------------------------------------------------
// The page as a copy: what the page shows now, and nothing of it that could run.

class PageCopyWriter {
 public:
  PageCopyWriter(Document& doc, std::wstring* out) : doc_(doc), out_(*out) {
    for (const auto& sheet : doc.styleSheets().sheets())
      if (sheet && sheet->owner()) sheets_.emplace(sheet->owner(), sheet.get());
  }
  void Write();

 private:
  void WriteElement(const Element& e);
  void WriteAttributes(const Element& e, const std::vector<Attribute>& replaced);
  void WriteSheet(const Element& e, const CssStyleSheet& sheet);
  void WriteDeclarations();
  void WriteRawText(const Element& parent, const std::wstring& text);
  bool Skips(const Element& e) const;
  const CssStyleSheet* SheetOf(const Element& e) const {
    auto it = sheets_.find(&e);
    return it == sheets_.end() ? nullptr : it->second;
  }

  Document& doc_;
  std::wstring& out_;
  std::unordered_map<const Element*, const CssStyleSheet*> sheets_;
};

// Style text that cannot end its element: "\\/" is a slash in CSS and no end tag in HTML.
void AppendStyleText(const std::wstring& text, std::wstring* out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    *out += text[i];
    if (text[i] == L'<' && i + 1 < text.size() && text[i + 1] == L'/') *out += L'\\';
  }
}

bool IsCharsetDeclaration(const Element& e) {
  return e.is(L"meta") && (e.hasAttribute(L"charset") || NameEquals(e.attributeOr(L"http-equiv"), L"content-type"));
}

// Elements left out of the copy with their content: what could run, and charset declarations,
// replaced by the copy's own.
// The add-on's outlines over the page are no part of it either.
bool PageCopyWriter::Skips(const Element& e) const {
  return IsActiveElement(e) || IsCharsetDeclaration(e) || e.className() == kOverlayClass;
}

void PageCopyWriter::WriteAttributes(const Element& e, const std::vector<Attribute>& replaced) {
  auto write = [&](const Attribute& a) {
    out_ += L' ';
    out_ += a.name;
    out_ += L"=\"";
    Escape(a.value, true, &out_);
    out_ += L'"';
  };
  for (const Attribute& a : e.attributes()) {
    if (IsActiveAttribute(e, a)) continue;
    bool overridden = false;
    for (const Attribute& r : replaced) overridden |= NameEquals(r.name, a.name);
    if (!overridden) write(a);
  }
  for (const Attribute& r : replaced) write(r);
}

// Raw text can end its element early only by naming the end tag; the copy never lets it.
void PageCopyWriter::WriteRawText(const Element& parent, const std::wstring& text) {
  const std::wstring closer = L"</" + parent.tag();
  std::wstring lower = LowerAscii(text);
  if (lower.find(closer) == std::wstring::npos) {
    out_ += text;
  } else if (parent.is(L"style")) {
    AppendStyleText(text, &out_);
  } else {
    Escape(text, false, &out_);
  }
}

// A sheet's text as it is now (set through the object model or not); a disabled sheet stays off.
void PageCopyWriter::WriteSheet(const Element& e, const CssStyleSheet& sheet) {
  std::vector<Attribute> replaced;
  if (sheet.disabled()) replaced.push_back({L"media", L"not all"});
  const bool asLink = e.is(L"link") && sheet.cssText() == sheet.sourceText();
  if (asLink) {
    if (sheet.disabled()) replaced.push_back({L"disabled", L""});
    out_ += L"<link";
    WriteAttributes(e, replaced);
    out_ += L'>';
    return;
  }
  out_ += L"<style";
  if (e.is(L"style")) {
    WriteAttributes(e, replaced);
  } else {
    for (const wchar_t* name : {L"media", L"title"})
      if (const std::wstring* v = e.attribute(name)) replaced.insert(replaced.begin(), {name, *v});
    for (const Attribute& r : replaced) {
      out_ += L' ' + r.name + L"=\"";
      Escape(r.value, true, &out_);
      out_ += L'"';
    }
  }
  out_ += L'>';
  AppendStyleText(sheet.cssText(), &out_);
  out_ += L"</style>";
}

// The copy is UTF-8 and keeps the page's address for its relative URLs.
void PageCopyWriter::WriteDeclarations() {
  out_ += L"<meta charset=\"utf-8\">";
  const std::wstring& url = doc_.url();
  bool hasBase = false;
  for (const Element* e : doc_.allElements()) hasBase |= e->is(L"base") && e->hasAttribute(L"href");
  if (!hasBase && !url.empty() && url != L"about:blank" && !IsScriptUrl(url)) {
    out_ += L"<base href=\"";
    Escape(url, true, &out_);
    out_ += L"\">";
  }
}

void PageCopyWriter::WriteElement(const Element& e) {
  out_ += L'<';
  out_ += e.tag();
  WriteAttributes(e, {});
  out_ += L'>';
  if (&e == doc_.head()) WriteDeclarations();
}

void PageCopyWriter::Write() {
  const Node* root = &doc_;
  const Node* n = root->firstChild();
  while (n) {
    const Element* e = n->asElement();
    bool descend = false;
    if (e && Skips(*e)) {
      // left out with its content
    } else if (const CssStyleSheet* sheet = e ? SheetOf(*e) : nullptr) {
      WriteSheet(*e, *sheet);
    } else if (e) {
      WriteElement(*e);
      descend = !e->isVoid() && n->firstChild();
      if (!descend) Close(*n, &out_);
    } else if (n->isText() && n->parentElement() && n->parentElement()->isRawText()) {
      WriteRawText(*n->parentElement(), n->data());
    } else {
      Open(*n, &out_);
    }
    if (descend) {
      n = n->firstChild();
      continue;
    }
    while (n && n != root && !n->nextSibling()) {
      n = n->parent();
      if (n && n != root) Close(*n, &out_);
    }
    if (!n || n == root) break;
    n = n->nextSibling();
  }
}

}  // namespace

std::wstring PageCopyHtml(Document& doc) {
  std::wstring out;
  PageCopyWriter(doc, &out).Write();
  return out;
}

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
