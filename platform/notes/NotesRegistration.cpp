// The application's registration: the class table learns of it when this library loads, and the
// registry decides whether it counts as installed.
#include <dlfcn.h>

#include <algorithm>

#include "NotesApplication.h"
#include "PageDocument.h"
#include "vl/registry.h"
#include "vl/text.h"

namespace vl {
namespace {

std::wstring ClassKey() { return L"CLSID\\" + GuidToString(CLSID_OneNoteApplication2007); }
constexpr const wchar_t* kProgId = L"OneNote.Application.12";

// A null value name addresses the key's default value. A missing key is created on the way.
bool SetDefault(HKEY root, const std::wstring& subKey, const std::wstring& value) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(root, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  std::vector<BYTE> data = RegStringData(value);
  LSTATUS st = RegSetValueEx(key, nullptr, 0, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
  RegCloseKey(key);
  return st == ERROR_SUCCESS;
}

std::wstring ThisLibraryPath() {
  Dl_info info{};
  // dladdr tells which loaded file holds a given address, so any function of this library would do
  // as the probe.
  if (dladdr(reinterpret_cast<void*>(&NotesInstalled), &info) && info.dli_fname) return FromUtf8(info.dli_fname);
  return L"vl_notes";
}

HRESULT CreateForClassTable(REFIID riid, void** ppv) { return CreateNotesApplication(riid, ppv); }

// The initializer runs while the library loads. It hands over NotesInstalled itself, not its
// answer, so installing or uninstalling later can still change the outcome.
const bool registered = [] {
  RegisterPlatformClass(CLSID_OneNoteApplication2007, &CreateForClassTable);
  SetPlatformClassCondition(CLSID_OneNoteApplication2007, &NotesInstalled);
  return true;
}();

}  // namespace

// Only the existence of the key counts; the path stored in it is not read.
bool NotesInstalled() {
  HKEY key = nullptr;
  std::wstring server = ClassKey() + L"\\LocalServer32";
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, server.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

bool InstallNotes() {
  const std::wstring classes = L"Software\\Classes\\";
  // What is written under Software\Classes in the machine root appears under HKEY_CLASSES_ROOT,
  // where NotesInstalled looks. The chain stops at the first failed write.
  return SetDefault(HKEY_LOCAL_MACHINE, classes + ClassKey(), L"OneNote Application") &&
         SetDefault(HKEY_LOCAL_MACHINE, classes + ClassKey() + L"\\LocalServer32", ThisLibraryPath()) &&
         SetDefault(HKEY_LOCAL_MACHINE, classes + ClassKey() + L"\\ProgID", kProgId) &&
         SetDefault(HKEY_LOCAL_MACHINE, classes + kProgId + L"\\CLSID", GuidToString(CLSID_OneNoteApplication2007));
}

bool UninstallNotes() {
  const std::wstring classes = L"Software\\Classes\\";
  bool ok = true;
  // The classes root combines the machine's and the user's entries, so both have to go.
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    for (const std::wstring& key : {classes + ClassKey(), classes + kProgId}) {
      LSTATUS st = RegDeleteTree(root, key.c_str());
      // A key that is already gone counts as success, so uninstalling twice works. The delete runs
      // before ok is tested, so one failure does not stop the remaining deletes.
      ok = ok && (st == ERROR_SUCCESS || st == ERROR_FILE_NOT_FOUND);
    }
  }
  return ok && !NotesInstalled();
}

HRESULT CreateNotesApplication(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  ComPtr<notes::NotesApplication> app = MakeCom<notes::NotesApplication>();
  // QueryInterface gives the caller a reference of its own. When riid is not supported, the object
  // goes away with app.
  return app->QueryInterface(riid, ppv);
}

std::wstring NotebookFolder() { return FromUtf8(notes::Notebook::Current().Folder().string()); }

std::vector<NotesPageSummary> ListNotesPages() {
  notes::Notebook notebook = notes::Notebook::Current();
  std::vector<NotesPageSummary> out;
  for (const auto& section : notebook.Sections()) {
    std::vector<std::pair<std::string, NotesPageSummary>> pages;
    for (const auto& file : notebook.Pages(section)) {
      std::optional<std::string> xml = notes::Notebook::ReadFile(file);
      notes::PageDocument page;
      if (!xml || FAILED(page.Parse(*xml))) continue;  // a damaged file is left alone, not listed
      NotesPageSummary s{page.Id(), FromUtf8(section.filename().string()), page.Title(), page.OutlineCount()};
      // The sort key is the creation time followed by the id. Times such as
      // "2026-01-31T12:00:00.000Z" have a fixed width, so text order is time order, and the id
      // settles ties. The key is built before s is actually moved from.
      pages.emplace_back(page.Created() + ToUtf8(s.id), std::move(s));
    }
    std::sort(pages.begin(), pages.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& p : pages) out.push_back(std::move(p.second));
  }
  return out;
}

}  // namespace vl
