/*
 * Finds the names the installed add-on accepts and checks a toolbar command against them. Commands
 * and page styles are asked of the add-on library, while themes and languages are read from
 * folders whose location the library gives. The list functions return an empty list when the
 * library cannot be loaded, so a caller that must tell this from an empty installation calls
 * AddonReady first. No list is kept between calls.
 */
#include "InstalledData.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "AddonLibrary.h"
#include "vl/url.h"
#include "vl/text.h"
#include "vl/winfiles.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

// Names of an add-on that cannot be loaded are none: the callers say so (AddonReady says why).
const vellora::AddonApi* Api() { return addon::Load(nullptr); }

std::string Folder(const wchar_t* name) {
  const vellora::AddonApi* api = Api();
  return api ? vl::ToPosixPath(api->dataFolder(name)) : std::string();
}

// With folders set, returns the names of subfolders and ignores extension, which may then be null;
// otherwise returns the names of matching files without their extension, so en.xml gives en. A
// folder that cannot be opened gives an empty list, because the error code keeps the iterator from
// throwing. The result is sorted, as directory order is unspecified.
std::vector<std::string> Entries(const fs::path& folder, bool folders, const char* extension) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    if (folders ? entry.is_directory(ec) : entry.path().extension() == extension)
      names.push_back(folders ? name : entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Builds the list for an error message: a and b give "a, b", and no names give a phrase that still
// completes the sentence.
std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out.empty() ? "none are installed" : out;
}

bool Known(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool AddonReady(std::string* error) { return addon::Load(error) != nullptr; }

std::vector<std::string> ToolbarCommandNames() {
  std::vector<std::string> names;
  const vellora::AddonApi* api = Api();
  if (!api) return names;
  for (const std::wstring& row : api->routeNames()) {
    std::string name = vl::ToUtf8(row);
    // The 8 is the length of "command-". Rows that are equal once the prefix is gone are listed
    // once, at the place of the first.
    if (name.rfind("command-", 0) == 0) name.erase(0, 8);
    if (!Known(names, name)) names.push_back(name);
  }
  return names;
}

std::vector<std::string> PageStyleNames() {
  std::vector<std::string> names;
  const vellora::AddonApi* api = Api();
  if (!api) return names;
  for (const std::wstring& n : api->pageStyleNames()) names.push_back(vl::ToUtf8(n));
  return names;
}

std::vector<std::string> ThemeNames() {
  const std::string folder = Folder(L"resources");
  // A theme is a subfolder of toolbar, whereas a language is a single .xml file.
  return folder.empty() ? std::vector<std::string>() : Entries(fs::path(folder) / "toolbar", true, nullptr);
}
std::vector<std::string> LanguageNames() {
  const std::string folder = Folder(L"languages");
  return folder.empty() ? std::vector<std::string>() : Entries(folder, false, ".xml");
}
std::string InstalledDataFolder() { return Folder(L"ConfigData"); }

bool CheckToolbarCommand(const std::string& command, std::string* error) {
  if (command.empty() || command.find_first_of(" \t\r\n") != std::string::npos)
    return *error = "a command has no blanks: '" + command + "' (write %20 for a space)", false;
  const vellora::AddonApi* api = addon::Load(error);
  if (!api) return false;
  // The buttons that open a menu have a name and no command: the menu's answer picks the command.
  if (command == "setting" || command == "mode") return true;
  // A name the toolbar does not route would be clicked to no effect and reported as run.
  if (!api->routes(L"command-" + vl::FromUtf8(command)))
    return *error = "unknown command '" + command + "'; the toolbar's commands are: " + Joined(ToolbarCommandNames()),
           false;
  // Without a slash, find gives npos and adding 1 wraps to 0, so argument is the whole command.
  // That does not matter, since the checks below use it only after a prefix that contains a slash.
  const std::string argument = vl::UnescapeUrl(command.substr(command.find('/') + 1));
  if (command.rfind("format/", 0) == 0) {
    const auto styles = PageStyleNames();
    // Only "default" is matched without regard to case; the other style names must match exactly.
    if (!vl::EqualsNoCase(vl::FromUtf8(argument), L"default") && !Known(styles, argument))
      return *error = "unknown page style '" + argument + "' in '" + command + "'; the page styles are: default, " +
                      Joined(styles),
             false;
  }
  if (command.rfind("toolbar-reload/", 0) == 0 && !Known(ThemeNames(), argument))
    return *error = "unknown toolbar theme '" + argument + "'; the themes are: " + Joined(ThemeNames()), false;
  return true;
}

}  // namespace shell
