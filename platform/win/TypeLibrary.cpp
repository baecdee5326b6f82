/*
 * Loads a type library from a module's TYPELIB resource and serves its parsed description through
 * ITypeLib and ITypeInfo. LoadTypeLibEx splits the path into module and resource id, finds and
 * parses the resource, wraps the result in a TypeLibrary and registers it on request. The TypeInfo
 * objects handed out hold no data of their own: they read the library's shared description by
 * index and keep the library alive for that.
 */
#include "TypeLibrary.h"

#include <string>

#include "ModuleResources.h"
#include "vl/winfiles.h"

namespace vl::win {
namespace {

void SetDocumentation(const std::wstring& nameText, const std::wstring& docText, BSTR* name, BSTR* docString,
                      DWORD* helpContext, BSTR* helpFile) {
  // Callers may pass null for whatever they don't want, so each output is tested by itself.
  if (name) *name = nameText;
  if (docString) *docString = docText;
  if (helpContext) *helpContext = 0;
  if (helpFile) helpFile->clear();
}

// One type of a library; keeps its library alive for GetContainingTypeLib.
class TypeInfo : public vl::ComObject<ITypeInfo> {
 public:
  // The index is not checked here or in Type(); GetTypeInfo checks it before creating the object.
  TypeInfo(ComPtr<TypeLibrary> library, UINT index) : library_(std::move(library)), index_(index) {}

  HRESULT GetTypeAttr(TYPEATTR** out) override {
    if (!out) return E_INVALIDARG;
    const TypeLibraryDescription& d = library_->Description();
    *out = new TYPEATTR{Type().guid, 0, Type().kind, 0, 0, 0, Type().flags, d.major, d.minor};
    return S_OK;
  }
  // Pairs with the new in GetTypeAttr; the caller must give the structure back to be freed.
  void ReleaseTypeAttr(TYPEATTR* attr) override { delete attr; }
  HRESULT GetDocumentation(MEMBERID member, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) override {
    if (member != MEMBERID_NIL) return TYPE_E_ELEMENTNOTFOUND;  // the types declare no members
    SetDocumentation(Type().name, L"", name, docString, helpContext, helpFile);
    return S_OK;
  }
  HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) override {
    if (!lib) return E_INVALIDARG;
    if (index) *index = index_;
    return ComPtr<ITypeLib>(library_.get()).copy_to(lib);
  }

 private:
  const TypeDescription& Type() const { return library_->Description().types[index_]; }

  ComPtr<TypeLibrary> library_;
  UINT index_;
};

// "C:\dir\lib.dll\3" names TYPELIB resource 3 of lib.dll; anything else resource 1 of the file itself.
std::string ModuleFileOf(const std::wstring& path, WORD* resource) {
  *resource = 1;
  std::string file = vl::ToPosixPath(path);
  std::size_t slash = file.rfind('/');
  // A path that exists as it stands is taken whole, even if its last part is a number.
  if (slash == std::string::npos || slash + 1 == file.size() ||
      GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
    return file;
  std::string digits = file.substr(slash + 1);
  // Five digits at most keep std::stoul in range; a value such as 70000 passes here and is turned
  // away by the 0xFFFF check below, leaving the whole path with resource 1.
  if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return file;
  unsigned long id = std::stoul(digits);
  if (id == 0 || id > 0xFFFF) return file;
  *resource = static_cast<WORD>(id);
  return file.substr(0, slash);
}

}  // namespace

UINT TypeLibrary::GetTypeInfoCount() { return static_cast<UINT>(description_->types.size()); }

HRESULT TypeLibrary::GetTypeInfo(UINT index, ITypeInfo** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (index >= description_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
  *out = new TypeInfo(ComPtr<TypeLibrary>(this), index);
  (*out)->AddRef();
  return S_OK;
}

HRESULT TypeLibrary::GetTypeInfoType(UINT index, TYPEKIND* kind) {
  if (!kind) return E_INVALIDARG;
  if (index >= description_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
  *kind = description_->types[index].kind;
  return S_OK;
}

HRESULT TypeLibrary::GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  // The parser refuses duplicate ids, so the first match is the only one.
  for (UINT i = 0; i < description_->types.size(); ++i)
    if (description_->types[i].guid == guid) return GetTypeInfo(i, out);
  return TYPE_E_ELEMENTNOTFOUND;
}

// The locale is 0 and the platform SYS_WIN32, so Register files the path of such a library under
// "0\win32".
HRESULT TypeLibrary::GetLibAttr(TLIBATTR** out) {
  if (!out) return E_INVALIDARG;
  *out = new TLIBATTR{description_->libid, 0, SYS_WIN32, description_->major, description_->minor, 0};
  return S_OK;
}

void TypeLibrary::ReleaseTLibAttr(TLIBATTR* attr) { delete attr; }

HRESULT TypeLibrary::GetDocumentation(INT index, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) {
  // Index -1 means the library itself; other negative values must be refused before the cast to
  // UINT, which would make them large.
  if (index == -1) {
    SetDocumentation(description_->name, description_->help, name, docString, helpContext, helpFile);
    return S_OK;
  }
  if (index < 0 || static_cast<UINT>(index) >= description_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
  SetDocumentation(description_->types[index].name, L"", name, docString, helpContext, helpFile);
  return S_OK;
}

}  // namespace vl::win

using vl::win::TypeLibrary;

HRESULT LoadTypeLibEx(LPCWSTR path, REGKIND kind, ITypeLib** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!path || !*path) return E_INVALIDARG;
  WORD id = 1;
  // ModuleFileOf also fills in id, so it has to run before the lookup below uses it.
  auto table = vl::win::ResourcesOfFile(vl::win::ModuleFileOf(path, &id));
  const vl::win::Resource* resource =
      table ? table->Find(vl::win::ResourceName{0, L"TYPELIB"}, vl::win::ResourceName{id, L""}) : nullptr;
  if (!resource) return TYPE_E_CANTLOADLIBRARY;
  auto description = std::make_shared<vl::win::TypeLibraryDescription>();
  if (!vl::win::ParseTypeLibraryDescription(resource->bytes, description.get())) return TYPE_E_UNSUPFORMAT;
  ComPtr<ITypeLib> lib(new TypeLibrary(std::move(description)));
  // The path is registered as given, with a "\3" suffix if it had one, so that loading it again
  // finds the same resource. If registration fails, lib releases the library and *out stays null.
  if (kind == REGKIND_REGISTER)
    if (HRESULT hr = RegisterTypeLib(lib.get(), path, nullptr); FAILED(hr)) return hr;
  *out = lib.detach();
  return S_OK;
}

HRESULT LoadTypeLib(LPCWSTR path, ITypeLib** out) { return LoadTypeLibEx(path, REGKIND_NONE, out); }
