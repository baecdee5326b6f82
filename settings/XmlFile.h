// The add-on's thin layer over the XML objects: wrappers that turn a failing call into a thrown
// CComException, and the file and attribute readers every data file reader uses.
#pragma once

#include <string>

#include "vl/msxml.h"

// Thrown by pointer; whoever catches it calls Delete().
class CComException {
 public:
  explicit CComException(HRESULT hr) : m_bAutoDelete(1), m_hr(hr) {}
  virtual bool GetErrorMessage(std::wstring* message) const;
  virtual void Delete();
  HRESULT Error() const { return m_hr; }

  int m_bAutoDelete;
  HRESULT m_hr;

 protected:
  virtual ~CComException() = default;
};

// Throws a new CComException when hr is a failure.
void ThrowIfFailed(HRESULT hr);

// Holds one interface pointer and one reference to it.
template <class I>
class CInterfaceCallingWrapper {
 public:
  CInterfaceCallingWrapper() = default;
  explicit CInterfaceCallingWrapper(ComPtr<I> p) : m_p(std::move(p)) {}
  virtual ~CInterfaceCallingWrapper() = default;

  I* Get() const { return m_p.get(); }
  bool IsNull() const { return !m_p; }

 protected:
  // The wrapped pointer, or a throw (E_POINTER) for an empty wrapper.
  I* Ptr() const {
    if (!m_p) throw new CComException(E_POINTER);
    return m_p.get();
  }
  ComPtr<I> m_p;
};

class CXMLDOMNodeList;
class CXMLDOMNamedNodeMap;

class CXMLDOMNode : public CInterfaceCallingWrapper<IXMLDOMNode> {
 public:
  using CInterfaceCallingWrapper::CInterfaceCallingWrapper;
  std::wstring NodeName() const;
  DOMNodeType NodeType() const;
  std::wstring Text() const;
  std::wstring Xml() const;
  CXMLDOMNodeList ChildNodes() const;
  CXMLDOMNamedNodeMap Attributes() const;  // empty wrapper for a node without attributes
  CXMLDOMNodeList SelectNodes(const std::wstring& path) const;
  CXMLDOMNode SelectSingleNode(const std::wstring& path) const;  // empty wrapper when nothing matches
};

class CXMLDOMNodeList : public CInterfaceCallingWrapper<IXMLDOMNodeList> {
 public:
  using CInterfaceCallingWrapper::CInterfaceCallingWrapper;
  long Length() const;
  CXMLDOMNode Item(long index) const;
};

class CXMLDOMNamedNodeMap : public CInterfaceCallingWrapper<IXMLDOMNamedNodeMap> {
 public:
  using CInterfaceCallingWrapper::CInterfaceCallingWrapper;
  long Length() const;
  CXMLDOMNode Item(long index) const;
  CXMLDOMNode GetNamedItem(const std::wstring& name) const;  // empty wrapper when absent
};

class CXMLDOMDocument2 : public CInterfaceCallingWrapper<IXMLDOMDocument2> {
 public:
  using CInterfaceCallingWrapper::CInterfaceCallingWrapper;
  // The first class that can be created: DOMDocument 6.0, 5.0, 4.0, 3.0, 2.6, then the
  // version-independent one. Throws with the last result when none can.
  static CXMLDOMDocument2 Create();

  void PutAsync(bool v);
  void PutValidateOnParse(bool v);
  void PutPreserveWhiteSpace(bool v);
  void PutResolveExternals(bool v);
  void SetProperty(const std::wstring& name, const VARIANT& value);
  bool Load(const std::wstring& path);
  bool LoadXml(const std::wstring& text);
  CXMLDOMNode AsNode() const;
  CXMLDOMNode DocumentElement() const;
  CXMLDOMNodeList ChildNodes() const { return AsNode().ChildNodes(); }
  CXMLDOMNodeList SelectNodes(const std::wstring& path) const { return AsNode().SelectNodes(path); }
  CXMLDOMNode SelectSingleNode(const std::wstring& path) const { return AsNode().SelectSingleNode(path); }
  std::wstring Xml() const { return AsNode().Xml(); }
};

class CXMLHTTPRequest : public CInterfaceCallingWrapper<IXMLHTTPRequest> {
 public:
  using CInterfaceCallingWrapper::CInterfaceCallingWrapper;
  // The first of XMLHTTP 3.0, 2.6 and the version-independent XMLHTTP; throws when none.
  static CXMLHTTPRequest Create();

  void Open(const std::wstring& method, const std::wstring& url, bool async, const std::wstring& user = L"",
            const std::wstring& password = L"");
  void Send(const std::wstring& body = L"");
  long Status() const;
  std::wstring ResponseText() const;
  CXMLDOMDocument2 ResponseXml() const;
};

// Class context used for every creation: in-process server and handler, local and remote server.
inline constexpr DWORD kXmlClassContext = 23;

// Loads a data file the way every reader does (no validation, white space kept, nothing
// external resolved). False for an empty path, a failed load or a thrown CComException.
bool LoadXmlFile(CXMLDOMDocument2& document, const std::wstring& path);

// text becomes the attribute's text, empty when the node has no such attribute. False only when
// the node could not be asked (text then stays empty).
bool ReadAttributeText(const CXMLDOMNode& node, const std::wstring& name, std::wstring* text);

// Reads the attribute as ReadAttributeText does; a non-empty text is converted the way the C
// library's _wtol does; an empty one leaves value untouched.
bool ReadAttributeInteger(const CXMLDOMNode& node, const std::wstring& name, LONG* value);

// The C library's wide decimal conversion: leading white space, optional sign, the digits up to
// the first other character; 0 when there are none; clamped to the 32-bit range.
LONG WideToLong(const std::wstring& text);
