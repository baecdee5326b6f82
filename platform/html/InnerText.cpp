/*
 * Walks a subtree in document order and builds its text as rendered, judging each element by its
 * tag and computed display. Walker decides what is shown and where breaks or tabs belong;
 * TextBuilder holds back collapsible spaces and block breaks until more output follows, so none of
 * these are left at the end. InnerText walks with no boundaries, while RangeText sets two, and
 * textNode trims the text nodes that hold them.
 */
#include "InnerText.h"

#include "Document.h"
#include "StyleResolver.h"

namespace vl::html {
namespace {

class TextBuilder {
 public:
  void text(std::wstring_view s, bool preserve) {
    for (wchar_t c : s) {
      if (preserve) {
        if (c == L'\n') {
          hardBreak();
          continue;
        }
        flushBreaks();
        out_ += c;
        continue;
      }
      if (c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f') {
        // Only noted, and kept across calls, so whitespace split between nodes collapses to one
        // space: "a " followed by " b" gives "a b".
        space_ = true;
        continue;
      }
      // Breaks must be written before the space test: after them atLineStart() holds and the
      // pending space is dropped instead of indenting the new line.
      flushBreaks();
      if (space_ && !out_.empty() && !atLineStart()) out_ += L' ';
      space_ = false;
      out_ += c;
    }
  }
  // Adjoining requests merge to the largest instead of adding up: a p that ends (2) before a div
  // that starts (1) gives two line breaks, one blank line. Requests before the first output are
  // ignored.
  void requireBreaks(int n) {
    space_ = false;
    if (!out_.empty() && n > pending_) pending_ = n;
  }
  // Written at once, unlike a required break, so two br elements in a row give two line breaks and
  // a trailing one stays.
  void hardBreak() {
    flushBreaks();
    out_ += L"\r\n";
    space_ = false;
  }
  void tab() {
    flushBreaks();
    out_ += L'\t';
    space_ = false;
  }
  std::wstring take() { return std::move(out_); }

 private:
  bool atLineStart() const { return out_.empty() || out_.back() == L'\n' || out_.back() == L'\t'; }
  void flushBreaks() {
    for (int i = 0; i < pending_; ++i) out_ += L"\r\n";
    pending_ = 0;
  }
  std::wstring out_;
  int pending_ = 0;
  bool space_ = false;
};

bool IsBlockDisplay(const std::wstring& d) {
  return d == L"block" || d == L"list-item" || d == L"table" || d == L"flex" || d == L"grid" || d == L"table-caption" ||
         d == L"flow-root";
}

struct Walker {
  // Null when the node has no document; elements then count as inline and whitespace collapses.
  StyleResolver* styles;
  TextBuilder out{};
  const Boundary* start = nullptr;
  const Boundary* end = nullptr;
  bool started = true;

  std::wstring displayOf(const Element& e) {
    if (!styles) return L"inline";
    return styles->display(e);
  }
  bool preserves(const Node& textNode) {
    const Element* p = textNode.parentElement();
    if (!p || !styles) return false;
    std::wstring ws = LowerAscii(styles->value(*p, PropertyIdOf(L"white-space")));
    return ws == L"pre" || ws == L"pre-wrap" || ws == L"pre-line";
  }
  void enter(const Element& e, const std::wstring& d) {
    if (e.is(L"br")) {
      out.hardBreak();
      return;
    }
    if (d == L"table-cell" && e.previousSibling()) {
      // Looks past text nodes, so whitespace in front of a row's first cell earns no tab. Cells
      // "a" and "b" come out as a, tab, b.
      for (const Node* s = e.previousSibling(); s; s = s->previousSibling())
        if (s->isElement()) {
          out.tab();
          break;
        }
    }
    if (e.is(L"p")) out.requireBreaks(2);
    else if (IsBlockDisplay(d) || d == L"table-row") out.requireBreaks(1);
  }
  void leave(const Element& e, const std::wstring& d) {
    if (e.is(L"p")) out.requireBreaks(2);
    else if (IsBlockDisplay(d) || d == L"table-row") out.requireBreaks(1);
  }
  void textNode(const Node& t) {
    std::wstring_view s = t.data();
    // Both offsets count from the start of the node, so the end is cut first: "hello" with start 1
    // and end 4 becomes "hell", then "ell". Offsets beyond the text are clamped.
    if (end && end->node == &t) s = s.substr(0, std::min(end->offset, s.size()));
    if (start && start->node == &t) s = s.substr(std::min(start->offset, s.size()));
    out.text(s, preserves(t));
  }

  // Pre-order walk with explicit enter/leave, skipping subtrees that render nothing.
  void run(const Node& root) {
    // Elements whose children are being walked, innermost last, each with the display it was
    // entered with so that leave() need not resolve it again.
    std::vector<std::pair<const Element*, std::wstring>> open;
    // Starting at the children means the root itself is neither entered nor left, and adds no
    // breaks of its own.
    const Node* n = root.firstChild();
    if (root.isText()) {
      textNode(root);
      return;
    }
    if (start && start->node && !start->node->isText()) started = false;
    while (n) {
      if (start && !started) {
        started = n == boundaryChild(*start);
      }
      if (end && isAtEnd(*n)) break;
      bool descend = false;
      if (const Element* e = n->asElement()) {
        std::wstring d = displayOf(*e);
        bool rendered = d != L"none" && !e->is(L"script") && !e->is(L"style");
        if (rendered) {
          if (started || (start && start->node && e->contains(start->node))) {
            if (started) enter(*e, d);
            if (e->firstChild()) {
              open.emplace_back(e, d);
              descend = true;
            } else if (started) {
              leave(*e, d);
            }
          }
        }
      } else if (n->isText() && (started || (start && start->node == n))) {
        if (start && start->node == n) started = true;
        textNode(*n);
      }
      if (descend) {
        n = n->firstChild();
        continue;
      }
      // Climbs until a next sibling exists. One step may close several elements, innermost first,
      // and the root ends the climb so the walk stays in its subtree.
      while (n && n != &root && !n->nextSibling()) {
        n = n->parent();
        if (n && n != &root && !open.empty() && open.back().first == n) {
          if (started) leave(*open.back().first, open.back().second);
          open.pop_back();
        }
      }
      if (!n || n == &root) break;
      n = n->nextSibling();
    }
  }
  // The child that follows the boundary: offset 0 gives the first child, an offset equal to the
  // child count gives null. A text node stands for itself.
  static const Node* boundaryChild(const Boundary& b) {
    if (!b.node || b.node->isText()) return b.node;
    const Node* c = b.node->firstChild();
    for (std::size_t i = 0; c && i < b.offset; ++i) c = c->nextSibling();
    return c;
  }
  bool isAtEnd(const Node& n) const {
    if (!end || !end->node) return false;
    if (end->node->isText()) return false;  // cut inside textNode
    const Node* stop = boundaryChild(*end);
    // With no child at the end offset the range ends after the container's last child: every node
    // inside it comes before the end, and the walk stops when it leaves the container.
    return stop == &n;
  }
};

StyleResolver* ResolverOf(const Node& n) {
  Document* d = n.document();
  return d ? &d->styleSheets().resolver() : nullptr;
}

}  // namespace

std::wstring InnerText(const Node& root) {
  Walker w{ResolverOf(root)};
  if (const Element* e = root.asElement(); e && w.styles && w.styles->display(*e) == L"none") {
    // A hidden element still gives its own text, as browsers do for elements not rendered.
    return TextContent(root);
  }
  w.run(root);
  return w.out.take();
}

std::wstring RangeText(const Node& root, const Boundary& start, const Boundary& end) {
  Walker w{ResolverOf(root)};
  w.start = &start;
  w.end = &end;
  w.run(root);
  return w.out.take();
}

}  // namespace vl::html
