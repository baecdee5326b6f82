// vellora extract: the main content of a page file, as the add-on finds it in a page it fetched.
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "../platform/ie/BrowserHost.h"
#include "../platform/ie/PageLoader.h"
#include "AddonTab.h"
#include "PageFile.h"
#include "CommandLine.h"
#include "ShellCommand.h"
#include "vl/com.h"
#include "vl/pageencoding.h"
#include "vl/text.h"
#include "vl/winsystem.h"

namespace {

constexpr const char* kUsage =
    "Usage: vellora extract PAGE [--url URL] [--markup] [--params FILE]\n"
    "       vellora extract --auto PAGE [--markup] [--offline]\n"
    "       vellora extract --explain PAGE [--params FILE] [--top N]\n\n"
    "Reads the web page in the file PAGE, finds its main content the way Grab Links does for the\n"
    "pages it fetches, and prints the page's title on the first line and then the content.\n\n"
    "  --url URL       the address the page came from; relative image and link addresses in the\n"
    "                  content are made absolute against it (default: the file's own file: URL)\n"
    "  --markup        print the content as HTML markup instead of text\n"
    "  --params FILE   read the content finder's parameters from FILE instead of the installed\n"
    "                  grab.xml\n"
    "  --auto          open PAGE (a file or an http URL) in a browser tab instead, as 'vellora open'\n"
    "                  does: the add-on's button is pressed, so the toolbar opens; Auto Select runs\n"
    "                  on the laid-out page and Grab makes it a readable page (once, whatever the\n"
    "                  toolbar's initial operation already did), and the title and the readable\n"
    "                  page's content are printed. The add-on is registered for the current user\n"
    "                  first when it is not.\n"
    "  --offline       fetch nothing remote (PAGE and what it names come from disk or not at all)\n"
    "  --explain       print how the content finder chose instead of the content: the parameters in\n"
    "                  effect, the best candidates (tag score, class and id weight in percent, share\n"
    "                  of text in links, weighted score), the winner (*), the siblings gathered with\n"
    "                  it (+), and why it won; for tuning grab.xml\n"
    "  --top N         with --explain, how many candidates to list (default 15)\n\n"
    "When no main content is found, only the title is printed and a note goes to standard error.\n";

struct Options {
  std::string page;
  std::wstring url;
  std::wstring params;
  bool markup = false;
  bool automatic = false;
  bool explain = false;
  std::size_t top = 15;
};

bool Parse(const std::vector<std::string>& args, Options* o, std::string* error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--markup") {
      o->markup = true;
    } else if (a == "--auto") {
      o->automatic = true;
    } else if (a == "--offline") {
      vl::ie::SetOffline(true);
    } else if (a == "--explain") {
      o->explain = true;
    } else if (a == "--top") {
      if (i + 1 >= args.size()) return *error = a + " needs a value", false;
      const std::string& n = args[++i];
      if (n.empty() || n.size() > 6 || n.find_first_not_of("0123456789") != std::string::npos || std::stoul(n) == 0)
        return *error = "--top needs a whole number of 1 or more, not '" + n + "'", false;
      o->top = std::stoul(n);
    } else if (a == "--url" || a == "--params") {
      if (i + 1 >= args.size()) return *error = a + " needs a value", false;
      (a == "--url" ? o->url : o->params) = vl::FromUtf8(args[++i]);
    } else if (a.rfind("--", 0) == 0) {
      return *error = "unknown option '" + a + "'", false;
    } else if (o->page.empty()) {
      o->page = a;
    } else {
      return *error = "only one PAGE may be given", false;
    }
  }
  if (o->page.empty()) return *error = "no PAGE given (see 'vellora extract --help')", false;
  // The tab finds the page's address and the add-on its parameters for itself.
  if (o->automatic && (!o->url.empty() || !o->params.empty()))
    return *error = "--auto takes neither --url nor --params", false;
  if (o->automatic && o->explain) return *error = "--explain describes the finder of fetched pages, not --auto", false;
  return true;
}

std::wstring FileUrl(const std::string& file) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(file, ec);
  return vl::FromUtf8("file://" + (ec ? file : absolute.string()));
}

// The content area of the readable page Grab made, as text or markup; none when the page is not one.
std::optional<std::wstring> ReadableContent(IHTMLDocument2* document, bool markup) {
  auto doc3 = ComPtr<IHTMLDocument2>(document).As<IHTMLDocument3>();
  ComPtr<IHTMLElementCollection> divs;
  LONG count = 0;
  if (!doc3 || FAILED(doc3->getElementsByTagName(L"div", divs.put())) || !divs) return std::nullopt;
  divs->get_length(&count);
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IDispatch> item;
    divs->item(VARIANT::FromInt(i), VARIANT(), item.put());
    auto div = item.As<IHTMLElement>();
    std::wstring cls, out;
    if (!div || FAILED(div->get_className(&cls)) || cls != L"readable_content") continue;
    markup ? div->get_innerHTML(&out) : div->get_innerText(&out);
    while (!out.empty() && std::iswspace(out.back())) out.pop_back();
    return out;
  }
  return std::nullopt;
}

// The page's body. Grab puts a new body in place of the old one, so another body after the button
// means the toolbar's initial operation grabbed already.
ComPtr<IHTMLElement> PageBody(vl::ie::Tab& t) {
  ComPtr<IHTMLElement> body;
  if (auto doc = t.browser()->document()) doc->get_body(body.put());
  return body;
}

// The button opens the toolbar and runs its initial operation, which the user may have set to Auto
// Select, Grab or nothing. Whatever it did, Auto Select then Grab run once: Auto Select keeps a
// selection already made, and a page the button grabbed is not grabbed again (that would put a readable
// page inside a readable page).
bool PressAndGrab(vl::ie::Tab* opened, std::string* error) {
  namespace tab = shell::addontab;
  ComPtr<IHTMLElement> before;
  tab::OnTab(opened, [&](vl::ie::Tab& t) { before = PageBody(t); });
  bool pressed = tab::PressButton(opened, error);
  bool grabbed = false;
  tab::OnTab(opened, [&](vl::ie::Tab& t) {  // released on the thread the body belongs to
    ComPtr<IHTMLElement> after = PageBody(t);
    grabbed = before && after && !vl::SameObject(before.get(), after.get());
    before = nullptr;
  });
  if (!pressed) return false;
  if (!tab::ToolbarShown(opened)) return *error = "the add-on's toolbar did not open", false;
  if (grabbed) return true;
  if (!tab::ClickToolbar(opened, "select-auto") || !tab::ClickToolbar(opened, "select-grab"))
    return *error = "no toolbar is shown, so Grab cannot run", false;
  return true;
}

// In a tab of its own: the button (toolbar), Auto Select and Grab, then the readable page read out.
int ExtractInTab(const Options& o) {
  namespace tab = shell::addontab;
  std::string error;
  vl::ie::Tab* opened = tab::OpenPage(o.page, &error);
  if (!opened || !PressAndGrab(opened, &error)) return shell::Fail(error);
  std::wstring title;
  std::optional<std::wstring> content;
  tab::OnTab(opened, [&](vl::ie::Tab& t) {
    auto doc = t.browser()->document();
    if (!doc) return;
    doc->get_title(&title);
    content = ReadableContent(doc.get(), o.markup);
  });
  if (!content) return shell::Fail("Grab made no readable page of '" + o.page + "'");
  std::cout << vl::ToUtf8(title) << "\n";
  if (content->empty()) {
    std::cerr << "vellora: no main content found in '" << o.page << "'\n";
    return 0;
  }
  std::cout << vl::ToUtf8(*content) << "\n";
  return 0;
}

int RunAuto(const Options& o) {
  if (vl::ie::Offline() &&
      (vl::ie::SchemeOf(vl::FromUtf8(o.page)) == L"http" || vl::ie::SchemeOf(vl::FromUtf8(o.page)) == L"https"))
    return shell::Fail("working offline: '" + o.page + "' is not fetched");
  if (vl::ie::SchemeOf(vl::FromUtf8(o.page)).size() <= 1)
    if (std::string why = shell::LocalFileProblem(o.page); !why.empty()) return shell::Fail(why);
  std::string error;
  if (!shell::addontab::EnsureRegistered(&error)) return shell::Fail(error);
  int status = ExtractInTab(o);
  vl::ie::BrowserHost::Instance().CloseAll();
  return status;
}

int Run(const std::vector<std::string>& args) {
  Options o;
  std::string error;
  if (!Parse(args, &o, &error)) return shell::Fail(error, 2);
  if (o.automatic) return RunAuto(o);
  std::string bytes;
  if (!shell::ReadLocalFile(o.page, &bytes, &error)) return shell::Fail(error);
  const vellora::AddonApi* api = shell::addon::Load(&error);
  if (!api) return shell::Fail(error);

  const std::wstring params = o.params.empty() ? api->dataFolder(L"ConfigData") + L"\\grab.xml" : o.params;
  const std::wstring html = vl::DecodePage(bytes);
  // The finder's candidates and choice, on the page as a fetched page is parsed.
  const vellora::ExtractResult found =
      o.explain ? api->explain(params, html, o.top)
                : api->extract(params, o.url.empty() ? FileUrl(o.page) : o.url, html, o.markup);
  if (found.status == vellora::ExtractResult::NoParameters)
    return shell::Fail("cannot read the content finder's parameters '" + vl::ToUtf8(params) + "'");
  if (found.status == vellora::ExtractResult::NoBody)
    return shell::Fail(o.explain ? std::string("the page has no body")
                                 : "'" + o.page + "' has no page body to extract from");
  if (o.explain) {
    std::cout << vl::ToUtf8(found.parts.at(0));
    return 0;
  }
  std::cout << vl::ToUtf8(found.parts.at(0)) << "\n";
  if (found.parts.size() < 2) {
    std::cerr << "vellora: no main content found in '" << o.page << "'\n";
    return 0;
  }
  std::cout << vl::ToUtf8(found.parts[1]) << "\n";
  return 0;
}

}  // namespace

VL_SHELL_COMMAND(extract, "extract", "print the main content of a page, or of its readable page with --auto", kUsage,
                 &Run);
