// A minimal in-process server: one class whose objects answer 42.
#include "TestServer.h"

namespace {

// DllGetClassObject hands out a Factory for the one class id it knows, and that factory makes a
// fresh AnswerObject per CreateInstance call. Both steps end in QueryInterface, so an unsupported
// interface id fails there, and the reference it adds keeps the object alive after the local
// ComPtr goes.
class AnswerObject : public vl::ComObject<IRegTestAnswer> {
 public:
  LONG Answer() override { return 42; }
};

class Factory : public vl::ComObject<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    ComPtr<AnswerObject> object = vl::MakeCom<AnswerObject>();
    return object->QueryInterface(riid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!(clsid == CLSID_RegTestServer)) return CLASS_E_CLASSNOTAVAILABLE;
  ComPtr<Factory> factory = vl::MakeCom<Factory>();
  return factory->QueryInterface(riid, ppv);
}
