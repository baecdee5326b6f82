/*
 * Presents pugixml nodes as COM objects. NodeCore does the reading, editing and XPath selection
 * for a wrapper, while Wrap finds or creates the wrapper for a handle. Each tree lists its live
 * wrappers by the address of the pugixml object, so a node has one wrapper at a time. That list
 * holds plain pointers: a wrapper leaves it on destruction or through Detach, and whoever removes
 * nodes from a tree must detach their wrappers first. Wrappers share ownership of their tree and
 * hold a reference on the owning document.
 */
#include "XmlNode.h"

#include <sstream>

#include "XmlDocument.h"
#include "vl/text.h"

namespace vl::xml {
namespace {

// The pugixml object's address serves as identity. The attribute is tested first because an
// xpath_node for an attribute returns a null node().
const void* KeyOf(const pugi::xpath_node& h) {
  return h.attribute() ? static_cast<const void*>(h.attribute().internal_object())
                       : static_cast<const void*>(h.node().internal_object());
}

// True for the core that belongs to the document itself, which must neither count a reference on
// itself nor appear among the wrappers.
bool IsOwnerDocument(IXMLDOMNode* self, Document* owner) { return self == static_cast<IXMLDOMNode*>(owner); }

std::string Narrow(const std::wstring& w) { return vl::ToUtf8(w); }
std::wstring Wide(const char* s) { return vl::FromUtf8(s ? s : ""); }

// Works character by character on the source text, so the ampersands it writes are not escaped
// again: AT&T becomes AT&amp;T. Quotes need escaping only inside attribute values.
void EscapeInto(std::wstring* out, const std::wstring& text, bool attribute) {
  for (wchar_t c : text) {
    switch (c) {
      case L'&':
        *out += L"&amp;";
        break;
      case L'<':
        *out += L"&lt;";
        break;
      case L'>':
        *out += L"&gt;";
        break;
      case L'"':
        if (attribute) *out += L"&quot;";
        else *out += c;
        break;
      default:
        *out += c;
    }
  }
}

void TrimWhiteSpace(std::wstring* s) {
  // Only the four characters XML treats as white space; a no-break space stays. Text made up of
  // them alone becomes empty.
  auto ws = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; };
  std::size_t b = 0, e = s->size();
  while (b < e && ws((*s)[b])) ++b;
  while (e > b && ws((*s)[e - 1])) --e;
  *s = s->substr(b, e - b);
}

// The doctype's value holds everything after "<!DOCTYPE "; its name is the first word.
std::wstring DoctypeName(const char* value) {
  std::wstring v = Wide(value);
  // A value of note SYSTEM "n.dtd" gives note; when no separator is found, the whole value is the
  // name.
  std::size_t end = v.find_first_of(L" \t\r\n[");
  return v.substr(0, end);
}

}  // namespace

NodeCore::NodeCore(IXMLDOMNode* self, Document* owner, std::shared_ptr<Tree> tree, pugi::xpath_node handle)
    : self_(self), owner_(owner), tree_(std::move(tree)), handle_(handle) {
  if (!IsOwnerDocument(self_, owner_)) {
    DocumentInterface(owner_)->AddRef();  // a node keeps its document alive, not the reverse
    tree_->wrappers[KeyOf(handle_)] = this;
  }
}

NodeCore::~NodeCore() {
  if (IsOwnerDocument(self_, owner_)) return;
  if (handle_) {
    auto it = tree_->wrappers.find(KeyOf(handle_));
    // The entry is erased only if it is this wrapper's own. A detached core has no handle and
    // skips this step.
    if (it != tree_->wrappers.end() && it->second == this) tree_->wrappers.erase(it);
  }
  // The tree is needed for the lookup above, so it is let go only now. Release comes last because
  // it may destroy the document.
  tree_.reset();
  DocumentInterface(owner_)->Release();
}

// Cuts the wrapper off from its node while clients may still hold it. Must run before pugixml
// frees the object: its address is the key, and a new object could later get the same one.
void NodeCore::Detach() {
  if (handle_) tree_->wrappers.erase(KeyOf(handle_));
  handle_ = pugi::xpath_node();
}

// Used by the document when a load replaces its content. Wrappers of the old tree are not touched
// and keep that tree alive.
void NodeCore::Reset(std::shared_ptr<Tree> tree, pugi::xpath_node handle) {
  tree_ = std::move(tree);
  handle_ = handle;
}

DOMNodeType NodeCore::Type() const {
  if (handle_.attribute()) return NODE_ATTRIBUTE;
  switch (handle_.node().type()) {
    case pugi::node_document:
      return NODE_DOCUMENT;
    case pugi::node_element:
      return NODE_ELEMENT;
    case pugi::node_pcdata:
      return NODE_TEXT;
    case pugi::node_cdata:
      return NODE_CDATA_SECTION;
    case pugi::node_comment:
      return NODE_COMMENT;
    case pugi::node_pi:
    // pugixml has a separate type for the XML declaration; here it counts as a processing
    // instruction.
    case pugi::node_declaration:
      return NODE_PROCESSING_INSTRUCTION;
    case pugi::node_doctype:
      return NODE_DOCUMENT_TYPE;
    default:
      return NODE_INVALID;
  }
}

std::wstring NodeCore::Name() const {
  if (handle_.attribute()) return Wide(handle_.attribute().name());
  pugi::xml_node n = handle_.node();
  switch (Type()) {
    case NODE_DOCUMENT:
      return L"#document";
    case NODE_TEXT:
      return L"#text";
    case NODE_CDATA_SECTION:
      return L"#cdata-section";
    case NODE_COMMENT:
      return L"#comment";
    case NODE_DOCUMENT_TYPE:
      return DoctypeName(n.value());
    // Elements and processing instructions, the declaration included, go by their own name.
    default:
      return Wide(n.name());
  }
}

HRESULT NodeCore::Value(VARIANT* out) const {
  VariantInit(out);
  if (handle_.attribute()) {
    *out = VARIANT::FromString(Wide(handle_.attribute().value()));
    return S_OK;
  }
  switch (Type()) {
    case NODE_TEXT:
    case NODE_CDATA_SECTION:
    case NODE_COMMENT:
    case NODE_PROCESSING_INSTRUCTION:
      if (handle_.node().type() == pugi::node_declaration) {
        std::wstring text;  // a declaration keeps its pseudo-attributes as attributes
        // Rebuilds the text from the attributes, separated by single spaces: version="1.0"
        // encoding="UTF-8".
        for (pugi::xml_attribute a : handle_.node().attributes()) {
          if (!text.empty()) text += L' ';
          text += Wide(a.name()) + L"=\"" + Wide(a.value()) + L"\"";
        }
        *out = VARIANT::FromString(text);
      } else {
        *out = VARIANT::FromString(Wide(handle_.node().value()));
      }
      return S_OK;
    default:
      // Elements, documents and doctypes have no value: null with S_FALSE, as opposed to an empty
      // string with S_OK.
      out->vt = VT_NULL;
      return S_FALSE;
  }
}

HRESULT NodeCore::SetValue(const std::wstring& value) {
  if (detached()) return E_FAIL;
  std::string v = Narrow(value);
  // set_value copies the text and fails only when memory runs out, hence the error code.
  if (handle_.attribute()) return handle_.attribute().set_value(v.c_str()) ? S_OK : E_OUTOFMEMORY;
  switch (handle_.node().type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment:
    case pugi::node_pi:
      return handle_.node().set_value(v.c_str()) ? S_OK : E_OUTOFMEMORY;
    default:
      return E_FAIL;  // elements and documents have no value of their own
  }
}

// An attribute, comment or other leaf returns its value unchanged. An element or document joins
// the text and CDATA of its whole subtree in document order, leaving out comments and processing
// instructions.
std::wstring NodeCore::Text() const {
  if (handle_.attribute()) return Wide(handle_.attribute().value());
  pugi::xml_node top = handle_.node();
  switch (top.type()) {
    case pugi::node_element:
    case pugi::node_document:
      break;
    default:
      return Wide(top.value());
  }
  std::string text;
  // Depth-first walk without recursion, so deep trees do not use up the stack. It goes down first,
  // then climbs until a node has a next sibling; stopping at top keeps it from running on into
  // top's own siblings.
  for (pugi::xml_node n = top.first_child(); n;) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) text += n.value();
    if (n.type() == pugi::node_element && n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n != top && !n.next_sibling()) n = n.parent();
    if (n == top) break;
    n = n.next_sibling();
  }
  std::wstring result = vl::FromUtf8(text);
  // Trims only the two ends of the joined text; white space between the pieces stays.
  if (!owner_->preserveWhiteSpace()) TrimWhiteSpace(&result);
  return result;
}

HRESULT NodeCore::SetText(const std::wstring& text) {
  if (detached()) return E_FAIL;
  pugi::xml_node n = handle_.node();
  if (handle_.attribute() || (n.type() != pugi::node_element && n.type() != pugi::node_document)) return SetValue(text);
  if (n.type() == pugi::node_document) return E_FAIL;  // a document needs its one element
  while (pugi::xml_node child = n.first_child()) {
    // remove_child frees the whole subtree, so every wrapper in it has to let go first.
    DetachSubtree(tree_.get(), child);
    n.remove_child(child);
  }
  // Empty text adds no node, leaving the element without children.
  if (!text.empty()) n.append_child(pugi::node_pcdata).set_value(Narrow(text).c_str());
  return S_OK;
}

std::wstring NodeCore::Xml() const {
  if (handle_.attribute()) {
    std::wstring out = Wide(handle_.attribute().name()) + L"=\"";
    EscapeInto(&out, Wide(handle_.attribute().value()), true);
    return out + L"\"";
  }
  pugi::xml_node n = handle_.node();
  // Text is escaped here, with quotes left as they are; the other node types are written by
  // pugixml.
  if (n.type() == pugi::node_pcdata) {
    std::wstring out;
    EscapeInto(&out, Wide(n.value()), false);
    return out;
  }
  std::ostringstream os;
  if (n.type() == pugi::node_document) {
    // Each top-level node goes on a line of its own, the last one included, so a document's text
    // ends in a line break.
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
      c.print(os, "", pugi::format_raw, pugi::encoding_utf8);
      os << "\r\n";
    }
  } else {
    n.print(os, "", pugi::format_raw, pugi::encoding_utf8);
  }
  return vl::FromUtf8(os.str());
}

HRESULT NodeCore::Select(const std::wstring& query, std::vector<pugi::xpath_node>* out) const {
  if (detached()) return E_FAIL;
  out->clear();
  try {
    // The constructor throws on a malformed query, which the handler below turns into E_FAIL. The
    // query is evaluated relative to this node.
    pugi::xpath_query q(Narrow(query).c_str());
    if (q.return_type() != pugi::xpath_type_node_set) return E_FAIL;  // a number or text is not a selection
    pugi::xpath_node_set set = q.evaluate_node_set(handle_);
    // pugixml does not promise an order for the result, so it is sorted into document order.
    set.sort();
    out->assign(set.begin(), set.end());
    return S_OK;
  } catch (const pugi::xpath_exception&) {
    return E_FAIL;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

std::vector<pugi::xpath_node> NodeCore::Children() const {
  std::vector<pugi::xpath_node> out;
  // Attributes have no children, and an element's attributes are not among its child nodes.
  if (handle_.attribute()) return out;
  for (pugi::xml_node c = handle_.node().first_child(); c; c = c.next_sibling()) out.emplace_back(c);
  return out;
}

ComPtr<IXMLDOMNode> NodeCore::Relative(pugi::xml_node n) const {
  if (!n) return nullptr;
  return Wrap(owner_, tree_, pugi::xpath_node(n));
}

// Gives a null pointer for a null handle. Otherwise an existing wrapper is reused, so asking twice
// for a node still held by a client returns the same object; a new wrapper enters itself in the
// list in NodeCore's constructor.
ComPtr<IXMLDOMNode> Wrap(Document* owner, const std::shared_ptr<Tree>& tree, const pugi::xpath_node& handle) {
  if (!handle) return nullptr;
  if (!handle.attribute() && handle.node().type() == pugi::node_document) {
    // The tree's root is the document itself, while that tree is still its content.
    if (owner->core().tree() != tree) return nullptr;
    return ComPtr<IXMLDOMNode>(static_cast<IXMLDOMNode*>(owner));
  }
  auto it = tree->wrappers.find(KeyOf(handle));
  if (it != tree->wrappers.end()) return ComPtr<IXMLDOMNode>(it->second->self());
  if (handle.attribute()) return ComPtr<IXMLDOMNode>(new AttributeNode(owner, tree, handle));
  if (handle.node().type() == pugi::node_element) return ComPtr<IXMLDOMNode>(new ElementNode(owner, tree, handle));
  return ComPtr<IXMLDOMNode>(new PlainNode(owner, tree, handle));
}

// Detaches the wrappers of top, its descendants and all their attributes, but removes nothing from
// the tree; the caller does that afterwards.
void DetachSubtree(Tree* tree, pugi::xml_node top) {
  if (tree->wrappers.empty()) return;
  auto detach = [&](const void* key) {
    auto it = tree->wrappers.find(key);
    // Detach erases the entry just found, so each key gets a fresh lookup and no iterator is kept
    // across calls.
    if (it != tree->wrappers.end()) it->second->Detach();
  };
  for (pugi::xml_node n = top; n;) {
    detach(n.internal_object());
    for (pugi::xml_attribute a : n.attributes()) detach(a.internal_object());
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n != top && !n.next_sibling()) n = n.parent();
    if (n == top) break;
    n = n.next_sibling();
  }
}

// Turns "no such node" into S_FALSE with a null result. The caller must already have checked out.
HRESULT HandOut(const ComPtr<IXMLDOMNode>& node, IXMLDOMNode** out) {
  *out = nullptr;
  if (!node) return S_FALSE;
  return node.copy_to(out);
}

// Collects descendants in document order, without top itself. "*" matches every element; otherwise
// the name must match exactly, case and prefix included.
std::vector<pugi::xpath_node> ElementsByTagName(pugi::xml_node top, const std::wstring& name) {
  std::vector<pugi::xpath_node> out;
  std::string wanted = Narrow(name);
  bool all = wanted == "*";
  for (pugi::xml_node n = top.first_child(); n;) {
    if (n.type() == pugi::node_element && (all || wanted == n.name())) out.emplace_back(n);
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n != top && !n.next_sibling()) n = n.parent();
    if (n == top) break;
    n = n.next_sibling();
  }
  return out;
}

// --- elements ---------------------------------------------------------------------------------

HRESULT ElementNode::getAttribute(BSTR name, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  if (core_.detached()) return E_FAIL;
  pugi::xml_attribute a = core_.handle().node().attribute(Narrow(name).c_str());
  if (!a) {
    // A missing attribute gives null with S_FALSE, while one that is present but empty gives an
    // empty string with S_OK.
    value->vt = VT_NULL;
    return S_FALSE;
  }
  *value = VARIANT::FromString(Wide(a.value()));
  return S_OK;
}

HRESULT ElementNode::setAttribute(BSTR name, VARIANT value) {
  if (core_.detached()) return E_FAIL;
  VARIANT text;
  // Other types are converted to text first, so the number 5 is stored as "5".
  if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) return E_INVALIDARG;
  std::string n = Narrow(name);
  if (n.empty()) return E_INVALIDARG;
  pugi::xml_node e = core_.handle().node();
  pugi::xml_attribute a = e.attribute(n.c_str());
  // An existing attribute is changed in place, so it keeps its position and any wrapper on it
  // stays valid and sees the new value.
  if (!a) a = e.append_attribute(n.c_str());
  return a && a.set_value(Narrow(text.bstrVal).c_str()) ? S_OK : E_OUTOFMEMORY;
}

HRESULT ElementNode::removeAttribute(BSTR name) {
  if (core_.detached()) return E_FAIL;
  pugi::xml_node e = core_.handle().node();
  pugi::xml_attribute a = e.attribute(Narrow(name).c_str());
  if (!a) return S_FALSE;
  // Only looks for an existing wrapper and creates none; it is detached before remove_attribute
  // frees the object it points to.
  auto it = core_.tree()->wrappers.find(a.internal_object());
  if (it != core_.tree()->wrappers.end()) it->second->Detach();
  e.remove_attribute(a);
  return S_OK;
}

HRESULT ElementNode::getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) {
  if (!attribute) return E_POINTER;
  *attribute = nullptr;
  if (core_.detached()) return E_FAIL;
  pugi::xml_node e = core_.handle().node();
  pugi::xml_attribute a = e.attribute(Narrow(name).c_str());
  if (!a) return S_FALSE;
  ComPtr<IXMLDOMNode> node = Wrap(core_.owner(), core_.tree(), pugi::xpath_node(a, e));
  // QueryInterface takes the caller's reference; the local pointer then drops its own.
  return node->QueryInterface(IXMLDOMAttribute::kIID, reinterpret_cast<void**>(attribute));
}

HRESULT ElementNode::getElementsByTagName(BSTR name, IXMLDOMNodeList** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (core_.detached()) return E_FAIL;
  // The matches are gathered now, at the time of the call, and exclude this element.
  return MakeNodeList(core_.owner(), core_.tree(), ElementsByTagName(core_.handle().node(), name)).copy_to(result);
}

}  // namespace vl::xml
