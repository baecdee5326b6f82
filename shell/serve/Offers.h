// What the add-on made for the person to take away: printouts and previews (PDF), saved pages (HTML),
// mails (.eml), and where pages sent to the notes application went. Only files offered here are ever
// served, by number.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace shell::serve {

struct Offer {
  int id = 0;
  std::string kind;  // "pdf", "html", "eml"
  std::string name;  // what the browser saves it as
  std::string mime;
  std::filesystem::path path;
};

class Offers {
 public:
  explicit Offers(std::filesystem::path scratch);

  // Looks at what appeared since the last call (the transcript's prints and previews, the outbox, the
  // notebook): new offers, and lines telling the person where things went. Not thread-safe against itself.
  void Collect(std::vector<Offer>* added, std::vector<std::string>* notes);
  // A page's markup, saved for the person.
  Offer AddSaved(const std::string& markup, const std::string& title);
  std::optional<Offer> Find(int id) const;

 private:
  Offer Add(std::string kind, std::filesystem::path path, std::string name);
  void FromTranscript(std::vector<Offer>* added, std::vector<std::string>* notes);
  void FromOutbox(std::vector<Offer>* added);
  void FromNotebook(std::vector<std::string>* notes);

  std::filesystem::path scratch_;
  std::size_t transcriptSeen_ = 0;
  std::set<std::string> outboxSeen_;
  std::map<std::wstring, std::size_t> notesSeen_;  // page id -> outlines
  mutable std::mutex mutex_;
  std::vector<Offer> offers_;
  int saved_ = 0;
};

// Page images (PNG, in order) as one PDF, a page each; false when nothing could be written.
bool PagesToPdf(const std::vector<std::filesystem::path>& pages, const std::filesystem::path& pdf);

}  // namespace shell::serve
