// `vellora notes`: installs or removes the notes application and shows what its notebook holds.
#include <iostream>

#include "ShellCommand.h"
#include "vl/onenote.h"
#include "vl/text.h"

namespace shell {
namespace {

constexpr const char* kUsage =
    "Usage: vellora notes install\n"
    "       vellora notes uninstall\n"
    "       vellora notes list\n"
    "       vellora notes show PAGE-ID\n\n"
    "The notes application that \"Send to OneNote\" fills. It is available to the add-on only while it\n"
    "is installed; its notebook (in the state folder's Notes folder) stays when it is removed.\n\n"
    "  install     register the application (machine-wide)\n"
    "  uninstall   remove the registration\n"
    "  list        every page: its id, section, number of outlines and title\n"
    "  show ID     the page's XML\n";

// An empty notebook is a normal result: it prints the folder looked in and returns 0.
int List() {
  auto pages = vl::ListNotesPages();
  if (pages.empty()) {
    std::cout << "No pages in " << vl::ToUtf8(vl::NotebookFolder()) << "\n";
    return 0;
  }
  // The two endings are equally wide, " outline" with three blanks and " outlines" with two, so
  // titles line up when the fields before them have equal lengths.
  for (const auto& p : pages)
    std::cout << vl::ToUtf8(p.id) << "  " << vl::ToUtf8(p.section) << "  " << p.outlines
              << (p.outlines == 1 ? " outline   " : " outlines  ") << vl::ToUtf8(p.title) << "\n";
  return 0;
}

// Reads the page through the application's own interface, so the application has to be installed,
// unlike for a plain look into the notebook folder. The ComPtr releases the application on every
// return.
int Show(const std::string& id) {
  ComPtr<IApplication> app;
  if (FAILED(vl::CreateNotesApplication(IID_IApplication, app.put_void())))
    return Fail("the notes application could not be started");
  BSTR xml;
  // piBasic asks for the page without its binary data, which keeps the printed XML to text and
  // structure.
  if (FAILED(app->GetPageContent(vl::FromUtf8(id), &xml, piBasic))) return Fail("no page with the id '" + id + "'");
  std::cout << vl::ToUtf8(xml);
  return 0;
}

// Checks the number of arguments before acting, so a surplus word can never trigger an install or
// uninstall. Bad usage returns 2; a failed action returns Fail's default status.
int Run(const std::vector<std::string>& args) {
  if (args.empty()) return Fail("notes: say what to do (see 'vellora notes --help')", 2);
  const std::string& what = args[0];
  // The count includes the action itself: "show ID" makes 2 and "list" makes 1. An unknown action
  // given alone passes this check and reaches the last Fail, while one with extra words is refused
  // here.
  std::size_t expected = what == "show" ? 2 : 1;
  if (args.size() != expected) {
    if (what == "show" && args.size() < 2) return Fail("notes show: which page? (give its id)", 2);
    return Fail("notes " + what + ": unexpected argument '" + args.back() + "'", 2);
  }
  if (what == "install") {
    if (!vl::InstallNotes()) return Fail("notes install: the registry refused the registration");
    std::cout << "The notes application is installed; its notebook is " << vl::ToUtf8(vl::NotebookFolder()) << "\n";
    return 0;
  }
  if (what == "uninstall") {
    if (!vl::UninstallNotes()) return Fail("notes uninstall: the registration could not be removed");
    std::cout << "The notes application is removed; its notebook stays in " << vl::ToUtf8(vl::NotebookFolder()) << "\n";
    return 0;
  }
  if (what == "list") return List();
  if (what == "show") return Show(args[1]);
  return Fail("notes: unknown action '" + what + "' (see 'vellora notes --help')", 2);
}

}  // namespace

VL_SHELL_COMMAND(notes, "notes", "install, remove or look into the notes application", kUsage, &Run);

}  // namespace shell
