/*
 * Holds the library's single module object and the COM entry points that depend on it.
 * DllGetClassObject picks a class factory by class id, and the factory passes creation on to the
 * class's own CreateInstance. Factories and LockServer feed the same lock count that
 * DllCanUnloadNow reads.
 */
#include "host/Module.h"

#include "host/IEButton.h"
#include "host/ProductIds.h"
#include "host/Registrar.h"
#include "settings/DataFolder.h"
#include "toolbar/PluggableProtocol.h"

CVelloraModule& CVelloraModule::Instance() {
  static CVelloraModule module;
  return module;
}

CVelloraModule::CVelloraModule() = default;

const GUID& CVelloraModule::TypeLibraryId() { return vellora::LIBID_VelloraLib; }

IGlobalInterfaceTable* CVelloraModule::GlobalInterfaceTable() {
  // Two threads asking first at the same moment must not both create the table. A failed creation
  // leaves git_ null, so the next request tries again.
  std::lock_guard lock(gitMutex_);
  if (!git_)
    CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IGlobalInterfaceTable::kIID,
                     git_.put_void());
  return git_.get();
}

void CVelloraModule::AddReplacements(Registrar& registrar) const {
  registrar.AddReplacement(L"MODULE", LibraryPath());
  registrar.AddReplacement(L"APPID", L"");
}

namespace {

// The class object of a creatable class; a lock on it keeps the library loaded.
template <class T>
class ClassFactory final : public vl::ComObject<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return T::CreateInstance(outer, riid, ppv);
  }
  HRESULT LockServer(BOOL lock) override {
    // Each lock must be matched by an unlock, or the library never reports that it can unload.
    if (lock) CVelloraModule::Instance().Lock();
    else CVelloraModule::Instance().Unlock();
    return S_OK;
  }

 private:
  // A factory that a client still holds counts as a lock too.
  ModuleLock alive_;
};

}  // namespace

extern "C" HRESULT DllCanUnloadNow() { return CVelloraModule::Instance().CanUnload() ? S_OK : S_FALSE; }

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  ComPtr<IClassFactory> factory;
  if (clsid == vellora::CLSID_IEButton) factory = ComPtr<IClassFactory>(new ClassFactory<CIEButton>());
  else if (clsid == vellora::CLSID_PluggableProtocol)
    factory = ComPtr<IClassFactory>(new ClassFactory<PluggableProtocol>());
  else return CLASS_E_CLASSNOTAVAILABLE;
  return factory->QueryInterface(riid, ppv);
}
