// A list of nodes fixed when it is made (child lists, selections, elements by tag name).
#include "XmlDocument.h"

namespace vl::xml {
namespace {

class NodeList : public vl::ComObject<IXMLDOMNodeList> {
 public:
  NodeList(Document* owner, std::shared_ptr<Tree> tree, std::vector<pugi::xpath_node> items)
      : owner_(static_cast<IXMLDOMNode*>(owner)) {
    // Objects, not raw tree positions: a node removed later is then detached rather than dangling.
    items_.reserve(items.size());
    for (const pugi::xpath_node& h : items) items_.push_back(Wrap(owner, tree, h));
  }

  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT get_item(LONG index, IXMLDOMNode** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return S_FALSE;
    return HandOut(items_[index], item);
  }
  HRESULT get_length(LONG* length) override {
    if (!length) return E_POINTER;
    *length = static_cast<LONG>(items_.size());
    return S_OK;
  }
  HRESULT nextNode(IXMLDOMNode** next) override {
    if (!next) return E_POINTER;
    HRESULT hr = get_item(static_cast<LONG>(cursor_), next);
    if (*next) ++cursor_;
    return hr;
  }
  HRESULT reset() override {
    cursor_ = 0;
    return S_OK;
  }

 private:
  ComPtr<IXMLDOMNode> owner_;  // keeps the document (and so the wrappers' owner) alive
  std::vector<ComPtr<IXMLDOMNode>> items_;
  std::size_t cursor_ = 0;
};

}  // namespace

ComPtr<IXMLDOMNodeList> MakeNodeList(Document* owner, std::shared_ptr<Tree> tree, std::vector<pugi::xpath_node> items) {
  return ComPtr<IXMLDOMNodeList>(new NodeList(owner, std::move(tree), std::move(items)));
}

}  // namespace vl::xml
