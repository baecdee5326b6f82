/*
 * Holds one page as an XML tree and is the gate between callers' XML and stored pages. Parse
 * checks the outer structure and rewrites the element prefix to "one:", and the other methods
 * search for those literal names, so a tree has to come from a successful Parse or from NewPage
 * before it is read or merged. An update then flows through Merge into the stored page and out
 * through Serialize. The time helpers at the end supply the page's timestamps and turn them into
 * dates for comparison.
 */
#include "PageDocument.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <string_view>

#include <pugixml.hpp>

#include "Notebook.h"
#include "vl/onenote.h"
#include "vl/text.h"

namespace vl::notes {
namespace {

constexpr const char* kPrefix = "one";

std::string Namespace() { return vl::ToUtf8(kOneNote2007Namespace); }

// An empty result means the name does not belong to the prefix. With "one", "one:T" gives "T" and
// "onet:T" gives nothing; with no prefix, "T" gives "T" and "one:T" gives nothing.
std::string_view LocalName(std::string_view name, std::string_view prefix) {
  if (prefix.empty()) return name.find(':') == std::string_view::npos ? name : std::string_view{};
  if (name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix && name[prefix.size()] == ':')
    return name.substr(prefix.size() + 1);
  return {};
}

// Puts every element of the caller's prefix under "one:", so stored pages use one spelling.
class Renamer : public pugi::xml_tree_walker {
 public:
  explicit Renamer(std::string prefix) : prefix_(std::move(prefix)) {}
  bool for_each(pugi::xml_node& node) override {
    if (node.type() != pugi::node_element) return true;
    std::string_view local = LocalName(node.name(), prefix_);
    // local points into the node's current name, so the new name is put together in a string of
    // its own before it is set.
    if (!local.empty()) node.set_name((std::string(kPrefix) + ":" + std::string(local)).c_str());
    return true;
  }

 private:
  std::string prefix_;
};

// The text of every T element below node, in document order (iterative: pages can be deep).
std::string TextBelow(pugi::xml_node node) {
  std::string out;
  for (pugi::xml_node n = node.first_child(); n;) {
    if (n.type() == pugi::node_element && std::string_view(n.name()) == "one:T") {
      // Only direct text and CDATA children count, and pieces are joined without a separator: T
      // elements "Shop" and "ping" give "Shopping".
      for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_cdata || c.type() == pugi::node_pcdata) out += c.value();
    } else if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && !n.next_sibling() && n != node) n = n.parent();
    // Climbing back up to node means its whole subtree has been seen; going on from there would
    // read node's own siblings.
    if (!n || n == node) break;
    n = n.next_sibling();
  }
  return out;
}

pugi::xml_node Root(const pugi::xml_document& doc) { return doc.document_element(); }

}  // namespace

// These are defined here because the header only declares xml_document, and unique_ptr needs the
// full type to delete it. A moved-from page has no document and can only be assigned to or
// destroyed.
PageDocument::PageDocument() : doc_(std::make_unique<pugi::xml_document>()) {}
PageDocument::~PageDocument() = default;
PageDocument::PageDocument(PageDocument&&) noexcept = default;
PageDocument& PageDocument::operator=(PageDocument&&) noexcept = default;

HRESULT PageDocument::Parse(const std::string& utf8) {
  doc_->reset();
  pugi::xml_parse_result r = doc_->load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!r) return ONENOTE_E_MALFORMED_XML;
  std::size_t elements = 0;
  for (pugi::xml_node n : doc_->children()) {
    if (n.type() == pugi::node_element) ++elements;
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) return ONENOTE_E_MALFORMED_XML;
  }
  // The XML parser accepts several top-level elements in a row, but a page file must have exactly
  // one.
  if (elements != 1) return ONENOTE_E_MALFORMED_XML;

  pugi::xml_node root = Root(*doc_);
  std::string_view name = root.name();
  std::size_t colon = name.find(':');
  // The root decides the prefix for the whole page: <a:Page> gives "a" and needs xmlns:a, a plain
  // <Page> needs xmlns. It is copied because the root's name is rewritten further down.
  std::string prefix = colon == std::string_view::npos ? "" : std::string(name.substr(0, colon));
  std::string decl = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
  if (LocalName(name, prefix) != "Page" || Namespace() != root.attribute(decl.c_str()).value())
    return ONENOTE_E_INVALID_XML;
  if (!*root.attribute("ID").value()) return ONENOTE_E_INVALID_XML;
  int titles = 0, settings = 0;
  for (pugi::xml_node c : root.children()) {
    if (c.type() != pugi::node_element) continue;
    // A child with any other prefix gives an empty name here and is refused as an unknown element.
    std::string_view local = LocalName(c.name(), prefix);
    if (local == "Title") ++titles;
    else if (local == "PageSettings") ++settings;
    else if (local != "Outline") return ONENOTE_E_INVALID_XML;
  }
  if (titles > 1 || settings > 1) return ONENOTE_E_INVALID_XML;

  // Attributes keep their names; only elements are renamed, and the namespace declaration is then
  // replaced to match.
  if (prefix != kPrefix) {
    Renamer renamer(prefix);
    doc_->traverse(renamer);
    root.set_name("one:Page");
    root.remove_attribute(decl.c_str());
    root.prepend_attribute("xmlns:one") = Namespace().c_str();
  }
  return S_OK;
}

PageDocument PageDocument::NewPage(const std::wstring& id, bool withTitle) {
  PageDocument page;
  pugi::xml_node root = page.doc_->append_child("one:Page");
  root.append_attribute("xmlns:one") = Namespace().c_str();
  root.append_attribute("ID") = vl::ToUtf8(id).c_str();
  root.append_attribute("name") = "";
  // Taken once, so a new page starts with identical creation and modification times.
  std::string now = NowTimestamp();
  root.append_attribute("dateTime") = now.c_str();
  root.append_attribute("lastModifiedTime") = now.c_str();
  if (withTitle) {
    pugi::xml_node t = root.append_child("one:Title").append_child("one:OE").append_child("one:T");
    t.append_child(pugi::node_cdata);
  }
  return page;
}

std::wstring PageDocument::Id() const { return vl::FromUtf8(Root(*doc_).attribute("ID").value()); }

std::wstring PageDocument::Title() const { return vl::FromUtf8(Root(*doc_).attribute("name").value()); }

std::size_t PageDocument::OutlineCount() const {
  std::size_t n = 0;
  for (pugi::xml_node c : Root(*doc_).children("one:Outline")) n += c ? 1 : 0;
  return n;
}

std::string PageDocument::Created() const { return Root(*doc_).attribute("dateTime").value(); }

std::string PageDocument::LastModified() const { return Root(*doc_).attribute("lastModifiedTime").value(); }

void PageDocument::Merge(const PageDocument& update) {
  pugi::xml_node root = Root(*doc_);
  // Only child elements are taken over. The update's own attributes, such as its times and name,
  // are ignored.
  for (pugi::xml_node c : Root(*update.doc_).children()) {
    if (c.type() != pugi::node_element) continue;
    std::string_view name = c.name();
    if (name == "one:PageSettings") {
      root.remove_child("one:PageSettings");
      // Settings go to the very front and a title right behind them, so the order settings, title,
      // outlines holds whichever of the two the update lists first.
      root.prepend_copy(c);
    } else if (name == "one:Title") {
      root.remove_child("one:Title");
      pugi::xml_node settings = root.child("one:PageSettings");
      pugi::xml_node title = settings ? root.insert_copy_after(c, settings) : root.prepend_copy(c);
      pugi::xml_attribute attr = root.attribute("name");
      if (!attr) attr = root.append_attribute("name");
      // The name attribute is what Title() reads, so it has to follow the title's text.
      attr = TextBelow(title).c_str();
    } else if (name == "one:Outline") {
      const char* objectId = c.attribute("objectID").value();
      pugi::xml_node existing =
          *objectId ? root.find_child_by_attribute("one:Outline", "objectID", objectId) : pugi::xml_node();
      if (existing) {
        // The copy goes in before the old outline is removed, so the replacement keeps its place
        // on the page.
        root.insert_copy_after(c, existing);
        root.remove_child(existing);
      } else {
        pugi::xml_node added = root.append_copy(c);
        // A fresh id lets a later update address this outline and replace it instead of adding
        // another.
        if (!*objectId) added.append_attribute("objectID") = vl::ToUtf8(Notebook::NewId()).c_str();
      }
    }
  }
  pugi::xml_attribute modified = root.attribute("lastModifiedTime");
  if (!modified) modified = root.append_attribute("lastModifiedTime");
  modified = NowTimestamp().c_str();
}

std::string PageDocument::Serialize() const {
  std::ostringstream out;
  // The declaration is written by hand, and the flag below keeps the library from adding a second
  // one.
  out << "<?xml version=\"1.0\"?>\n";
  doc_->save(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
  return std::move(out).str();
}

std::string NowTimestamp() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  // The remainder is the part below one second: 1769860800123 ms gives 123.
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

double TimestampToDate(const std::string& timestamp) {
  std::tm tm{};
  int ms = 0;
  // Six fields are enough, so a time without milliseconds is accepted with ms at 0. Anything
  // shorter gives date 0.
  if (std::sscanf(timestamp.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                  &tm.tm_min, &tm.tm_sec, &ms) < 6)
    return 0;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // timegm reads the fields as UTC, so the machine's time zone plays no part. 2026-01-31T12:00:00Z
  // is 1769860800 seconds or 20484.5 days, and adding 25569 gives 46053.5.
  std::time_t t = timegm(&tm);
  constexpr double kUnixEpochAsDate = 25569.0;
  return kUnixEpochAsDate + (static_cast<double>(t) + ms / 1000.0) / 86400.0;
}

}  // namespace vl::notes
