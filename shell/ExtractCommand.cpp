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
#include "CommandLine.h"
#include "ShellCommand.h"
#include "commands/HttpRequest.h"
#include "extraction/ExtractionParameters.h"
#include "extraction/HtmlExtractor.h"
#include "settings/DataFolder.h"
#include "vl/com.h"
#include "vl/text.h"
#include "vl/winsystem.h"

namespace {

constexpr const char* kUsage =
    "Usage: vellora extract PAGE [--url URL] [--markup] [--params FILE]\n"
    "       vellora extract --auto PAGE [--markup]\n\n"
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
    "                  first when it is not.\n\n"
    "When no main content is found, only the title is printed and a note goes to standard error.\n";

struct Options {
  std::string page;
  std::wstring url;
  std::wstring params;
  bool markup = false;
  bool automatic = false;
};

bool Parse(const std::vector<std::string>& args, Options* o, std::string* error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--markup") {
      o->markup = true;
    } else if (a == "--auto") {
      o->automatic = true;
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
  return true;
}

// As a browser reads a saved page: a byte order mark, else the charset the markup declares, else
// UTF-8 when the bytes are UTF-8, else the machine's ANSI code page.
std::wstring DecodePage(const std::string& bytes) {
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return vl::FromUtf8(std::string_view(bytes).substr(3));
  std::wstring out;
  std::wstring charset = HttpRequest::DeclaredCharset(bytes.data(), bytes.size());
  UINT declared = HttpRequest::CodePageOfCharset(charset);
  if (!declared) declared = vl::CodePageFromCharset(vl::ToUtf8(charset));
  if (declared && vl::CodePageToWideLenient(declared, bytes, &out)) return out;
  if (vl::CodePageToWide(CP_UTF8, bytes, &out)) return out;
  vl::CodePageToWideLenient(GetACP(), bytes, &out);
  return out;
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
  std::error_code ec;
  if (vl::ie::SchemeOf(vl::FromUtf8(o.page)).size() <= 1 && !std::filesystem::is_regular_file(o.page, ec))
    return shell::Fail("cannot read '" + o.page + "': " + shell::WhyUnreadable(o.page));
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
  std::ifstream in(o.page, std::ios::binary);
  if (!in) return shell::Fail("cannot read '" + o.page + "': " + shell::WhyUnreadable(o.page));
  std::ostringstream bytes;
  bytes << in.rdbuf();

  CoInitialize(nullptr);  // for the XML parser; the process ends right after
  std::wstring params = o.params.empty() ? DataFolder(L"ConfigData") + L"\\grab.xml" : o.params;
  ExtractionParameters parameters;
  if (parameters.Load(params) != 0)
    return shell::Fail("cannot read the content finder's parameters '" + vl::ToUtf8(params) + "'");

  std::vector<std::wstring> found =
      ExtractFromHtml(parameters, o.url.empty() ? FileUrl(o.page) : o.url, DecodePage(bytes.str()), o.markup);
  if (found.empty()) return shell::Fail("'" + o.page + "' has no page body to extract from");
  std::cout << vl::ToUtf8(found[0]) << "\n";
  if (found.size() < 2) {
    std::cerr << "vellora: no main content found in '" << o.page << "'\n";
    return 0;
  }
  std::cout << vl::ToUtf8(found[1]) << "\n";
  return 0;
}

}  // namespace

VL_SHELL_COMMAND(extract, "extract", "print the main content of a page, or of its readable page with --auto", kUsage, &Run);
