/*
 * Opens a page file at the given width, visits its nodes in tree order and prints a line for each
 * element with the border box the layout engine holds for it. Text and other non-element nodes are
 * passed over.
 */
#include "DumpLayout.h"

#include "../platform/html/DocumentLayout.h"
#include "../platform/html/Node.h"
#include "PageFile.h"
#include "ShellCommand.h"
#include "vl/text.h"

namespace shell {

int DumpLayout(const std::string& file, int width, std::ostream& out) {
  auto doc = OpenPageFile(file, width);
  if (!doc) return 1;
  auto* layout = vl::html::DocumentLayout::Of(*doc);
  if (!layout) return Fail("no layout for '" + file + "'");
  const vl::LayoutEngine& engine = layout->Engine();
  for (vl::html::Node* n = doc->firstChild(); n; n = n->nextInTree(doc.get())) {
    vl::html::Element* e = n->asElement();
    if (!e) continue;
    int depth = 0;
    // Counts element ancestors, so the root element has depth 0 and its child depth 1, which gives
    // two spaces.
    for (auto* p = e->parentElement(); p; p = p->parentElement()) ++depth;
    std::string line(2 * depth, ' ');
    line += vl::ToUtf8(e->tag());
    if (!e->id().empty()) line += "#" + vl::ToUtf8(e->id());
    for (const auto& c : e->classes()) line += "." + vl::ToUtf8(c);
    const auto box = engine.BorderBox(layout->IdOf(*e));
    if (box)
      line += " " + std::to_string(box->x) + "," + std::to_string(box->y) + " " + std::to_string(box->width) + "x" +
              std::to_string(box->height);
    else line += " -";
    out << line << "\n";
  }
  return 0;
}

}  // namespace shell
