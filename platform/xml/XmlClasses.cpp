// The XML classes answered by the platform's activation, every version id mapping to one class.
#include "XmlDocument.h"
#include "XmlHttpRequest.h"

namespace vl {
namespace {

template <class T>
HRESULT Create(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  ComPtr<T> object(new T());
  return object->QueryInterface(riid, ppv);
}

constexpr const CLSID* kDocuments[] = {&CLSID_DOMDocument,   &CLSID_DOMDocument26, &CLSID_DOMDocument30,
                                       &CLSID_DOMDocument40, &CLSID_DOMDocument50, &CLSID_DOMDocument60};
constexpr const CLSID* kRequests[] = {&CLSID_XMLHTTP, &CLSID_XMLHTTP26, &CLSID_XMLHTTP30};

}  // namespace

void RegisterXmlClasses() {
  for (const CLSID* id : kDocuments) RegisterPlatformClass(*id, &Create<xml::Document>);
  for (const CLSID* id : kRequests) RegisterPlatformClass(*id, &Create<xml::HttpRequest>);
}

namespace {
const bool kRegistered = (RegisterXmlClasses(), true);
}

}  // namespace vl
