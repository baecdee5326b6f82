/*
 * Runs commands and moves each between the undo and redo stacks, which own them. Do and Redo go
 * through Execute, which files a finished command for undo; Undo goes through UndoCommand, which
 * files it for redo. In both directions File deletes a command whose history mode does not keep
 * it.
 */
#include "commands/CommandProcessor.h"

#include "commands/RemovalLog.h"

namespace {

void Recalculate(ICommand* command) {
  auto doc3 = command->context.document.As<IHTMLDocument3>();
  if (doc3) doc3->recalc(VARIANT_TRUE);
}

}  // namespace

CommandProcessor::~CommandProcessor() { Clear(); }

// Takes ownership: the command may be deleted here, so callers must not touch it afterwards.
void CommandProcessor::File(ICommand* command, std::deque<ICommand*>& stack) {
  switch (command->historyMode) {
    case ICommand::kKeepInHistory:
      stack.push_back(command);
      break;
    case ICommand::kClearHistory:
      // Do, Undo and Redo hand over a command that is on neither stack, so Clear does not delete
      // it before the next line does.
      Clear();
      delete command;
      break;
    default:
      delete command;
      break;
  }
}

void CommandProcessor::Execute(ICommand* command) {
  if (!command) return;
  command->Execute();
  // A redone removal is in the list again.
  if (command->context.removal) command->context.removal->undone = false;
  Recalculate(command);
  File(command, undo_);
}

void CommandProcessor::Undo() {
  if (undo_.empty()) return;
  ICommand* command = undo_.back();
  undo_.pop_back();
  UndoCommand(command);
}

void CommandProcessor::UndoCommand(ICommand* command) {
  if (!command) return;
  command->Undo();
  if (command->context.removal) command->context.removal->undone = true;
  Recalculate(command);
  File(command, redo_);
}

void CommandProcessor::DeleteAll(std::deque<ICommand*>& stack) {
  while (!stack.empty()) {
    ICommand* command = stack.back();
    stack.pop_back();
    delete command;
  }
}

void CommandProcessor::Clear() {
  DeleteAll(undo_);
  DeleteAll(redo_);
}

void CommandProcessor::Do(ICommand* command) {
  Execute(command);
  DeleteAll(redo_);
}

void CommandProcessor::Redo() {
  if (redo_.empty()) return;
  ICommand* command = redo_.back();
  redo_.pop_back();
  // Execute rather than Do, which would delete the commands still waiting to be redone.
  Execute(command);
}

bool CommandProcessor::CanUndo() { return !undo_.empty(); }
bool CommandProcessor::CanRedo() { return !redo_.empty(); }

bool CommandProcessor::HasReadablePage() {
  for (ICommand* command : undo_) {
    std::wstring name = command->GetName();
    if (name == L"Grab" || name == L"GrabLinks" || name == L"Isolate") return true;
  }
  return false;
}

ICommand* CommandProcessor::PeekUndo() { return undo_.empty() ? nullptr : undo_.back(); }
ICommand* CommandProcessor::PeekRedo() { return redo_.empty() ? nullptr : redo_.back(); }
