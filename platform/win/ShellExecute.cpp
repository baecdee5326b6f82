// The shell's opener: on a desktop the desktop's opener is started with an argument vector (never
// through a shell); without one the request only goes into the transcript.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "vl/text.h"
#include "vl/uidriver.h"
#include "vl/winfiles.h"
#include "vl/winsystem.h"

extern char** environ;

namespace {

constexpr std::intptr_t kSuccess = 42;  // any value above 32 means success
constexpr std::intptr_t kNoAssociation = 31;

bool HasDesktop() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

bool IsBrowser(const std::wstring& file) {
  std::wstring name = vl::ToLowerAscii(
      file.substr(file.find_last_of(L"\\/") == std::wstring::npos ? 0 : file.find_last_of(L"\\/") + 1));
  return name == L"iexplore" || name == L"iexplore.exe";
}

bool IsUrl(const std::wstring& s) {
  auto colon = s.find(L':');
  if (colon == std::wstring::npos || colon < 2) return false;  // "C:\..." is a path
  for (std::size_t i = 0; i < colon; ++i)
    if (!iswalnum(s[i]) && s[i] != L'+' && s[i] != L'-' && s[i] != L'.') return false;
  return true;
}

bool Spawn(const std::string& opener, const std::string& target) {
  std::vector<char*> argv{const_cast<char*>(opener.c_str()), const_cast<char*>(target.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();  // reap it; nobody waits for the opener
  return true;
}

}  // namespace

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR, int) {
  if (!file || !*file) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(ERROR_FILE_NOT_FOUND));
  }
  std::wstring f = file, params = parameters ? parameters : L"";
  // The browser with a URL: the URL is what the user wants to see.
  std::wstring target = IsBrowser(f) && !params.empty() ? params : f;
  std::string posixTarget = IsUrl(target) ? vl::ToUtf8(target) : vl::ToPosixPath(target);
  vl::TranscriptEntry entry;
  entry.kind = vl::TranscriptEntry::Kind::Shell;
  entry.title = verb && *verb ? verb : L"open";
  entry.text = vl::FromUtf8(posixTarget);
  if (target == f && !params.empty()) entry.note = L"parameters not passed to the opener: " + params;
  std::intptr_t result = kSuccess;
  if (HasDesktop()) {
    const char* custom = std::getenv("VELLORA_OPENER");
    std::string opener = custom && *custom ? custom : "xdg-open";
    if (Spawn(opener, posixTarget)) {
      entry.actions.push_back(L"started " + vl::FromUtf8(opener));
    } else {
      entry.actions.push_back(L"could not start " + vl::FromUtf8(opener));
      result = kNoAssociation;
    }
  } else {
    entry.actions.push_back(L"no desktop: recorded only");
  }
  entry.result = result;
  vl::UiDriver::Instance().Record(std::move(entry));
  return reinterpret_cast<HINSTANCE>(result);
}
