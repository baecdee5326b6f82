/*
 * Turns what the add-on produced into numbered downloads and lines of text for the person. Collect
 * reads three sources, the UI transcript, the mail outbox and the notebook, and compares them with
 * what was seen before, so a later call reports what has appeared since. Files go through Add,
 * which gives them the id that Find looks up; notebook pages yield notes alone. The constructor
 * records the present state of the three sources as the starting point. mutex_ guards the offer
 * list, because Find may be called from other threads than Collect.
 */
#include "Offers.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <fstream>

#include "../../platform/mapi/MailEnvironment.h"
#include "vl/onenote.h"
#include "vl/text.h"
#include "vl/uidriver.h"

namespace shell::serve {
namespace {

namespace fs = std::filesystem;

// "PATH (pdf, chromium)": the path before the last " (".
std::string PathOf(const std::wstring& detail) {
  const std::string text = vl::ToUtf8(detail);
  // The last " (" is the cut, since a path may contain one itself: "a (1).pdf (pdf, chromium)"
  // gives "a (1).pdf".
  const auto cut = text.rfind(" (");
  return cut == std::string::npos ? text : text.substr(0, cut);
}

// A run of other characters becomes one dash, and none is put first or left last: "Hello, World!"
// gives "Hello-World.html", and a title with no usable character gives "page.html".
std::string SafeName(const std::string& title, const char* ext) {
  std::string name;
  for (char c : title)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') name += c;
    else if (!name.empty() && name.back() != '-') name += '-';
  if (name.size() > 60) name.resize(60);
  while (!name.empty() && name.back() == '-') name.pop_back();
  return (name.empty() ? "page" : name) + ext;
}

std::vector<fs::path> PreviewPages(const fs::path& folder) {
  std::vector<fs::path> pages;
  // Counting up keeps page-10 after page-9, which sorting by name would not; the first missing
  // number ends the list.
  for (int i = 1;; ++i) {
    fs::path p = folder / ("page-" + std::to_string(i) + ".png");
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) break;
    pages.push_back(p);
  }
  return pages;
}

}  // namespace

bool PagesToPdf(const std::vector<fs::path>& pages, const fs::path& pdf) {
  if (pages.empty()) return false;
  cairo_surface_t* doc = nullptr;
  bool ok = true;
  for (const auto& page : pages) {
    cairo_surface_t* image = cairo_image_surface_create_from_png(page.c_str());
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(image);
      ok = false;
      break;
    }
    const double w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    // The first image sets the size of the document, and later ones set the size of their own page
    // before it is drawn. One pixel becomes one PDF point.
    if (!doc) doc = cairo_pdf_surface_create(pdf.c_str(), w, h);
    else cairo_pdf_surface_set_size(doc, w, h);
    cairo_t* cr = cairo_create(doc);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(image);
  }
  if (doc) {
    // Finishing writes out the rest of the document, so the status is read after it to take in
    // late write errors.
    cairo_surface_finish(doc);
    ok = ok && cairo_surface_status(doc) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(doc);
  }
  return ok && doc;
}

Offers::Offers(fs::path scratch) : scratch_(std::move(scratch)) {
  std::vector<Offer> none;
  std::vector<std::string> notes;
  transcriptSeen_ = vl::UiDriver::Instance().Transcript().size();
  FromOutbox(&none);  // what was there before this session is not offered
  FromNotebook(&notes);
}

Offer Offers::Add(std::string kind, fs::path path, std::string name) {
  std::lock_guard lock(mutex_);
  Offer o;
  // The id is the position in offers_ plus one, so offers must never be removed or reordered.
  o.id = static_cast<int>(offers_.size()) + 1;
  o.mime = kind == "pdf" ? "application/pdf" : kind == "eml" ? "message/rfc822" : "text/html; charset=utf-8";
  o.kind = std::move(kind);
  o.path = std::move(path);
  o.name = std::move(name);
  offers_.push_back(o);
  return o;
}

std::optional<Offer> Offers::Find(int id) const {
  std::lock_guard lock(mutex_);
  if (id < 1 || id > static_cast<int>(offers_.size())) return std::nullopt;
  return offers_[id - 1];
}

Offer Offers::AddSaved(const std::string& markup, const std::string& title) {
  const fs::path path = scratch_ / ("saved-" + std::to_string(++saved_) + ".html");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << markup;
  return Add("html", path, SafeName(title, ".html"));
}

void Offers::FromTranscript(std::vector<Offer>* added, std::vector<std::string>* notes) {
  const auto transcript = vl::UiDriver::Instance().Transcript();
  // A transcript shorter than last time is taken as a new one and read from its beginning.
  if (transcript.size() < transcriptSeen_) transcriptSeen_ = 0;
  for (std::size_t i = transcriptSeen_; i < transcript.size(); ++i) {
    const vl::TranscriptEntry& e = transcript[i];
    if (e.kind != vl::TranscriptEntry::Kind::Shell) continue;
    const std::string detail = vl::ToUtf8(e.text);
    if (e.title == L"print") {
      const fs::path path = PathOf(e.text);
      if (detail.find("(failed)") != std::string::npos) notes->push_back("The page could not be printed.");
      else if (path.extension() == ".pdf") added->push_back(Add("pdf", path, path.filename().string()));
      else added->push_back(Add("html", path, path.filename().string()));
    } else if (e.title == L"preview") {
      const fs::path folder = PathOf(e.text);
      const fs::path pdf = scratch_ / ("preview-" + std::to_string(i) + ".pdf");
      if (PagesToPdf(PreviewPages(folder), pdf)) added->push_back(Add("pdf", pdf, "preview.pdf"));
      else notes->push_back("The print preview could not be made.");
    }
  }
  transcriptSeen_ = transcript.size();
}

void Offers::FromOutbox(std::vector<Offer>* added) {
  const fs::path outbox = vl::mail::OutboxFolder();
  std::error_code ec;
  if (outbox.empty() || !fs::is_directory(outbox, ec)) return;
  std::vector<fs::path> fresh;
  for (const auto& entry : fs::directory_iterator(outbox, ec)) {
    if (entry.path().extension() != ".eml") continue;
    if (outboxSeen_.insert(entry.path().filename().string()).second) fresh.push_back(entry.path());
  }
  // Directory order is unspecified; sorting makes the ids follow the file names.
  std::sort(fresh.begin(), fresh.end());
  for (const auto& p : fresh) added->push_back(Add("eml", p, p.filename().string()));
}

void Offers::FromNotebook(std::vector<std::string>* notes) {
  for (const vl::NotesPageSummary& page : vl::ListNotesPages()) {
    auto [it, isNew] = notesSeen_.emplace(page.id, page.outlines);
    // A known page is reported again when its number of outlines differs: 2 at the last look and 3
    // now gives another note.
    if (!isNew && it->second == page.outlines) continue;
    it->second = page.outlines;
    notes->push_back("The page \"" + vl::ToUtf8(page.title) + "\" went to the notebook, section \"" +
                     vl::ToUtf8(page.section) + "\" (" + vl::ToUtf8(vl::NotebookFolder()) + ").");
  }
}

void Offers::Collect(std::vector<Offer>* added, std::vector<std::string>* notes) {
  FromTranscript(added, notes);
  FromOutbox(added);
  FromNotebook(notes);
}

}  // namespace shell::serve
