// `vellora script FILE`: runs a scripted browsing session; the transcript goes to standard error.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "PageFile.h"
#include "Session.h"
#include "CommandLine.h"
#include "ShellCommand.h"
#include "vl/uidriver.h"

namespace shell {
namespace {

// Feeds the file to one Session line by line and stops at the first line that is not kOk. The
// transcript is printed last in either case, so a failing script still shows what led up to the
// failure.
int RunScript(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("usage: vellora script FILE", 2);
  // The reason from LocalFileProblem is passed on as it is; the stream is tested again below
  // because opening can still fail after this check.
  if (std::string why = LocalFileProblem(args[0]); !why.empty()) return Fail(why, 1);
  std::ifstream in(args[0]);
  if (!in) return Fail("cannot read '" + args[0] + "'", 1);
  // Made absolute first because a bare name such as a.txt has an empty parent path; this way its
  // folder is the working directory, and relative PAGE names resolve against it.
  const std::string dir = std::filesystem::absolute(args[0]).parent_path().string();
  int status = 0;
  {
    Session session(dir);
    std::string line;
    // Blank and comment lines are counted too, so the number in the message is the line's place in
    // the file, starting from 1.
    for (int number = 1; std::getline(in, line); ++number) {
      std::string message;
      const Session::Status s = session.Run(line, &message);
      if (s == Session::kOk) continue;
      std::cerr << "vellora: " << args[0] << ":" << number << ": " << message << "\n";
      // A malformed third line prints FILE:3: and gives 2; a failed expectation, or an action that
      // found no open tab, gives 1.
      status = s == Session::kMalformed ? 2 : 1;
      // A return here would close the tabs as well but skip the transcript below.
      break;
    }
  }  // tabs close here, so their OnQuit is part of the transcript
  std::cerr << vl::UiDriver::Instance().TranscriptText();
  return status;
}

}  // namespace

// The action list mirrors the verbs Session::Run compares against and the forms Session::Expect
// takes, so an action added there needs its line here as well.
VL_SHELL_COMMAND(script, "script", "run a scripted browsing session (the end-to-end tests)",
                 "Usage: vellora script FILE\n\n"
                 "Runs FILE, one action a line ('#' starts a comment). Each action waits until the tabs are idle.\n"
                 "  open PAGE | navigate PAGE | tab N | close | size W H\n"
                 "  press [BUTTON]                  the command-bar button (the first one unless named)\n"
                 "  move X Y | click X Y [right] [ctrl] [shift] [alt]\n"
                 "  down X Y [...] | up X Y [...] | drag X1 Y1 X2 Y2 [...] [click]   (click: a left click at the\n"
                 "                                  end right after the release)\n"
                 "  key NAME [ctrl] [shift] [alt] [repeat N]   (key g ctrl, key f8 ctrl, key escape)\n"
                 "  toolbar COMMAND                 a click on the toolbar's link to vellora://$toolbar/COMMAND,\n"
                 "                                  else on its menu button named COMMAND (toolbar setting);\n"
                 "                                  pages Grab Links fetches are waited for\n"
                 "  answer button|menu|dialog ...   queued answers for the next box, menu or dialog\n"
                 "  print FILE.pdf|FILE.html | save FILE | wait MS\n"
                 "  reg KEY VALUE dword N | reg KEY VALUE sz TEXT   writes a value (KEY as HKCU\\Software\\...)\n"
                 "  mark                            remembers how often the page was changed and laid out\n"
                 "  expect transcript TEXT | expect [no] element SELECTOR | expect [no] text TEXT\n"
                 "  expect count N SELECTOR         exactly N elements match in the tab's pages\n"
                 "  expect [no] toolbar             the add-on's toolbar is (not) shown\n"
                 "  expect selected ITEM... | none  the add-on's selection, items in order: each item's element\n"
                 "                                  ids (tag name without) joined by '+', or 'text'\n"
                 "  expect unchanged                the page was neither changed nor laid out since the mark\n"
                 "Points are client coordinates of the tab's page window. PAGE is a URL or a file relative to\n"
                 "the script. A failed expectation stops the script with status 1 and names the line; a line\n"
                 "that cannot be understood gives status 2. The transcript (boxes, menus, dialogs, status\n"
                 "text, prints, the browser's menus and shortcuts) is written to standard error.\n",
                 &RunScript);

}  // namespace shell
