// The library's COM module: the lock count that decides unloading, the global interface table, the
// module's own handle and the replacements its registration scripts use.
#pragma once

#include <mutex>
#include <string>

#include "vl/com.h"

class Registrar;

class CVelloraModule {
 public:
  static CVelloraModule& Instance();

  long Lock() { return locks_.Lock(); }
  long Unlock() { return locks_.Unlock(); }
  long LockCount() const { return locks_.Count(); }
  bool CanUnload() const { return locks_.CanUnload(); }

  // The standard global interface table, created on first request and kept (null when it cannot be made).
  IGlobalInterfaceTable* GlobalInterfaceTable();

  HINSTANCE ModuleInstance() const { return instance_; }
  void SetInstance(HINSTANCE instance) { instance_ = instance; }

  // False when the module could not set itself up at construction.
  bool Initialized() const { return initialized_; }

  // "APPID" is empty: the scripts write an empty AppID value. "MODULE" is the library's full path.
  void AddReplacements(Registrar& registrar) const;

  static const GUID& TypeLibraryId();

 private:
  CVelloraModule();
  vl::ModuleLockCount locks_;
  std::mutex gitMutex_;
  ComPtr<IGlobalInterfaceTable> git_;
  HINSTANCE instance_ = nullptr;
  bool initialized_ = true;
};

// Keeps the module loaded while an object of the library lives.
class ModuleLock {
 public:
  ModuleLock() { CVelloraModule::Instance().Lock(); }
  ~ModuleLock() { CVelloraModule::Instance().Unlock(); }
  ModuleLock(const ModuleLock&) = delete;
  ModuleLock& operator=(const ModuleLock&) = delete;
};

extern "C" HRESULT DllCanUnloadNow();
extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
