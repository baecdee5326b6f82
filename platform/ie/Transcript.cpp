/*
 * Passes a title and a detail text to the UI driver as one Shell entry.
 */
#include "Transcript.h"

#include "vl/uidriver.h"

namespace vl::ie {

void RecordBrowserEvent(const std::wstring& what, const std::wstring& detail) {
  TranscriptEntry entry;
  entry.kind = TranscriptEntry::Kind::Shell;
  entry.title = what;
  entry.text = detail;
  UiDriver::Instance().Record(std::move(entry));
}

}  // namespace vl::ie
