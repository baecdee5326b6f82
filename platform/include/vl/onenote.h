// The notes application as the add-on drives it: the OneNote 2007 application class and the part of
// its IApplication interface that sending a page uses. Pages travel as page XML in wide strings.
#pragma once

#include <string>
#include <vector>

#include "vl/com.h"

using DATE = double;  // days since 30 December 1899

// The class "OneNote Application" of OneNote 2007.
inline constexpr CLSID CLSID_OneNoteApplication2007 = {
    0x0039FFEC, 0xA022, 0x4232, {0x82, 0x74, 0x6B, 0x34, 0x78, 0x7B, 0xFC, 0x27}};

// The namespace of the OneNote 2007 page schema.
inline constexpr wchar_t kOneNote2007Namespace[] = L"http://schemas.microsoft.com/office/onenote/2007/onenote";

enum SpecialLocation { slBackUpFolder = 0, slUnfiledNotesSection = 1, slDefaultNotebookFolder = 2 };
enum CreateFileType { cftNone = 0, cftNotebook = 1, cftFolder = 2, cftSection = 3 };
enum NewPageStyle { npsDefault = 0, npsBlankPageWithTitle = 1, npsBlankPageNoTitle = 2 };
enum PageInfo { piBasic = 0, piBinaryData = 1, piSelection = 2, piAll = 3 };

// Failures of the notes application (interface-specific codes).
inline constexpr HRESULT ONENOTE_E_MALFORMED_XML = VL_HR(0x80042001);     // not well-formed
inline constexpr HRESULT ONENOTE_E_INVALID_XML = VL_HR(0x80042002);       // well-formed, but not a page
inline constexpr HRESULT ONENOTE_E_OBJECT_NOT_FOUND = VL_HR(0x80042003);  // no such section or path
inline constexpr HRESULT ONENOTE_E_PAGE_NOT_FOUND = VL_HR(0x80042004);
inline constexpr HRESULT ONENOTE_E_PAGE_CHANGED = VL_HR(0x80042005);  // changed since the date given
inline constexpr HRESULT ONENOTE_E_STORAGE = VL_HR(0x80042006);       // the notebook could not be written

struct IApplication : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIID = {0x2DA16203, 0x3F58, 0x404F, {0x83, 0x9D, 0xE4, 0xCD, 0xE7, 0xDD, 0x0D, 0xED}};

  virtual HRESULT GetSpecialLocation(SpecialLocation location, BSTR* path) = 0;
  // The id of the section (or notebook folder) at path; cftSection creates a missing section.
  virtual HRESULT OpenHierarchy(const BSTR& path, const BSTR& relativeToObjectId, BSTR* objectId,
                                CreateFileType createIfMissing) = 0;
  virtual HRESULT CreateNewPage(const BSTR& sectionId, BSTR* pageId, NewPageStyle style) = 0;
  virtual HRESULT GetPageContent(const BSTR& pageId, BSTR* pageXml, PageInfo info) = 0;
  // Merges page XML into the page its ID names: title and settings replace, outlines are added
  // (an outline whose objectID is already on the page replaces that one).
  virtual HRESULT UpdatePageContent(const BSTR& pageXml, DATE expectedLastModified) = 0;
  virtual HRESULT NavigateTo(const BSTR& objectId, const BSTR& subObjectId, VARIANT_BOOL newWindow) = 0;
};
inline constexpr IID IID_IApplication = IApplication::kIID;

namespace vl {

// The application is registered with the class table when this library loads; CoCreateInstance gives
// it only while its registration (HKCR\CLSID\{...}\LocalServer32) is present.
bool NotesInstalled();
// Writes or removes that registration (machine-wide). False when the registry refused.
bool InstallNotes();
bool UninstallNotes();
// The application object regardless of the registration (for the shell's own commands).
HRESULT CreateNotesApplication(REFIID riid, void** ppv);

// Where the notebook lives: the state folder's "Notes".
std::wstring NotebookFolder();

struct NotesPageSummary {
  std::wstring id;
  std::wstring section;  // the section's name
  std::wstring title;
  std::size_t outlines = 0;
};
// Every page of the notebook, by section and then in order of creation.
std::vector<NotesPageSummary> ListNotesPages();

}  // namespace vl
