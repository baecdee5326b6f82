/*
 * Turns the removals logged for a page into lines of text in a file per host, and replays them on
 * a later page. Remember merges new selectors into the lines already stored; Apply reads the lines
 * back, finds the elements and runs ordinary Delete and Isolate commands on them. RobustSelector
 * and Find are a pair: what one writes the other must parse, so a change to the form of a step has
 * to be made in Step, Parse and both of them together.
 */
#include "commands/RememberedRemovals.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "commands/CommandFactories.h"
#include "document/ElementUtils.h"
#include "settings/DataFolder.h"
#include "settings/FileUtil.h"
#include "vl/text.h"

namespace remembered {
namespace {

constexpr std::size_t kMaxSelectors = 500;  // a file is a few kilobytes, whatever a page did
constexpr std::size_t kMaxDepth = 200;

std::vector<std::wstring> ClassesOf(IHTMLElement* e) {
  std::wstring cls;
  e->get_className(&cls);
  std::vector<std::wstring> out;
  std::wistringstream in(cls);
  for (std::wstring c; in >> c;) out.push_back(c);
  return out;
}

// Only letters, digits, hyphen and underscore pass. That keeps out the dot, the space, the colon
// and the other signs at which Parse, Find and Split cut a line, so a name from the page cannot be
// taken for part of the syntax.
bool PlainName(const std::wstring& s) {
  if (s.empty()) return false;
  for (wchar_t c : s)
    if (!std::iswalnum(c) && c != L'-' && c != L'_') return false;
  return true;
}

// The id, when exactly one element of the document carries it.
std::wstring UniqueId(IHTMLDocument2* document, IHTMLElement* e) {
  std::wstring id;
  e->get_id(&id);
  if (!PlainName(id) || !document) return {};
  ComPtr<IHTMLElementCollection> all;
  if (FAILED(document->get_all(all.put())) || !all) return {};
  int count = 0;
  // The count goes over the whole document and gives up at the second element with the id.
  for (auto& other : dom::Elements(all.get())) {
    std::wstring oid;
    other->get_id(&oid);
    if (oid == id && ++count > 1) return {};
  }
  return count == 1 ? id : L"";
}

ComPtr<IHTMLElement> Parent(IHTMLElement* e) {
  ComPtr<IHTMLElement> parent;
  e->get_parentElement(parent.put());
  return parent;
}

// The number counts the siblings up to this one that share its tag, whatever their classes. Under
// a parent with the children div, p and div of class "note", the last one becomes
// "div.note:nth-of-type(2)". Classes that are not plain names are left out, which makes the step
// less strict but still readable by Parse.
std::wstring Step(IHTMLElement* e) {
  const std::wstring tag = GetTagName(e);
  std::wstring step = tag;
  for (const auto& c : ClassesOf(e))
    if (PlainName(c)) step += L"." + c;
  int nth = 1;
  if (auto parent = Parent(e))
    for (auto& sibling : dom::ChildrenOf(parent.get())) {
      if (sibling.get() == e) break;
      if (GetTagName(sibling.get()) == tag) ++nth;
    }
  return step + L":nth-of-type(" + std::to_wstring(nth) + L")";
}

struct ParsedStep {
  std::wstring tag;
  std::vector<std::wstring> classes;
  int nth = 0;
};

// Takes apart what Step wrote: "div.a.b:nth-of-type(2)" gives the tag "div", the classes "a" and
// "b", and 2.
bool Parse(const std::wstring& text, ParsedStep* out) {
  const auto colon = text.find(L":nth-of-type(");
  if (colon == std::wstring::npos || text.back() != L')') return false;
  // 13 is the length of ":nth-of-type(". wcstol stops at the closing parenthesis and gives 0 when
  // no digits are there, which the last check turns down.
  out->nth = std::wcstol(text.c_str() + colon + 13, nullptr, 10);
  std::wistringstream parts(text.substr(0, colon));
  std::getline(parts, out->tag, L'.');
  for (std::wstring c; std::getline(parts, c, L'.');) out->classes.push_back(c);
  return out->nth >= 1 && PlainName(out->tag);
}

// Extra classes on the element do no harm; a single missing one fails the match.
bool HasClasses(IHTMLElement* e, const std::vector<std::wstring>& wanted) {
  const auto have = ClassesOf(e);
  for (const auto& w : wanted)
    if (std::find(have.begin(), have.end(), w) == have.end()) return false;
  return true;
}

constexpr std::size_t kMaxFileBytes = 256 * 1024;

// A file that is absent or gives no bytes yields no lines, and empty lines are dropped. A carriage
// return at the end of a line stays in it; Apply strips it.
std::vector<std::wstring> ReadLines(const std::wstring& path) {
  std::vector<std::wstring> lines;
  std::string bytes(kMaxFileBytes + 1, '\0');
  const long n = FileExists(path) ? ReadFileBytes(path, bytes.data(), kMaxFileBytes) : 0;
  std::istringstream in(bytes.substr(0, n > 0 ? static_cast<std::size_t>(n) : 0));
  for (std::string line; lines.size() < kMaxSelectors && std::getline(in, line);)
    if (!line.empty()) lines.push_back(vl::FromUtf8(line));
  return lines;
}

constexpr const wchar_t* kIsolatePrefix = L"isolate: ";
// Between the selectors of one Isolate line: no selector step can hold it.
constexpr const wchar_t* kSelectorSeparator = L" | ";

std::wstring Joined(const std::vector<std::wstring>& selectors) {
  std::wstring out;
  for (const auto& s : selectors) out += (out.empty() ? L"" : kSelectorSeparator) + s;
  return out;
}

std::vector<std::wstring> Split(const std::wstring& text) {
  std::vector<std::wstring> out;
  const std::size_t gap = std::wcslen(kSelectorSeparator);
  // With "A | B" the cuts fall at 1 and at the end, 5. The next start is then 8, past the size,
  // which ends the loop. Empty pieces are not kept.
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t next = text.find(kSelectorSeparator, at);
    if (next == std::wstring::npos) next = text.size();
    if (next > at) out.push_back(text.substr(at, next - at));
    at = next + gap;
  }
  return out;
}

}  // namespace

// Climbs from the element towards the root, collecting steps from the inside out, and writes them
// in reverse, as in "#main > div.note:nth-of-type(2)". The html element gets no step of its own,
// because Find starts from it when the first step is not an id; an html element without a unique
// id therefore gives an empty string.
std::wstring RobustSelector(IHTMLElement* element) {
  if (!element) return {};
  ComPtr<IHTMLDocument2> document = dom::DocumentOf(element);
  std::vector<std::wstring> steps;
  ComPtr<IHTMLElement> e(element);
  for (std::size_t depth = 0; e && depth < kMaxDepth; ++depth, e = Parent(e.get())) {
    if (std::wstring id = UniqueId(document.get(), e.get()); !id.empty()) {
      steps.push_back(L"#" + id);
      break;
    }
    if (GetTagName(e.get()) == L"html") break;
    steps.push_back(Step(e.get()));
  }
  std::wstring out;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) out += (out.empty() ? L"" : L" > ") + *it;
  return out;
}

ComPtr<IHTMLElement> Find(IHTMLDocument2* document, const std::wstring& selector) {
  if (!document || selector.empty()) return nullptr;
  std::vector<std::wstring> steps;
  // 3 is the length of " > ". The selector is not empty here, so at least one step is stored and
  // steps[0] below exists.
  for (std::size_t at = 0; at <= selector.size();) {
    auto next = selector.find(L" > ", at);
    if (next == std::wstring::npos) next = selector.size();
    steps.push_back(selector.substr(at, next - at));
    at = next + 3;
  }
  ComPtr<IHTMLElement> current;
  std::size_t first = 0;
  auto doc3 = ComPtr<IHTMLDocument2>(document).As<IHTMLDocument3>();
  if (!doc3) return nullptr;
  if (steps[0].size() > 1 && steps[0][0] == L'#') {
    const std::wstring id = steps[0].substr(1);
    if (!PlainName(id) || FAILED(doc3->getElementById(id, current.put())) || !current) return nullptr;
    first = 1;
  } else if (FAILED(doc3->get_documentElement(current.put())) || !current) {
    return nullptr;
  }
  for (std::size_t i = first; i < steps.size() && current; ++i) {
    ParsedStep step;
    if (!Parse(steps[i], &step)) return nullptr;
    ComPtr<IHTMLElement> found;
    int seen = 0;
    // The position alone picks the child and the classes then confirm it. The loop stops at that
    // child either way, so a page whose layout has shifted gives null rather than a neighbour that
    // happens to have the classes.
    for (auto& child : dom::ChildrenOf(current.get()))
      if (GetTagName(child.get()) == step.tag && ++seen == step.nth) {
        if (HasClasses(child.get(), step.classes)) found = child;
        break;
      }
    current = found;
  }
  return current;
}

// Cuts the host out of the lower-cased address, then drops a user part and a port: "u@news:80"
// becomes "news". A bracketed IPv6 host keeps its colons and is then turned away by the character
// check, so it gives an empty string.
std::wstring HostOf(const std::wstring& url) {
  std::wstring lower;
  for (wchar_t c : url) lower += static_cast<wchar_t>(std::towlower(c));
  // rfind with position 0 tests for a prefix. 7 and 8 are the lengths of the two prefixes, and 0
  // means that neither is there.
  std::size_t start = lower.rfind(L"http://", 0) == 0 ? 7 : lower.rfind(L"https://", 0) == 0 ? 8 : 0;
  if (!start) return {};
  const std::size_t end = lower.find_first_of(L"/?#", start);
  std::wstring host = lower.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
  if (auto at = host.rfind(L'@'); at != std::wstring::npos) host.erase(0, at + 1);
  if (auto colon = host.rfind(L':'); colon != std::wstring::npos && host.find(L']') == std::wstring::npos)
    host.erase(colon);
  // Only names that are safe as a file name: no path can come from a page's address.
  for (wchar_t c : host)
    if (!std::iswalnum(c) && c != L'.' && c != L'-') return {};
  return host.empty() || host[0] == L'.' ? L"" : host;
}

std::wstring FileOf(const std::wstring& host) { return DataFolder(L"UserData") + L"\\Remembered\\" + host + L".txt"; }

int Remember(ClipSubContext& page, const std::wstring& url) {
  const std::wstring host = HostOf(url);
  if (host.empty()) return -1;
  const std::wstring path = FileOf(host);
  std::vector<std::wstring> lines = ReadLines(path);
  std::set<std::wstring> known(lines.begin(), lines.end());
  auto add = [&](std::wstring line) {
    // The limit is tested before the insert, so a line refused for lack of room is not marked as
    // known.
    if (!line.empty() && lines.size() < kMaxSelectors && known.insert(line).second) lines.push_back(std::move(line));
  };
  // A Delete's selectors are worked out now, from the elements its entry holds. An Isolate's were
  // taken when its entry was made, because the command replaces the body those elements stand in.
  for (const Removal& r : page.removals) {
    if (r.restored || !removal_log::Listed(r)) continue;
    if (r.kind == L"Delete")
      for (const auto& e : r.elements) add(RobustSelector(e.get()));
    else if (r.kind == L"Isolate" && !r.keptSelectors.empty()) add(kIsolatePrefix + Joined(r.keptSelectors));
  }
  CreatePath(DataFolder(L"UserData"), L"Remembered");
  std::string text;
  for (const auto& l : lines) text += vl::ToUtf8(l) + "\n";
  return WriteFileBytes(path, text.data(), text.size()) ? static_cast<int>(lines.size()) : -1;
}

bool Kept(const std::wstring& url) {
  const std::wstring host = HostOf(url);
  if (host.empty()) return false;
  for (const auto& line : ReadLines(FileOf(host)))
    if (line.find_first_not_of(L" \t\r") != std::wstring::npos) return true;
  return false;
}

// Delete lines are gathered until an Isolate line or the end of the file. If everything is found,
// the lines A, B, "isolate: C | D" and E run as a Delete of A and B, an Isolate of C and D and a
// Delete of E, and the result is 5.
int Apply(ClipSubContext& page, const std::wstring& url, std::vector<std::wstring>* skipped) {
  const std::wstring host = HostOf(url);
  if (host.empty() || !page.selection) return 0;
  int acted = 0;
  std::vector<ComPtr<IHTMLElement>> deleted;
  // The commands act on the selection, so it is emptied and refilled with the elements found. With
  // nothing found the new command is deleted unused and the selection stays as it was. Clearing
  // found lets the caller gather the next group in the same vector.
  auto run = [&](std::vector<ComPtr<IHTMLElement>>& found, ICommand* command) {
    if (found.empty()) {
      delete command;
      return;
    }
    page.selection->ClearItems();
    for (auto& e : found) page.selection->AddItem(ClipItem(e));
    page.RunCommand(command);
    acted += static_cast<int>(found.size());
    found.clear();
  };
  for (auto line : ReadLines(FileOf(host))) {
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    // Each line is looked up in the page as the lines before it left it.
    IHTMLDocument2* document = page.selection->document();
    if (line.rfind(kIsolatePrefix, 0) != 0) {
      if (auto e = Find(document, line)) deleted.push_back(std::move(e));
      else if (skipped) skipped->push_back(line);
      continue;
    }
    // The Deletes gathered so far have to run before the Isolate's selectors are looked up, to
    // keep the order in which the removals were made.
    run(deleted, NewDeleteCommand());
    std::vector<ComPtr<IHTMLElement>> kept;
    for (const auto& selector : Split(line.substr(std::wcslen(kIsolatePrefix)))) {
      if (auto e = Find(page.selection->document(), selector)) kept.push_back(std::move(e));
      else if (skipped) skipped->push_back(kIsolatePrefix + selector);
    }
    run(kept, NewIsolateCommand());
  }
  run(deleted, NewDeleteCommand());
  return acted;
}

}  // namespace remembered
