// One page's command history: an undo and a redo stack of owned commands, most recent at the back.
#pragma once

#include <deque>

#include "commands/ICommand.h"

class CommandProcessor {
 public:
  CommandProcessor() = default;
  virtual ~CommandProcessor();
  CommandProcessor(const CommandProcessor&) = delete;
  CommandProcessor& operator=(const CommandProcessor&) = delete;

  // Runs the command, recalculates its document and files it by its history mode (redo stack untouched).
  virtual void Execute(ICommand* command);
  virtual void Undo();
  virtual void UndoCommand(ICommand* command);
  // Deletes every command, undo stack first, each most recent first.
  virtual void Clear();
  // The entry for new commands: Execute, then forget what could be redone.
  virtual void Do(ICommand* command);
  virtual void Redo();
  virtual bool CanUndo();
  virtual bool CanRedo();
  // Some command on the undo stack replaced the page by a readable one.
  virtual bool HasReadablePage();
  virtual ICommand* PeekUndo();
  virtual ICommand* PeekRedo();

 private:
  void File(ICommand* command, std::deque<ICommand*>& stack);
  static void DeleteAll(std::deque<ICommand*>& stack);

  std::deque<ICommand*> undo_;
  std::deque<ICommand*> redo_;
};
