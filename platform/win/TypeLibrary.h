// A loaded type library: the entries of one module's description as ITypeLib and ITypeInfo.
#pragma once

#include <memory>

#include "TypeLibraryDescription.h"

namespace vl::win {

// Holds one parsed description, const and shared, so its answers don't change during its life. The
// description must not be null, since the methods use it without a check.
class TypeLibrary : public vl::ComObject<ITypeLib> {
 public:
  explicit TypeLibrary(std::shared_ptr<const TypeLibraryDescription> description)
      : description_(std::move(description)) {}

  UINT GetTypeInfoCount() override;
  HRESULT GetTypeInfo(UINT index, ITypeInfo** out) override;
  HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) override;
  HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** out) override;
  HRESULT GetLibAttr(TLIBATTR** out) override;
  void ReleaseTLibAttr(TLIBATTR* attr) override;
  HRESULT GetDocumentation(INT index, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) override;

  // The reference is good while the description lives; TypeInfo holds a ComPtr to the library for
  // this reason.
  const TypeLibraryDescription& Description() const { return *description_; }

 private:
  std::shared_ptr<const TypeLibraryDescription> description_;
};

}  // namespace vl::win
