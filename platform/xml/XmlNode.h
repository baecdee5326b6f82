// The node objects: one class per kind of node, sharing the node operations through NodeImpl.
#pragma once

#include <memory>
#include <vector>

#include "XmlTree.h"
#include "vl/msxml.h"

namespace vl::xml {

class Document;

// What every node object holds: its document, the tree generation it belongs to and the pugixml
// node or attribute. A node taken out of the tree is detached: its calls then fail.
class NodeCore {
 public:
  NodeCore(IXMLDOMNode* self, Document* owner, std::shared_ptr<Tree> tree, pugi::xpath_node handle);
  ~NodeCore();
  NodeCore(const NodeCore&) = delete;
  NodeCore& operator=(const NodeCore&) = delete;

  IXMLDOMNode* self() const { return self_; }
  Document* owner() const { return owner_; }
  const std::shared_ptr<Tree>& tree() const { return tree_; }
  const pugi::xpath_node& handle() const { return handle_; }
  bool detached() const { return !handle_; }
  void Detach();
  // The document re-points its own core after each load.
  void Reset(std::shared_ptr<Tree> tree, pugi::xpath_node handle);

  std::wstring Name() const;
  DOMNodeType Type() const;
  HRESULT Value(VARIANT* out) const;
  HRESULT SetValue(const std::wstring& value);
  std::wstring Text() const;
  HRESULT SetText(const std::wstring& text);
  std::wstring Xml() const;
  HRESULT Select(const std::wstring& query, std::vector<pugi::xpath_node>* out) const;
  std::vector<pugi::xpath_node> Children() const;
  ComPtr<IXMLDOMNode> Relative(pugi::xml_node n) const;  // wraps a node of the same tree

 private:
  IXMLDOMNode* self_;
  Document* owner_;
  std::shared_ptr<Tree> tree_;
  pugi::xpath_node handle_;
};

// Returns the one object for a pugixml node or attribute of the document's tree (made on first use).
ComPtr<IXMLDOMNode> Wrap(Document* owner, const std::shared_ptr<Tree>& tree, const pugi::xpath_node& handle);
// Detaches the objects of a subtree about to be removed from the tree.
void DetachSubtree(Tree* tree, pugi::xml_node top);
HRESULT HandOut(const ComPtr<IXMLDOMNode>& node, IXMLDOMNode** out);  // S_FALSE with null for none

// Node operations common to every kind.
template <class I>
class NodeImpl : public vl::ComObject<I> {
 public:
  NodeImpl(Document* owner, std::shared_ptr<Tree> tree, pugi::xpath_node handle)
      : core_(this, owner, std::move(tree), handle) {}

  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;  // the XML objects are called through their interfaces only
  }
  HRESULT get_nodeName(BSTR* out) override {
    return Out(out, [&] { return core_.Name(); });
  }
  HRESULT get_nodeValue(VARIANT* out) override {
    if (!out) return E_POINTER;
    if (core_.detached()) return E_FAIL;
    return core_.Value(out);
  }
  HRESULT put_nodeValue(VARIANT value) override {
    if (value.vt != VT_BSTR) return E_INVALIDARG;
    return core_.SetValue(value.bstrVal);
  }
  HRESULT get_nodeType(DOMNodeType* out) override {
    if (!out) return E_POINTER;
    *out = core_.Type();
    return S_OK;
  }
  HRESULT get_parentNode(IXMLDOMNode** out) override {
    return Near(out, [](pugi::xml_node n) { return n.parent(); });
  }
  HRESULT get_firstChild(IXMLDOMNode** out) override {
    return Near(out, [](pugi::xml_node n) { return n.first_child(); });
  }
  HRESULT get_lastChild(IXMLDOMNode** out) override {
    return Near(out, [](pugi::xml_node n) { return n.last_child(); });
  }
  HRESULT get_previousSibling(IXMLDOMNode** out) override {
    return Near(out, [](pugi::xml_node n) { return n.previous_sibling(); });
  }
  HRESULT get_nextSibling(IXMLDOMNode** out) override {
    return Near(out, [](pugi::xml_node n) { return n.next_sibling(); });
  }
  HRESULT get_childNodes(IXMLDOMNodeList** out) override;
  HRESULT get_attributes(IXMLDOMNamedNodeMap** out) override;
  HRESULT hasChildNodes(VARIANT_BOOL* out) override {
    if (!out) return E_POINTER;
    *out = core_.Children().empty() ? VARIANT_FALSE : VARIANT_TRUE;
    return *out ? S_OK : S_FALSE;
  }
  HRESULT get_ownerDocument(IXMLDOMDocument** out) override;
  HRESULT get_text(BSTR* out) override {
    return Out(out, [&] { return core_.Text(); });
  }
  HRESULT put_text(BSTR text) override { return core_.SetText(text); }
  HRESULT get_xml(BSTR* out) override {
    return Out(out, [&] { return core_.Xml(); });
  }
  HRESULT selectNodes(BSTR query, IXMLDOMNodeList** out) override;
  HRESULT selectSingleNode(BSTR query, IXMLDOMNode** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::vector<pugi::xpath_node> found;
    HRESULT hr = core_.Select(query, &found);
    if (FAILED(hr)) return hr;
    return found.empty() ? S_FALSE : HandOut(Wrap(core_.owner(), core_.tree(), found.front()), out);
  }

  NodeCore& core() { return core_; }

 protected:
  template <class F>
  HRESULT Out(BSTR* out, F f) {
    if (!out) return E_POINTER;
    if (core_.detached()) return E_FAIL;
    *out = f();
    return S_OK;
  }
  template <class F>
  HRESULT Near(IXMLDOMNode** out, F step) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (core_.detached()) return E_FAIL;
    pugi::xml_node n = core_.handle().node();
    if (!n) return S_FALSE;  // attributes have no parent, children or siblings
    return HandOut(core_.Relative(step(n)), out);
  }

  NodeCore core_;
};

// Elements, attributes and every other kind of node (text, comment, instruction, doctype).
class ElementNode : public NodeImpl<IXMLDOMElement> {
 public:
  using NodeImpl::NodeImpl;
  HRESULT get_tagName(BSTR* name) override { return get_nodeName(name); }
  HRESULT getAttribute(BSTR name, VARIANT* value) override;
  HRESULT setAttribute(BSTR name, VARIANT value) override;
  HRESULT removeAttribute(BSTR name) override;
  HRESULT getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) override;
  HRESULT getElementsByTagName(BSTR name, IXMLDOMNodeList** result) override;
};

class AttributeNode : public NodeImpl<IXMLDOMAttribute> {
 public:
  using NodeImpl::NodeImpl;
  HRESULT get_name(BSTR* name) override { return get_nodeName(name); }
  HRESULT get_value(VARIANT* value) override { return get_nodeValue(value); }
  HRESULT put_value(VARIANT value) override { return put_nodeValue(value); }
};

class PlainNode : public NodeImpl<IXMLDOMNode> {
 public:
  using NodeImpl::NodeImpl;
};

// Factories of the other objects (XmlNodeList.cpp, XmlNamedNodeMap.cpp, XmlDocument.cpp).
ComPtr<IXMLDOMNodeList> MakeNodeList(Document* owner, std::shared_ptr<Tree> tree, std::vector<pugi::xpath_node> items);
ComPtr<IXMLDOMNamedNodeMap> MakeAttributeMap(NodeCore* element);
IXMLDOMDocument* DocumentInterface(Document* owner);

template <class I>
HRESULT NodeImpl<I>::get_childNodes(IXMLDOMNodeList** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (core_.detached()) return E_FAIL;
  return MakeNodeList(core_.owner(), core_.tree(), core_.Children()).copy_to(out);
}

template <class I>
HRESULT NodeImpl<I>::get_attributes(IXMLDOMNamedNodeMap** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (core_.detached()) return E_FAIL;
  if (core_.Type() != NODE_ELEMENT) return S_FALSE;
  return MakeAttributeMap(&core_).copy_to(out);
}

template <class I>
HRESULT NodeImpl<I>::get_ownerDocument(IXMLDOMDocument** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (core_.Type() == NODE_DOCUMENT) return S_FALSE;
  *out = DocumentInterface(core_.owner());
  (*out)->AddRef();
  return S_OK;
}

template <class I>
HRESULT NodeImpl<I>::selectNodes(BSTR query, IXMLDOMNodeList** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  std::vector<pugi::xpath_node> found;
  HRESULT hr = core_.Select(query, &found);
  if (FAILED(hr)) return hr;
  return MakeNodeList(core_.owner(), core_.tree(), std::move(found)).copy_to(out);
}

// Elements named name below top, in document order ("*": all).
std::vector<pugi::xpath_node> ElementsByTagName(pugi::xml_node top, const std::wstring& name);

}  // namespace vl::xml
