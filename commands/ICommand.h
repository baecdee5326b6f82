// Base of every page edit. The processor runs it, keeps it for undo and redo, and deletes it.
#pragma once

#include <cstdint>
#include <string>

#include "commands/ICommandContext.h"

class ICommand {
 public:
  // What the processor does with a command after running or reverting it.
  enum HistoryMode : std::uint32_t { kDeleteAtOnce = 0, kKeepInHistory = 1, kClearHistory = 2 };

  std::uint32_t historyMode = kKeepInHistory;
  ICommandContext context;

  virtual void Execute() = 0;
  virtual void Undo() = 0;
  virtual std::wstring GetName() = 0;
  virtual std::wstring GetInfo() { return {}; }
  // True: running the command empties the page's selection once the snapshot is taken.
  virtual bool ClearsSelection() { return false; }
  virtual ~ICommand() = default;

 protected:
  ICommand() = default;
  ICommand(const ICommand&) = delete;
  ICommand& operator=(const ICommand&) = delete;
};
