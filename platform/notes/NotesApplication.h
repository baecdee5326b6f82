// The notes application object: IApplication over the notebook of the current state folder.
#pragma once

#include "Notebook.h"
#include "vl/onenote.h"

namespace vl::notes {

// Each method works straight on the notebook's files, so several instances, also in different
// processes, see each other's changes. The only state kept in an object is which notebook it uses.
class NotesApplication : public vl::ComObject<IApplication> {
 public:
  NotesApplication() : notebook_(Notebook::Current()) {}

  HRESULT GetSpecialLocation(SpecialLocation location, BSTR* path) override;
  HRESULT OpenHierarchy(const BSTR& path, const BSTR& relativeToObjectId, BSTR* objectId,
                        CreateFileType createIfMissing) override;
  HRESULT CreateNewPage(const BSTR& sectionId, BSTR* pageId, NewPageStyle style) override;
  HRESULT GetPageContent(const BSTR& pageId, BSTR* pageXml, PageInfo info) override;
  HRESULT UpdatePageContent(const BSTR& pageXml, DATE expectedLastModified) override;
  HRESULT NavigateTo(const BSTR& objectId, const BSTR& subObjectId, VARIANT_BOOL newWindow) override;

 private:
  // Chosen once, at construction; a later change of the state folder does not move an existing
  // object.
  Notebook notebook_;
};

}  // namespace vl::notes
