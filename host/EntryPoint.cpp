// The library's entry point: which programs it stays in, and the process-wide data it loads before
// any of its objects exists.
#include <string>

#include "commands/PageStyles.h"
#include "extraction/ExtractionParameters.h"
#include "host/BrowserTable.h"
#include "host/Module.h"
#include "selection/OperatorTable.h"
#include "settings/DataFolder.h"
#include "settings/DataFolderSetup.h"
#include "settings/LanguagePack.h"
#include "settings/ToolbarConfig.h"
#include "vl/libraryentry.h"
#include "vl/winsystem.h"

namespace {

std::wstring HostProgramName() {
  wchar_t buffer[1024] = {};
  DWORD n = GetModuleFileNameW(nullptr, buffer, 1024);
  std::wstring path(buffer, n < 1024 ? n : 0);
  std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

void LoadProcessData() {
  CoInitialize(nullptr);
  SetUpDataFolders();
  LoadStartupLanguage();
  ToolbarConfig::Instance().Load(DataFolder(L"UserData") + L"\\config.xml");
  ExtractionParameters::Instance().Load(DataFolder(L"ConfigData") + L"\\grab.xml");
  PageStyles::Instance().LoadPageStyles(DataFolder(L"ConfigData") + L"\\pagestyles.xml");
  BuildOperatorTable();
  SortOperatorTable();
}

void ReleaseProcessData() {
  ToolbarConfig::Instance().Clear();
  LanguagePack::Instance().Reset();
  ClearOperatorTable();
  CoUninitialize();
  // The tabs' toolbars and browsers go with the library.
  BrowserTable::ReleaseAll();
}

}  // namespace

extern "C" BOOL DllMain(HINSTANCE instance, DWORD reason, void*) {
  const std::wstring program = HostProgramName();
  if (program == L"explorer.exe") return FALSE;  // never inside the Windows shell; exact case only
  CVelloraModule& module = CVelloraModule::Instance();
  if (reason == DLL_PROCESS_ATTACH) module.SetInstance(instance);
  // The registration tool only registers: it must not read or write the user's data.
  const bool registering = program == L"regsvr32.exe";
  if (!registering && reason == DLL_PROCESS_ATTACH) LoadProcessData();
  if (!registering && reason == DLL_PROCESS_DETACH) ReleaseProcessData();
  if (reason == DLL_PROCESS_ATTACH) return module.Initialized() ? TRUE : FALSE;
  return TRUE;
}
