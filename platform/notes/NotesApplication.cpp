/*
 * Turns calls on the notes object into file operations on the notebook. Methods with an output
 * first check the pointer and clear the value, so a failed call never leaves an old result behind,
 * and then resolve the given id to a path. No page is held between calls: each one is read from
 * disk, and an update is parsed, merged into the stored page and written back as a whole.
 */
#include "NotesApplication.h"

#include <cmath>

#include "PageDocument.h"
#include "vl/text.h"

namespace vl::notes {
namespace fs = std::filesystem;

HRESULT NotesApplication::GetSpecialLocation(SpecialLocation location, BSTR* path) {
  if (!path) return E_POINTER;
  path->clear();
  switch (location) {
    case slBackUpFolder:
      *path = vl::FromUtf8(notebook_.BackupFolder().string());
      break;
    case slUnfiledNotesSection:
      *path = vl::FromUtf8(notebook_.UnfiledSection().string());
      break;
    case slDefaultNotebookFolder:
      *path = vl::FromUtf8(notebook_.Folder().string());
      break;
    default:
      return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT NotesApplication::OpenHierarchy(const BSTR& path, const BSTR& relativeToObjectId, BSTR* objectId,
                                        CreateFileType createIfMissing) {
  if (!objectId) return E_POINTER;
  objectId->clear();
  if (path.empty()) return E_INVALIDARG;
  fs::path target = vl::ToUtf8(path);
  if (!relativeToObjectId.empty()) {
    std::optional<fs::path> base = notebook_.SectionFolder(relativeToObjectId);
    if (!base) return ONENOTE_E_OBJECT_NOT_FOUND;
    // The id names a section, and the path is taken from the folder that holds it: relative to
    // Notes/Work, "Home" means Notes/Home. An absolute path replaces the base altogether.
    target = base->parent_path() / target;
  }
  if (createIfMissing != cftNone && createIfMissing != cftSection) return E_NOTIMPL;  // only sections are kept
  // SectionAt also refuses paths outside the notebook, so those end as "not found" too, even when
  // creation was asked for.
  std::optional<std::wstring> id = notebook_.SectionAt(target, createIfMissing == cftSection);
  if (!id) return ONENOTE_E_OBJECT_NOT_FOUND;
  *objectId = *id;
  return S_OK;
}

HRESULT NotesApplication::CreateNewPage(const BSTR& sectionId, BSTR* pageId, NewPageStyle style) {
  if (!pageId) return E_POINTER;
  pageId->clear();
  if (style != npsDefault && style != npsBlankPageWithTitle && style != npsBlankPageNoTitle) return E_INVALIDARG;
  std::optional<fs::path> section = notebook_.SectionFolder(sectionId);
  if (!section) return ONENOTE_E_OBJECT_NOT_FOUND;
  // The id serves as both the ID attribute and the file name. PageFile finds pages by file name,
  // so the two have to agree.
  std::wstring id = Notebook::NewId();
  PageDocument page = PageDocument::NewPage(id, style != npsBlankPageNoTitle);
  HRESULT hr = notebook_.Locked([&]() -> HRESULT {
    return Notebook::WriteFile(*section / (vl::ToUtf8(id) + ".xml"), page.Serialize()) ? S_OK : ONENOTE_E_STORAGE;
  });
  // The caller learns the id only once the file exists.
  if (SUCCEEDED(hr)) *pageId = id;
  return hr;
}

HRESULT NotesApplication::GetPageContent(const BSTR& pageId, BSTR* pageXml, PageInfo info) {
  if (!pageXml) return E_POINTER;
  pageXml->clear();
  if (info < piBasic || info > piAll) return E_INVALIDARG;
  std::optional<fs::path> file = notebook_.PageFile(pageId);
  if (!file) return ONENOTE_E_PAGE_NOT_FOUND;
  std::optional<std::string> xml = Notebook::ReadFile(*file);
  // The file may have vanished since the lookup; for the caller that is the same as no such page.
  if (!xml) return ONENOTE_E_PAGE_NOT_FOUND;
  *pageXml = vl::FromUtf8(*xml);
  return S_OK;
}

HRESULT NotesApplication::UpdatePageContent(const BSTR& pageXml, DATE expectedLastModified) {
  PageDocument update;
  // Parsing comes before the lock, so bad input is turned away without holding up other processes.
  if (HRESULT hr = update.Parse(vl::ToUtf8(pageXml)); FAILED(hr)) return hr;
  // Lookup, read, date check, merge and write form one locked step; otherwise two updates could
  // start from the same stored page and the later write would drop the earlier one's changes. An
  // expected date of 0 skips the check. A difference of half a second passes, two seconds do not.
  // A stored time that cannot be parsed counts as date 0 and so fails the check.
  return notebook_.Locked([&]() -> HRESULT {
    std::optional<fs::path> file = notebook_.PageFile(update.Id());
    if (!file) return ONENOTE_E_PAGE_NOT_FOUND;
    std::optional<std::string> stored = Notebook::ReadFile(*file);
    PageDocument page;
    if (!stored || FAILED(page.Parse(*stored))) return ONENOTE_E_STORAGE;
    // a date asks that nobody changed the page since then (to the second)
    if (expectedLastModified != 0 &&
        std::fabs(TimestampToDate(page.LastModified()) - expectedLastModified) * 86400.0 >= 1.0)
      return ONENOTE_E_PAGE_CHANGED;
    page.Merge(update);
    return Notebook::WriteFile(*file, page.Serialize()) ? S_OK : ONENOTE_E_STORAGE;
  });
}

HRESULT NotesApplication::NavigateTo(const BSTR& objectId, const BSTR&, VARIANT_BOOL) {
  if (objectId.empty()) return E_INVALIDARG;
  // Both lookups succeed only for ids that CanonicalId accepts, which is why its result can be
  // dereferenced below without a test. Keep this check first.
  if (!notebook_.PageFile(objectId) && !notebook_.SectionFolder(objectId)) return ONENOTE_E_OBJECT_NOT_FOUND;
  // the page the user looks at now; the shell's listing marks it
  std::wstring id = *Notebook::CanonicalId(objectId);
  return Notebook::WriteFile(notebook_.Folder() / "current", vl::ToUtf8(id) + "\n") ? S_OK : ONENOTE_E_STORAGE;
}

}  // namespace vl::notes
