/*
 * Runs, undoes and redoes commands on one page and keeps the selection in step with its history. A
 * command gets the document and the selected items in its context before the processor runs it,
 * and undo and redo read those items back into the selection. Overlays come off while the items
 * change and are drawn again afterwards. The destructor, Free and TakeFrom all tear down through
 * Reset.
 */
#include "host/ClipSubContext.h"

#include "host/SinkConnection.h"

namespace {

bool ReplacesBody(ICommand* command) {
  std::wstring name = command->GetName();
  return name == L"Isolate" || name == L"Grab" || name == L"GrabLinks";
}

bool BodyIsFrameset(IHTMLDocument2* document) {
  ComPtr<IHTMLElement> body;
  if (!document || FAILED(document->get_body(body.put())) || !body) return false;
  BSTR tag;
  body->get_tagName(&tag);
  return tag == L"FRAMESET";
}

ComPtr<IHTMLDocument2> DocumentOf(IWebBrowser2* browser) {
  ComPtr<IHTMLDocument2> document;
  ComPtr<IDispatch> dispatch;
  if (browser && SUCCEEDED(browser->get_Document(dispatch.put())) && dispatch) document = dispatch.As<IHTMLDocument2>();
  return document;
}

}  // namespace

ClipSubContext::~ClipSubContext() { Reset(); }

// Free first drops what this slot held, so other must be a different object. Raw pointers and
// cookies are swapped for null or 0, so that other's next Reset neither disconnects nor deletes
// what now belongs here.
void ClipSubContext::TakeFrom(ClipSubContext& other) {
  Free();
  browser = std::move(other.browser);
  selection = std::exchange(other.selection, nullptr);
  documentSink = std::exchange(other.documentSink, nullptr);
  windowSink = std::exchange(other.windowSink, nullptr);
  documentCookie = std::exchange(other.documentCookie, 0);
  windowCookie = std::exchange(other.windowCookie, 0);
  processor = std::exchange(other.processor, nullptr);
  removals = std::move(other.removals);
  other.removals.clear();
  connectedDocument = std::move(other.connectedDocument);
  connectedWindow = std::move(other.connectedWindow);
  identity = std::move(other.identity);
  thread = std::exchange(other.thread, {});
}

CommandProcessor& ClipSubContext::Processor() {
  if (!processor) processor = new CommandProcessor();
  return *processor;
}

void ClipSubContext::RunCommand(ICommand* command) {
  if (!command) return;
  ComPtr<IHTMLDocument2> document = DocumentOf(browser.get());
  // Replacing the body of a frameset page would leave a blank page with no way to its frames.
  if (ReplacesBody(command) && BodyIsFrameset(document.get())) {
    delete command;
    return;
  }
  SelectionRef sel(selection);
  if (sel) sel->RemoveOverlays();
  command->context.document = document;
  // The snapshot comes before ClearItems; the other way round, the command and a later undo would
  // find no items.
  if (sel) {
    command->context.elements = sel->ElementsInDocumentOrder();
    command->context.items = sel->Items();
    sel->ForgetTracking();
    if (command->ClearsSelection()) sel->ClearItems();
  }
  // The entry is in the log before the run, so the command and its entry know each other.
  Removal* entry = nullptr;
  if (removal_log::Removes(*command)) {
    entry = &removals.emplace_back(removal_log::Before(*command));
    entry->command = command;
    command->context.removal = entry;
  }
  Processor().Do(command);  // may delete the command
  // Works from the entry, since the command may be gone by now.
  if (entry) removal_log::After(document.get(), *entry);
  if (sel) sel->DrawOverlays();
}

void ClipSubContext::UndoLast() {
  if (!processor) return;
  ICommand* command = processor->PeekUndo();
  if (!command) return;
  // The processor may delete the command while undoing it.
  std::vector<ClipItem> consumed = command->context.items;
  processor->Undo();
  SelectionRef sel(selection);
  if (!sel) return;
  sel->RemoveOverlays();
  sel->SetItems(std::move(consumed));
  sel->DrawOverlays();
}

void ClipSubContext::RedoNext() {
  if (!processor) return;
  processor->Redo();
  // The selection becomes what the next command to redo was given. With A and B undone, redoing A
  // selects B's items; after redoing B nothing is left to redo and the items stay as they are.
  ICommand* next = processor->PeekRedo();
  SelectionRef sel(selection);
  if (!sel) return;
  sel->RemoveOverlays();
  if (next) sel->SetItems(next->context.items);
  sel->DrawOverlays();
}

void ClipSubContext::Reset() {
  // A cookie of 0 means not connected, so a repeated Reset disconnects nothing twice.
  if (windowCookie) DisconnectSink(connectedWindow.get(), DIID_HTMLWindowEvents2, windowCookie);
  if (documentCookie) DisconnectSink(connectedDocument.get(), DIID_HTMLDocumentEvents2, documentCookie);
  windowCookie = documentCookie = 0;
  windowSink = nullptr;
  documentSink = nullptr;
  connectedWindow = nullptr;
  connectedDocument = nullptr;
  // The member is already null when Detach runs, so code reaching this context from there finds no
  // selection.
  if (ClipSelection* s = std::exchange(selection, nullptr)) {
    s->Detach();
    s->Release();
  }
  delete std::exchange(processor, nullptr);
  removals.clear();  // after the history whose Restore commands point into it
}

void ClipSubContext::Free() {
  Reset();
  browser = nullptr;
  identity = nullptr;
  thread = {};
}
