// The resources of a module file, read from its "vl_resources" section once per file version.
#pragma once

#include <memory>
#include <string>

#include "ResourceScript.h"
#include "vl/wintypes.h"

namespace vl {
// Full path of a loaded module's file (the program for null); empty when unknown.
std::string ModuleFilePath(HMODULE module);
}  // namespace vl

namespace vl::win {
inline constexpr const char* kResourceSection = "vl_resources";
// Null when the file has no (valid) resources.
std::shared_ptr<const ResourceTable> ResourcesOfFile(const std::string& path);
std::shared_ptr<const ResourceTable> ResourcesOfModule(HMODULE module);
const Resource* FindModuleResource(HMODULE module, const ResourceName& type, const ResourceName& name);
}  // namespace vl::win
