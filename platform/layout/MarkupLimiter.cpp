/*
 * Keeps markup within cost limits by walking its tags twice with the same reader, NextTag. Census
 * goes first and records the grid size of the tables and how many start tags sit at each table
 * depth; AffordableTableDepth turns that into the nesting depth to keep. LimitMarkup then walks
 * the tags again, tracks open elements and tables, and renames, drops or passes each tag. Its
 * output is the input copied in stretches between edits, so attributes and text around an edit
 * survive as written.
 */
#include "MarkupLimiter.h"

#include "SheetPruner.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace vl::layout {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsAlpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// One tag of the markup as the tokenizer reads it; comments, doctypes and text lie between tags.
struct Tag {
  std::size_t begin = 0;       // at '<'
  std::size_t nameEnd = 0;     // just after the name
  std::size_t end = 0;         // just after '>' (or the end of the markup)
  // The scans resume from here, so something like "<table>" within raw text is not taken for a
  // tag.
  std::size_t contentEnd = 0;  // for raw text elements: where their closing tag begins; else end
  std::string name;            // lower case
  bool closing = false;
};

// The next start or end tag at or after pos; false when none is left.
bool NextTag(std::string_view m, std::size_t pos, Tag* tag) {
  std::size_t i = pos;
  while ((i = m.find('<', i)) != std::string_view::npos) {
    if (m.compare(i, 4, "<!--") == 0) {
      const std::size_t close = m.find("-->", i + 4);
      i = close == std::string_view::npos ? m.size() : close + 3;
      continue;
    }
    const bool closing = i + 1 < m.size() && m[i + 1] == '/';
    const std::size_t nameStart = i + (closing ? 2 : 1);
    if (nameStart >= m.size() || !IsAlpha(m[nameStart])) {
      if (nameStart < m.size() && (m[nameStart] == '!' || m[nameStart] == '?')) {
        const std::size_t close = m.find('>', nameStart);
        i = close == std::string_view::npos ? m.size() : close + 1;
      } else {
        ++i;
      }
      continue;
    }
    std::size_t j = nameStart;
    while (j < m.size() && !IsSpace(m[j]) && m[j] != '>' && m[j] != '/') ++j;
    tag->begin = i;
    tag->nameEnd = j;
    tag->name = Lower(m.substr(nameStart, j - nameStart));
    tag->closing = closing;
    while (j < m.size() && m[j] != '>') {
      // A '>' inside a quoted value does not end the tag; a quote that is never closed runs to the
      // end of the markup.
      if (m[j] == '"' || m[j] == '\'') {
        const std::size_t close = m.find(m[j], j + 1);
        j = close == std::string_view::npos ? m.size() : close + 1;
      } else {
        ++j;
      }
    }
    tag->end = std::min(j + 1, m.size());
    tag->contentEnd = tag->end;
    if (!closing && IsRawText(tag->name)) {
      const std::size_t close = FindCaseless(m, "</" + tag->name, tag->end);
      tag->contentEnd = close == std::string_view::npos ? m.size() : close;
    }
    return true;
  }
  return false;
}

// The value of a numeric attribute of a start tag, saturated; def when absent or unreadable.
std::size_t NumberAttribute(std::string_view m, const Tag& tag, std::string_view name, std::size_t def) {
  // Steps over whole attributes from the tag name on, so a match inside another name or a value
  // does not count: a search for colspan passes over data-colspan="9". The first attribute of that
  // name decides.
  std::size_t j = tag.nameEnd;
  const std::size_t end = tag.end;
  while (j < end) {
    while (j < end && (IsSpace(m[j]) || m[j] == '/' || m[j] == '>')) ++j;
    const std::size_t nameStart = j;
    while (j < end && !IsSpace(m[j]) && m[j] != '>' && m[j] != '=' && m[j] != '/') ++j;
    const std::string attr = Lower(m.substr(nameStart, j - nameStart));
    while (j < end && IsSpace(m[j])) ++j;
    if (j >= end || m[j] != '=') {
      if (j == nameStart) ++j;
      continue;
    }
    ++j;
    while (j < end && IsSpace(m[j])) ++j;
    std::size_t vs = j, ve = j;
    if (j < end && (m[j] == '"' || m[j] == '\'')) {
      const std::size_t close = m.find(m[j], j + 1);
      vs = j + 1;
      ve = close == std::string_view::npos || close > end ? end : close;
      j = ve + 1;
    } else {
      while (j < end && !IsSpace(m[j]) && m[j] != '>') ++j;
      ve = j;
    }
    if (attr != name) continue;
    while (vs < ve && IsSpace(m[vs])) ++vs;
    std::size_t digits = vs;
    while (digits < ve && std::isdigit(static_cast<unsigned char>(m[digits]))) ++digits;
    if (digits == vs) return def;
    // Ten digits or more are not converted but answered with one billion, which keeps the callers'
    // sums far from overflow.
    if (digits - vs > 9) return 1000000000;
    std::size_t value = 0;
    std::from_chars(m.data() + vs, m.data() + digits, value);
    return value;
  }
  return def;
}

bool IsTablePart(std::string_view tag) {
  return tag == "caption" || tag == "thead" || tag == "tbody" || tag == "tfoot" || tag == "tr" || tag == "td" ||
         tag == "th";
}

std::size_t SaturatedProduct(std::size_t a, std::size_t b) {
  constexpr std::size_t kMax = std::size_t{1} << 48;
  if (a == 0 || b == 0) return 0;
  // Dividing first avoids the overflow that a * b could run into; the result is at most 2^48.
  return a > kMax / b ? kMax : a * b;
}

// The grid each table would get: rows (as far as rowspans reach) times the widest row's columns.
struct GridCount {
  // columns belongs to the row being read and widest to the rows before it, which is why Cells
  // takes the larger. A first row with one cell of colspan 3 and a second row of two plain cells
  // give rows 2, columns 2 and widest 3, so 6 cells.
  std::size_t rows = 0, extent = 0, columns = 0, widest = 0;
  bool inRow = false;
  std::size_t Cells() const { return SaturatedProduct(std::max(rows, extent), std::max(columns, widest)); }
};

bool IsVoid(std::string_view tag) {
  return tag == "area" || tag == "base" || tag == "br" || tag == "col" || tag == "embed" || tag == "hr" ||
         tag == "img" || tag == "input" || tag == "link" || tag == "meta" || tag == "param" || tag == "source" ||
         tag == "track" || tag == "wbr" || tag == "keygen" || tag == "basefont" || tag == "bgsound" || tag == "frame";
}

// What the first pass learns: each table's grid and how many elements lie inside how many tables.
struct MarkupCensus {
  std::vector<std::size_t> tableCells;
  std::vector<std::size_t> atTableDepth;  // start tags by the number of tables around them
  std::size_t elements = 0;
};

MarkupCensus Census(std::string_view m) {
  MarkupCensus census;
  // Slots 0 to 64; the last one also takes everything deeper.
  census.atTableDepth.assign(65, 0);
  std::vector<std::pair<std::size_t, GridCount>> open;  // ordinal, count
  Tag tag;
  for (std::size_t pos = 0; NextTag(m, pos, &tag); pos = tag.contentEnd) {
    if (!tag.closing) {
      ++census.elements;
      // A table's own start tag counts at the depth outside it, since the table is pushed only
      // afterwards.
      ++census.atTableDepth[std::min<std::size_t>(open.size(), 64)];
    }
    if (tag.name == "table") {
      if (!tag.closing) {
        open.emplace_back(census.tableCells.size(), GridCount{});
        census.tableCells.push_back(0);
      } else if (!open.empty()) {
        census.tableCells[open.back().first] = open.back().second.Cells();
        open.pop_back();
      }
      continue;
    }
    if (open.empty() || tag.closing) continue;
    GridCount& g = open.back().second;
    // A cell met before any row opens one itself, as a tr would. This also makes sure that rows is
    // at least 1 where rows - 1 is computed below.
    if (tag.name == "tr" || ((tag.name == "td" || tag.name == "th") && !g.inRow)) {
      g.widest = std::max(g.widest, g.columns);
      g.columns = 0;
      ++g.rows;
      g.inRow = true;
    }
    if (tag.name == "td" || tag.name == "th") {
      g.columns = std::min<std::size_t>(g.columns + std::max<std::size_t>(1, NumberAttribute(m, tag, "colspan", 1)),
                                        std::size_t{1} << 40);
      // A cell in row 2 with rowspan 5 reaches row 6: 2 - 1 + 5.
      g.extent = std::max(g.extent, g.rows - 1 + std::max<std::size_t>(1, NumberAttribute(m, tag, "rowspan", 1)));
    }
    if (tag.name == "tbody" || tag.name == "thead" || tag.name == "tfoot") g.inRow = false;
  }
  for (const auto& [ordinal, g] : open) census.tableCells[ordinal] = g.Cells();  // never closed
  return census;
}

// The deepest table nesting whose work stays within the budget.
int AffordableTableDepth(const MarkupCensus& census, const MarkupLimits& limits) {
  // The larger allowance wins: with the default limits the share per element takes over from 6667
  // elements on.
  const std::size_t budget = std::max(limits.tableWork, limits.tableWorkPerElement * census.elements);
  int depth = std::clamp(limits.tableDepth, 0, 64);
  for (; depth > 0; --depth) {
    std::size_t work = 0, factor = 1;
    for (std::size_t d = 0; d < census.atTableDepth.size(); ++d) {
      work = std::min(work + SaturatedProduct(census.atTableDepth[d], factor), std::size_t{1} << 60);
      // The factor triples only down to the depth being tried, because flattened tables multiply
      // nothing. With 10, 20 and 30 elements at depths 0, 1 and 2, keeping depth 1 costs 10 + 60 +
      // 90 = 160, and keeping depth 2 costs 10 + 60 + 270 = 340.
      if (static_cast<int>(d) < depth) factor = std::min<std::size_t>(factor * 3, std::size_t{1} << 40);
    }
    if (work <= budget) break;
  }
  return depth;
}

// Open elements as the parser would see them, enough to tell nesting depth: void elements never
// open, an end tag closes up to its match, and the common implied ends are honoured.
class OpenElements {
 public:
  struct Entry {
    std::string name;
    bool kept;
  };
  std::size_t depth() const { return open_.size(); }
  void Start(const std::string& name, bool kept) {
    if (IsVoid(name)) return;
    if (!open_.empty() && ImpliesEnd(name, open_.back().name)) open_.pop_back();
    // A tr after an open cell ends that cell and its row: with tr and td open, both are popped
    // before the new tr is pushed, so rows without end tags do not add to the depth.
    if ((name == "tr") && !open_.empty() && (open_.back().name == "td" || open_.back().name == "th")) {
      open_.pop_back();
      if (!open_.empty() && open_.back().name == "tr") open_.pop_back();
    }
    open_.push_back({name, kept});
  }
  // Whether the end tag's element was kept (an unmatched end tag passes as written).
  bool End(const std::string& name) {
    // Only the innermost 64 entries are searched, which bounds the cost of an end tag. One whose
    // start lies deeper counts as unmatched and leaves the stack alone.
    const std::size_t reach = std::min<std::size_t>(open_.size(), 64);
    for (std::size_t k = 1; k <= reach; ++k) {
      if (open_[open_.size() - k].name != name) continue;
      const bool kept = open_[open_.size() - k].kept;
      // Also closes whatever was opened inside and not ended. kept is read before this because the
      // entry is gone afterwards.
      open_.resize(open_.size() - k);
      return kept;
    }
    return true;
  }

 private:
  static bool ImpliesEnd(const std::string& name, const std::string& top) {
    if (name == top)
      return name == "p" || name == "li" || name == "dt" || name == "dd" || name == "option" || name == "tr" ||
             name == "td" || name == "th";
    return (name == "td" || name == "th") && (top == "td" || top == "th");
  }
  std::vector<Entry> open_;
};

std::size_t CountStartTags(std::string_view m, std::size_t from) {
  std::size_t n = 0;
  Tag tag;
  for (std::size_t pos = from; NextTag(m, pos, &tag); pos = tag.contentEnd) n += tag.closing ? 0 : 1;
  return n;
}

}  // namespace

LimitedMarkup LimitMarkup(std::string_view m, const MarkupLimits& limits) {
  LimitedMarkup out;
  const MarkupCensus census = Census(m);
  out.tableDepth = AffordableTableDepth(census, limits);
  std::vector<bool> flat(census.tableCells.size(), false);
  out.markup.reserve(m.size());
  std::vector<std::size_t> open;  // ordinals of the open tables
  OpenElements elements;
  // copied is the input position up to which the output is settled; an edit first appends the
  // stretch from there to its tag.
  std::size_t tables = 0, started = 0, copied = 0;
  Tag tag;
  auto rename = [&](const char* to) {
    out.markup.append(m.substr(copied, tag.begin - copied));
    out.markup += tag.closing ? "</" : "<";
    out.markup += to;
    // Resuming right after the old name keeps the attributes, node ids among them.
    copied = tag.nameEnd;
  };
  auto drop = [&] {
    out.markup.append(m.substr(copied, tag.begin - copied));
    copied = tag.end;
  };
  for (std::size_t pos = 0; NextTag(m, pos, &tag); pos = tag.contentEnd) {
    if (!tag.closing && ++started > limits.elements) {
      // Counts the tag that went over the limit and the start tags after it. Elements still open
      // at this point get no end tags.
      out.droppedElements = 1 + CountStartTags(m, tag.contentEnd);
      out.markup.append(m.substr(copied, tag.begin - copied));
      return out;
    }
    if (!tag.closing) {
      const bool kept = elements.depth() < limits.depth;
      // An element past the depth cap still goes on the stack, unless it is void, marked as not
      // kept. Its end tag is then dropped too, where it would otherwise close some ancestor.
      elements.Start(tag.name, kept);
      if (!kept) {
        ++out.unnestedElements;
        drop();
        continue;
      }
    } else if (!elements.End(tag.name)) {
      drop();
      continue;
    }
    if (tag.name == "style" && !tag.closing) {  // the page's own sheets keep to the selector caps too
      out.markup.append(m.substr(copied, tag.end - copied));
      out.markup += PruneSheet(m.substr(tag.end, tag.contentEnd - tag.end), SelectorVocabulary());
      // The pruned text stands in for the content; the end tag is left for the next round and
      // copied as written.
      copied = tag.contentEnd;
      continue;
    }
    if (tag.name == "table") {
      if (!tag.closing) {
        const std::size_t ordinal = tables++;
        // The table is not pushed yet, so open.size() is the number of tables around it. With a
        // kept depth of 2, the third table of a nest is the first to be flattened.
        flat[ordinal] =
            open.size() >= static_cast<std::size_t>(out.tableDepth) || census.tableCells[ordinal] > limits.tableCells;
        open.push_back(ordinal);
        if (flat[ordinal]) {
          ++out.flattenedTables;
          rename("div");
        }
      } else if (!open.empty()) {
        // The end tag needs the same new name as its start tag, so the flag is read before the
        // table is popped.
        if (flat[open.back()]) rename("div");
        open.pop_back();
      }
      continue;
    }
    // The innermost open table decides, so the parts of a kept table stay as they are even inside
    // a flattened one.
    if (open.empty() || !flat[open.back()]) continue;
    if (IsTablePart(tag.name)) {
      rename("div");
    } else if (tag.name == "col" || tag.name == "colgroup") {
      // Column tags only describe a grid, which a flattened table no longer has.
      drop();
    }
  }
  // Appends what follows the last edit; without any edit this is the whole input.
  out.markup.append(m.substr(copied));
  return out;
}

}  // namespace vl::layout
