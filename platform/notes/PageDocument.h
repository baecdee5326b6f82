// Page XML: parsing what a caller sends, merging it into a stored page, and reading a page's summary.
#pragma once

#include <memory>
#include <string>

#include "vl/com.h"

namespace pugi {
class xml_document;
}

namespace vl::notes {

class PageDocument {
 public:
  PageDocument();
  ~PageDocument();
  PageDocument(PageDocument&&) noexcept;
  PageDocument& operator=(PageDocument&&) noexcept;

  // A page as sent by a caller or read from disk. ONENOTE_E_MALFORMED_XML when not well-formed,
  // ONENOTE_E_INVALID_XML when it is no page of the notes schema (or lacks its ID).
  HRESULT Parse(const std::string& utf8);
  // A new page with nothing but its id, times and (when asked) an empty title.
  static PageDocument NewPage(const std::wstring& id, bool withTitle);

  std::wstring Id() const;
  std::wstring Title() const;
  std::size_t OutlineCount() const;
  std::string Created() const;  // "2026-01-31T12:00:00.000Z"
  std::string LastModified() const;

  // Takes over the settings and title of `update` and adds its outlines; an outline with an objectID
  // this page has replaces that one. The modification time becomes now.
  void Merge(const PageDocument& update);

  // With the XML declaration, in the page schema's usual "one" prefix.
  std::string Serialize() const;

 private:
  std::unique_ptr<pugi::xml_document> doc_;
};

// Current time in the form the page XML uses, and a DATE (days since 30 December 1899) for it.
std::string NowTimestamp();
double TimestampToDate(const std::string& timestamp);

}  // namespace vl::notes
