// The parse error of a document's last load, as a snapshot.
#include "XmlParseError.h"

namespace vl::xml {
namespace {

// Holds its own copy of the ParseInfo, so the values it reports stay as they were even if the
// document's record is filled again by a later load.
class ParseError : public vl::ComObject<IXMLDOMParseError> {
 public:
  explicit ParseError(ParseInfo info) : info_(std::move(info)) {}

  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT get_errorCode(LONG* v) override { return Put(v, info_.code); }
  HRESULT get_url(BSTR* v) override { return Put(v, info_.url); }
  HRESULT get_reason(BSTR* v) override { return Put(v, info_.reason); }
  HRESULT get_srcText(BSTR* v) override { return Put(v, info_.srcText); }
  HRESULT get_line(LONG* v) override { return Put(v, info_.line); }
  HRESULT get_linepos(LONG* v) override { return Put(v, info_.linepos); }
  HRESULT get_filepos(LONG* v) override { return Put(v, info_.filepos); }

 private:
  // T is deduced from both arguments, so a getter compiles only when its out pointer and its field
  // have the same type. On a null pointer nothing is written.
  template <class T>
  static HRESULT Put(T* out, const T& value) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }
  ParseInfo info_;
};

}  // namespace

ComPtr<IXMLDOMParseError> MakeParseError(const ParseInfo& info) {
  return ComPtr<IXMLDOMParseError>(new ParseError(info));
}

}  // namespace vl::xml
