// "mapi32.dll" is this library: LoadLibrary callers find it by that name.
#include <dlfcn.h>

#include "vl/mapi.h"
#include "vl/winsystem.h"

namespace vl {
namespace {

const bool registered = [] {
  RegisterMailLibrary();
  return true;
}();

}  // namespace

void RegisterMailLibrary() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&MAPISendMail), &info) && info.dli_fname)
    RegisterLibraryAlias(L"mapi32.dll", info.dli_fname);
}

}  // namespace vl
