// vellora dump: loads a page into the document engine and prints its tree or its elements' styles.
#include <fstream>
#include <iostream>
#include <sstream>

#include "DumpLayout.h"
#include "PageFile.h"
#include "CommandLine.h"
#include "ShellCommand.h"
#include "vl/html.h"
#include "vl/text.h"

namespace {

constexpr const char* kUsage =
    "Usage: vellora dump FILE [--dom] [--style PROPERTY...] [--select CSS-SELECTOR]\n"
    "       vellora dump FILE --layout [--width N]\n\n"
    "Loads FILE as a web page and prints either its serialized tree (--dom) or one line per\n"
    "element with its tag, id and class and the currentStyle values of the given properties\n"
    "(scripting names such as fontSize or backgroundColor).\n\n"
    "  --dom                 print the page's markup as the document engine serializes it\n"
    "  --style PROPERTY...   add these currentStyle values to each line\n"
    "  --select SELECTOR     list only the elements that match the selector\n"
    "  --layout              print each element's border box (page coordinates) instead\n"
    "  --width N             viewport width for --layout (default 1024)\n";

struct Options {
  std::string file;
  bool dom = false;
  bool layout = false;
  // The usage text quotes this default too, so change both together.
  int width = 1024;
  std::vector<std::wstring> styles;
  std::wstring select;
};

// Walks the arguments once, with i moving past each value an option takes. Options are matched as
// whole strings, so "--width=800" must already have been split in two or it ends up as an unknown
// option. On failure *o may be partly filled and only *error is meaningful.
bool Parse(const std::vector<std::string>& args, Options* o, std::string* error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--dom") {
      o->dom = true;
    } else if (a == "--layout") {
      o->layout = true;
    } else if (a == "--width") {
      if (i + 1 >= args.size()) return *error = "--width needs a number", false;
      try {
        std::size_t used = 0;
        o->width = std::stoi(args[++i], &used);
        // stoi stops at the first non-digit, so for "800px" used is 3 while the size is 5, and the
        // value is refused. The throw shares the handler that catches stoi's own exceptions for
        // text without a number or an overflow.
        if (used != args[i].size() || o->width <= 0 || o->width > 100000) throw std::out_of_range("width");
      } catch (...) {
        return *error = "--width needs a positive number of pixels, not '" + args[i] + "'", false;
      }
    } else if (a == "--style") {
      // Takes every argument up to the next one starting with "--". FILE therefore has to come
      // before --style or after a later option: in "--style color page.html" the file name is
      // taken as a second property. An unmoved i means no property followed.
      std::size_t start = i;
      while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) o->styles.push_back(vl::FromUtf8(args[++i]));
      if (i == start) return *error = "--style needs at least one property", false;
    } else if (a == "--select") {
      if (i + 1 >= args.size()) return *error = "--select needs a selector", false;
      o->select = vl::FromUtf8(args[++i]);
    } else if (a.rfind("--", 0) == 0) {
      return *error = "unknown option '" + a + "'", false;
    } else if (o->file.empty()) {
      o->file = a;
    } else {
      return *error = "only one FILE may be given", false;
    }
  }
  if (o->file.empty()) return *error = "no FILE given (see 'vellora dump --help')", false;
  // Checked after the loop so that the order of the options does not matter. A --width without
  // --layout is accepted and has no effect.
  if (o->layout && (o->dom || !o->styles.empty() || !o->select.empty()))
    return *error = "--layout does not combine with --dom, --style or --select", false;
  return true;
}

// Yields "undefined" when the element offers no current style, and also when the value is neither
// a boolean nor a string, so numeric variants are not printed as numbers.
std::string StyleValue(IHTMLElement* e, const std::wstring& name) {
  ComPtr<IHTMLElement2> e2 = ComPtr<IHTMLElement>(e).As<IHTMLElement2>();
  ComPtr<IHTMLCurrentStyle> cs;
  if (!e2 || FAILED(e2->get_currentStyle(cs.put())) || !cs) return "undefined";
  VARIANT v;
  cs->getAttribute(name, 0, &v);
  if (v.vt == VT_BOOL) return v.boolVal ? "true" : "false";
  return v.vt == VT_BSTR ? vl::ToUtf8(v.bstrVal) : "undefined";
}

int Run(const std::vector<std::string>& args) {
  Options o;
  std::string error;
  // Exit code 2 marks a mistake in the command line, here and for a bad selector below; the other
  // failures use Fail's default code.
  if (!Parse(args, &o, &error)) return shell::Fail(error, 2);
  // Returns before the file is read, since DumpLayout is given the path rather than the bytes.
  if (o.layout) return shell::DumpLayout(o.file, o.width, std::cout);
  std::string bytes;
  if (!shell::ReadLocalFile(o.file, &bytes, &error)) return shell::Fail(error);
  ComPtr<IHTMLDocument2> doc;
  if (FAILED(vl::CreateHtmlDocument(bytes, L"file://" + vl::FromUtf8(o.file), "", doc.put())))
    return shell::Fail("cannot parse '" + o.file + "'");
  if (o.dom) {
    ComPtr<IHTMLElement> root;
    doc.As<IHTMLDocument3>()->get_documentElement(root.put());
    BSTR html;
    if (root) root->get_outerHTML(&html);
    std::cout << vl::ToUtf8(html) << "\n";
    return 0;
  }
  ComPtr<IHTMLElementCollection> all;
  doc->get_all(all.put());
  LONG n = 0;
  all->get_length(&n);
  for (LONG i = 0; i < n; ++i) {
    ComPtr<IDispatch> item;
    all->item(VARIANT::FromInt(i), VARIANT(), item.put());
    ComPtr<IHTMLElement> e = item.As<IHTMLElement>();
    // Entries that do not provide IHTMLElement are left out of the listing.
    if (!e) continue;
    if (!o.select.empty()) {
      bool match = false;
      // The selector is evaluated per element, not in Parse, so a page without elements never
      // reports a bad one. Lines already printed stay in the output if a later evaluation fails.
      if (FAILED(vl::HtmlElementMatches(e.get(), o.select, &match)))
        return shell::Fail("invalid selector '" + vl::ToUtf8(o.select) + "'", 2);
      if (!match) continue;
    }
    BSTR tag, id, cls;
    e->get_tagName(&tag);
    e->get_id(&id);
    e->get_className(&cls);
    // Builds lines of the form: div id=main class="a b" color=red. Empty id and class are omitted,
    // while each requested property is printed in command line order, even when undefined.
    std::cout << vl::ToUtf8(vl::ToLowerAscii(tag));
    if (!id.empty()) std::cout << " id=" << vl::ToUtf8(id);
    if (!cls.empty()) std::cout << " class=\"" << vl::ToUtf8(cls) << "\"";
    for (const auto& s : o.styles) std::cout << " " << vl::ToUtf8(s) << "=" << StyleValue(e.get(), s);
    std::cout << "\n";
  }
  return 0;
}

}  // namespace

// Run and kUsage have internal linkage, so this registration is what makes them reachable from the
// rest of the program.
VL_SHELL_COMMAND(dump, "dump", "print a page's document tree or its elements' styles", kUsage, &Run);
