// `vellora render FILE OUT.png|OUT.pdf [--width N] [--viewport]`: the laid-out page as an image or A4 PDF.
#include <iostream>

#include "../platform/html/DocumentLayout.h"
#include "CommandLine.h"
#include "PageFile.h"
#include "ShellCommand.h"

namespace shell {
namespace {

// The arguments are checked in full before the page is opened, so a bad option or extension costs
// no layout and writes nothing.
int Render(const std::vector<std::string>& argv) {
  // Options are taken out of this copy one after another, so they may stand anywhere and the count
  // check below sees just FILE and OUT.
  std::vector<std::string> args = argv;
  const int width = TakeWidth(args, 1024);
  if (width < 0) return Fail("--width needs a number of pixels from 1 to 100000", 2);
  bool viewportOnly = false;
  // The predicate also records the match: the assignment yields true, so the word is erased and
  // the flag set in one pass, however often it is given.
  std::erase_if(args, [&](const std::string& a) { return a == "--viewport" ? (viewportOnly = true) : false; });
  std::erase(args, std::string("--offline"));  // render never fetches anything remote
  if (args.size() != 2) return Fail("usage: vellora render FILE OUT.png|OUT.pdf [--width N] [--viewport]", 2);
  const std::string& out = args[1];
  const bool pdf = HasExtension(out, {".pdf"}), png = HasExtension(out, {".png"});
  if (!pdf && !png) return Fail("the output must end in .png or .pdf: '" + out + "'", 2);
  auto doc = OpenPageFile(args[0], width);
  if (!doc) return 1;
  auto* layout = vl::html::DocumentLayout::Of(*doc);
  if (!layout) return Fail("no layout for '" + args[0] + "'");
  const vl::LayoutEngine& engine = layout->Engine();
  // The extension picks the painter; viewportOnly is looked at for PNG alone, so --viewport with a
  // .pdf output still goes to PaintPdf unchanged.
  const bool ok = pdf ? engine.PaintPdf(out)
                      : engine.PaintPng(out, viewportOnly ? vl::PaintArea::Viewport : vl::PaintArea::WholePage);
  if (!ok) return Fail("cannot write '" + out + "'");
  std::cerr << "vellora: wrote " << out << "\n";
  return 0;
}

}  // namespace

VL_SHELL_COMMAND(render, "render", "lay a page file out and write it as PNG or PDF",
                 "Usage: vellora render FILE OUT.png|OUT.pdf [--width N] [--viewport] [--offline]\n\n"
                 "Lays FILE out at N pixels wide (1024 unless given) and writes the whole page as a PNG\n"
                 "image (--viewport: only the first 768 pixels), or as A4 PDF pages cut between lines. Only local\n"
                 "files are read for it: nothing remote is fetched (--offline is accepted and changes nothing).\n",
                 &Render);

}  // namespace shell
