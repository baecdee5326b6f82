// The cleaner's entry points for the add-on.
#include "ActiveContent.h"
#include "ComObjects.h"
#include "vl/html.h"

namespace vl {

HRESULT RemoveHtmlActiveContent(IUnknown* node) {
  html::Node* n = html::NodeObject::NodeOf(node);
  if (!n) {
    if (auto* d = html::DocumentObject::Of(node)) n = &d->doc();
  }
  if (!n) return E_INVALIDARG;
  html::RemoveActiveContent(*n);
  return S_OK;
}

bool IsHtmlScriptUrl(std::wstring_view url) { return html::IsScriptUrl(url); }

}  // namespace vl
