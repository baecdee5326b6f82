// The attributes of one element, read live from the element.
#include "XmlDocument.h"
#include "vl/text.h"

namespace vl::xml {
namespace {

// Holds no attributes of its own: each call reads the element again, so changes show at once and
// indexes shift when an attribute is removed. Once the element is detached from its tree, the
// lookups return E_FAIL.
class AttributeMap : public vl::ComObject<IXMLDOMNamedNodeMap> {
 public:
  explicit AttributeMap(NodeCore* element) : element_(element), elementRef_(element->self()) {}

  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT getNamedItem(BSTR name, IXMLDOMNode** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (element_->detached()) return E_FAIL;
    pugi::xml_node e = element_->handle().node();
    pugi::xml_attribute a = e.attribute(vl::ToUtf8(name).c_str());
    return a ? HandOut(Wrap(element_->owner(), element_->tree(), pugi::xpath_node(a, e)), item) : S_FALSE;
  }
  HRESULT removeNamedItem(BSTR name, IXMLDOMNode** removed) override {
    if (removed) *removed = nullptr;
    if (element_->detached()) return E_FAIL;
    pugi::xml_node e = element_->handle().node();
    pugi::xml_attribute a = e.attribute(vl::ToUtf8(name).c_str());
    if (!a) return S_FALSE;
    ComPtr<IXMLDOMNode> node = Wrap(element_->owner(), element_->tree(), pugi::xpath_node(a, e));
    // The order matters: wrap while the attribute exists, detach, then remove. remove_attribute
    // frees the pugixml object, and a wrapper still listed under its address would point to freed
    // memory. The cast holds because Wrap makes an AttributeNode for each attribute handle.
    static_cast<AttributeNode*>(node.get())->core().Detach();  // it lives on outside the element
    e.remove_attribute(a);
    if (removed) *removed = node.detach();
    return S_OK;
  }
  HRESULT get_item(LONG index, IXMLDOMNode** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (element_->detached()) return E_FAIL;
    if (index < 0) return S_FALSE;
    pugi::xml_node e = element_->handle().node();
    // Counts index down while walking: for index 1 the first attribute sees 1 and the second sees
    // 0 and is returned. An index past the end gives S_FALSE.
    for (pugi::xml_attribute a : e.attributes())
      if (index-- == 0) return HandOut(Wrap(element_->owner(), element_->tree(), pugi::xpath_node(a, e)), item);
    return S_FALSE;
  }
  HRESULT get_length(LONG* length) override {
    if (!length) return E_POINTER;
    *length = 0;
    if (element_->detached()) return E_FAIL;
    for (pugi::xml_attribute a : element_->handle().node().attributes()) (void)a, ++*length;
    return S_OK;
  }
  HRESULT nextNode(IXMLDOMNode** next) override {
    if (!next) return E_POINTER;
    HRESULT hr = get_item(cursor_, next);
    // Advances only when a node was returned, so calls at the end keep giving S_FALSE until reset.
    if (*next) ++cursor_;
    return hr;
  }
  HRESULT reset() override {
    cursor_ = 0;
    return S_OK;
  }

 private:
  NodeCore* element_;
  ComPtr<IXMLDOMNode> elementRef_;  // keeps element_ alive
  LONG cursor_ = 0;
};

}  // namespace

ComPtr<IXMLDOMNamedNodeMap> MakeAttributeMap(NodeCore* element) {
  return ComPtr<IXMLDOMNamedNodeMap>(new AttributeMap(element));
}

}  // namespace vl::xml
