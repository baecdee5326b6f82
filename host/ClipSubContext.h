// The page context: one page (a tab's document or a frame's) with its selection, the event sinks
// that feed the selection, and the page's command history.
#pragma once

#include <deque>
#include <thread>

#include "commands/CommandProcessor.h"
#include "commands/RemovalLog.h"
#include "selection/ClipSelection.h"
#include "vl/shdocvw.h"

class DocumentEventHandlerC;
class WindowEventHandlerC;

class ClipSubContext {
 public:
  ClipSubContext() = default;
  virtual ~ClipSubContext();
  ClipSubContext(const ClipSubContext&) = delete;
  ClipSubContext& operator=(const ClipSubContext&) = delete;
  // Moves everything out of other, which is left free.
  void TakeFrom(ClipSubContext& other);

  ComPtr<IWebBrowser2> browser;        // null in a free slot
  ClipSelection* selection = nullptr;  // one reference, owned
  DocumentEventHandlerC* documentSink = nullptr;
  WindowEventHandlerC* windowSink = nullptr;
  DWORD documentCookie = 0;
  DWORD windowCookie = 0;
  CommandProcessor* processor = nullptr;  // owned
  // What the removing commands took, oldest first; a deque, so Restore commands keep their entry.
  std::deque<Removal> removals;

  // Where the sinks are connected, so they can be disconnected after the browser moved on.
  ComPtr<IHTMLDocument2> connectedDocument;
  ComPtr<IHTMLWindow2> connectedWindow;
  ComPtr<IUnknown> identity;  // the browser's
  std::thread::id thread;

  // Runs a new command here: snapshot of the selection, then the processor's Do. Takes the command.
  void RunCommand(ICommand* command);
  // Undoes the last command and gives the selection back what that command consumed.
  void UndoLast();
  // Redoes the most recently undone command.
  void RedoNext();

  // Disconnects the sinks and drops selection, processor and browser: the slot is free afterwards.
  void Free();
  // Disconnects the sinks and drops selection and processor; the browser stays.
  void Reset();

 private:
  CommandProcessor& Processor();
};
