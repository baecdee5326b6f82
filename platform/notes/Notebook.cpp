/*
 * Maps ids to files in a folder tree: a subfolder counts as a section once it holds a readable
 * section.id, and a page is a file named after its GUID inside one. Lookups scan the disk on each
 * call and cache nothing, so changes by other processes show up at once. Ids go through
 * CanonicalId before they are compared or used in a file name. Readers take no lock, because files
 * are replaced by rename.
 */
#include "Notebook.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>

#include "vl/statefolder.h"
#include "vl/text.h"

namespace vl::notes {
namespace fs = std::filesystem;
namespace {

constexpr const char* kSectionIdFile = "section.id";

// The id file ends in a newline, and CanonicalId accepts exactly 38 characters, so the line end
// has to go first.
std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// Normal form of a path, so that "a/./b" and "a/b" name the same section.
fs::path Normal(const fs::path& p) {
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  // This works on the text alone: the path need not exist yet, which SectionAt relies on when it
  // creates a section.
  return (ec ? p : abs).lexically_normal();
}

// With folder /n, the path /n/Work gives "Work" and is inside; /n itself gives "." and /x gives
// "../x", and both are refused.
bool IsInside(const fs::path& folder, const fs::path& path) {
  fs::path rel = Normal(path).lexically_relative(Normal(folder));
  return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

}  // namespace

Notebook Notebook::Current() {
  fs::path folder = fs::path(vl::StateFolder()) / "Notes";
  vl::EnsureFolder(folder.string());
  return Notebook(folder);
}

fs::path Notebook::UnfiledSection() const {
  fs::path p = folder_ / "Unfiled Notes";
  SectionAt(p, true);
  return p;
}

// This folder gets no section.id, so Sections passes over it.
fs::path Notebook::BackupFolder() const {
  fs::path p = folder_ / "Backup";
  std::error_code ec;
  fs::create_directories(p, ec);
  return p;
}

std::optional<std::wstring> Notebook::SectionAt(const fs::path& path, bool create) const {
  if (!IsInside(folder_, path)) return std::nullopt;
  fs::path dir = Normal(path);
  if (auto text = ReadFile(dir / kSectionIdFile)) {
    if (auto id = CanonicalId(vl::FromUtf8(Trim(*text)))) return id;
  }
  if (!create) return std::nullopt;
  std::optional<std::wstring> result;
  // The id is read again under the lock. Without that, two processes creating the same section
  // could each write an id, and the one handed out first would no longer match the file.
  Locked([&]() -> HRESULT {
    if (auto text = ReadFile(dir / kSectionIdFile)) result = CanonicalId(vl::FromUtf8(Trim(*text)));
    if (result) return S_OK;  // another process made it meanwhile
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::wstring id = NewId();
    if (!WriteFile(dir / kSectionIdFile, vl::ToUtf8(id) + "\n")) return E_FAIL;
    result = id;
    return S_OK;
  });
  return result;
}

std::vector<fs::path> Notebook::Sections() const {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder_, ec))
    if (e.is_directory(ec) && fs::exists(e.path() / kSectionIdFile, ec)) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<fs::path> Notebook::SectionFolder(const std::wstring& sectionId) const {
  std::optional<std::wstring> id = CanonicalId(sectionId);
  if (!id) return std::nullopt;
  for (const fs::path& s : Sections())
    if (SectionAt(s, false) == id) return s;
  return std::nullopt;
}

std::optional<fs::path> Notebook::PageFile(const std::wstring& pageId) const {
  std::optional<std::wstring> id = CanonicalId(pageId);
  if (!id) return std::nullopt;
  std::string name = vl::ToUtf8(*id) + ".xml";
  std::error_code ec;
  for (const fs::path& s : Sections())
    if (fs::is_regular_file(s / name, ec)) return s / name;
  return std::nullopt;
}

std::vector<fs::path> Notebook::Pages(const fs::path& section) const {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(section, ec)) {
    // This also skips unfinished writes: "{...}.xml.part" has the extension ".part".
    if (e.path().extension() != ".xml") continue;
    if (CanonicalId(vl::FromUtf8(e.path().stem().string()))) out.push_back(e.path());
  }
  return out;
}

std::optional<std::wstring> Notebook::CanonicalId(const std::wstring& id) {
  GUID g;
  // 38 is 32 hex digits, 4 dashes and 2 braces. Converting back gives one spelling per GUID, which
  // the file names rely on.
  if (id.size() != 38 || !vl::GuidFromString(id, &g)) return std::nullopt;
  return vl::GuidToString(g);
}

std::wstring Notebook::NewId() {
  GUID g;
  CoCreateGuid(&g);
  return vl::GuidToString(g);
}

HRESULT Notebook::Locked(const std::function<HRESULT()>& fn) const {
  // flock excludes other processes; the mutex the threads of this one. Nested use runs directly.
  static std::mutex processLock;
  static thread_local int depth = 0;
  // A nested call must not lock again: the mutex is not recursive, and flock on a newly opened
  // descriptor would wait for the lock this thread already holds.
  if (depth > 0) return fn();
  std::lock_guard guard(processLock);
  struct Depth {
    Depth() { ++depth; }
    ~Depth() { --depth; }
  } held;
  std::error_code ec;
  fs::create_directories(folder_, ec);
  int fd = ::open((folder_ / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // fn has not run here, so SectionAt's result stays empty and its caller gets nullopt.
  if (fd < 0) return E_ACCESSDENIED;
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  HRESULT hr = fn();
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return hr;
}

bool Notebook::WriteFile(const fs::path& path, const std::string& data) {
  fs::path part = path;
  part += ".part";
  {
    // A .part file left by an interrupted write is simply overwritten. The name is fixed per
    // target, so page and section writes come here from inside Locked. The inner block closes the
    // stream before the rename.
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << data;
    out.flush();
    if (!out) {
      std::error_code ec;
      fs::remove(part, ec);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(part, path, ec);
  if (ec) fs::remove(part, ec);
  return !ec;
}

std::optional<std::string> Notebook::ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  // An empty file gives an empty string; nullopt means the file could not be opened.
  s << in.rdbuf();
  return std::move(s).str();
}

}  // namespace vl::notes
