/*
 * Records what a removing command takes out of the page, and lets that command be undone out of
 * turn. Before must see the page ahead of the command's run, and After must see it once the new
 * body is in place, because the second subtracts from the count the first took. SizeOf and
 * Describe turn the entry into text. RestoreCommand works on the logged command itself: its
 * Execute undoes that command, and its Undo runs it again.
 */
#include "commands/RemovalLog.h"

#include <cwctype>

#include "commands/RememberedRemovals.h"
#include "document/ElementUtils.h"

namespace {

constexpr std::size_t kFirstWords = 8;
constexpr const wchar_t* kImageTags[] = {L"img", L"object", L"embed", L"applet"};

std::wstring InnerText(IHTMLElement* element) {
  std::wstring text;
  if (element) element->get_innerText(&text);
  return text;
}

// Any stretch of white space becomes one space, written only when the next word starts, so the
// result has none at either end. The loop stops at the white space after the eighth word.
std::wstring FirstWords(const std::wstring& text) {
  std::wstring out;
  std::size_t words = 0;
  bool inWord = false;
  for (wchar_t c : text) {
    if (std::iswspace(c)) {
      if (inWord && ++words == kFirstWords) break;
      inWord = false;
      continue;
    }
    if (!inWord && !out.empty()) out += L' ';
    inWord = true;
    out += c;
  }
  return out;
}

bool ReplacesBody(const std::wstring& kind) { return kind == L"Grab" || kind == L"Isolate"; }

void Hide(Removal& entry, IHTMLElement* element) { entry.elements.emplace_back(element); }

}  // namespace

namespace removal_log {

bool Removes(ICommand& command) {
  const std::wstring name = command.GetName();
  return name == L"Delete" || name == L"RemoveImage" || ReplacesBody(name);
}

Removal Before(ICommand& command) {
  Removal entry;
  entry.kind = command.GetName();
  ICommandContext& c = command.context;
  if (entry.kind == L"Delete") {
    std::wstring text;
    for (auto& e : c.elements) {
      Hide(entry, e.get());
      text += InnerText(e.get()) + L" ";
    }
    entry.firstWords = FirstWords(text);
    // One space was added after each element's text, so as many are taken off again: texts of 5
    // and 3 characters make 10, less 2 elements, which is 8.
    entry.characters = text.size() - (text.empty() ? 0 : c.elements.size());
  } else if (entry.kind == L"RemoveImage") {
    auto doc3 = c.document.As<IHTMLDocument3>();
    // The images are collected tag by tag, not in document order, so the first entry, whose alt
    // text is shown, is an img whenever one was hidden.
    for (const wchar_t* tag : kImageTags) {
      ComPtr<IHTMLElementCollection> found;
      if (!doc3 || FAILED(doc3->getElementsByTagName(tag, found.put())) || !found) continue;
      for (auto& e : dom::Elements(found.get()))
        if (!IsOverlay(e.get())) Hide(entry, e.get());
    }
    std::wstring alt = entry.elements.empty() ? L"" : dom::Attribute(entry.elements.front().get(), L"alt");
    entry.firstWords =
        std::to_wstring(entry.elements.size()) + L" image(s)" + (alt.empty() ? L"" : L": " + FirstWords(alt));
  } else {
    // These selectors describe places in the body that the command is about to replace, so they
    // are taken now; Remember stores them later.
    if (entry.kind == L"Isolate")
      for (auto& e : c.elements)
        if (std::wstring selector = remembered::RobustSelector(e.get()); !selector.empty())
          entry.keptSelectors.push_back(std::move(selector));
    const std::wstring text = InnerText(c.Body().get());
    entry.firstWords = FirstWords(text);
    entry.characters = text.size();  // less what the readable page kept, once it is built
  }
  return entry;
}

void After(IHTMLDocument2* document, Removal& entry) {
  if (!ReplacesBody(entry.kind) || !document) return;
  ComPtr<IHTMLElement> body;
  document->get_body(body.put());
  // The readable page's content, without the title and address it puts above it.
  ComPtr<IHTMLElement> content = body;
  for (auto& e : dom::AllOf(body.get())) {
    std::wstring cls;
    e->get_className(&cls);
    if (cls.find(L"readable_content") != std::wstring::npos) {
      content = e;
      break;
    }
  }
  const std::size_t kept = InnerText(content.get()).size();
  // The sizes are unsigned, so the comparison keeps the subtraction from wrapping: 1000 characters
  // before and 300 kept give 700, while 200 before and 300 kept give 0.
  entry.characters = entry.characters > kept ? entry.characters - kept : 0;
}

std::wstring SizeOf(const Removal& entry) {
  if (entry.kind == L"RemoveImage") return std::to_wstring(entry.elements.size()) + L" image(s)";
  return std::to_wstring(entry.characters) + L" characters";
}

std::wstring Describe(const Removal& entry) {
  std::wstring out = entry.kind + L": '" + entry.firstWords + L"'";
  if (entry.kind != L"RemoveImage") out += L" (" + SizeOf(entry) + L")";
  if (entry.restored) out += L", restored";
  return out;
}

bool Restorable(const Removal& entry, IHTMLDocument2* document) {
  if (!Listed(entry) || entry.restored || !entry.command) return false;
  // A Delete or RemoveImage leaves the body node in place, so its entry does not depend on which
  // body is current.
  if (!ReplacesBody(entry.kind)) return true;
  // A later body replacement stands in the way: that one is restored first.
  const ComPtr<IHTMLDOMNode>& built = entry.command->context.builtBody;
  ComPtr<IHTMLElement> body;
  if (!built || !document || FAILED(document->get_body(body.put())) || !body) return false;
  return vl::SameObject(built.get(), body.get());
}

}  // namespace removal_log

// The command pointer is tested again on each call, since the entry loses it when the logged
// command is deleted. After that, both directions do nothing and the restored mark stays as it
// was.
void RestoreCommand::Execute() {
  if (!entry_ || !entry_->command) return;
  entry_->command->Undo();
  entry_->restored = true;
}

void RestoreCommand::Undo() {
  if (!entry_ || !entry_->command) return;
  entry_->command->Execute();
  entry_->restored = false;
}
