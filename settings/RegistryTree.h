// Copies a registry key with all its values and subkeys below another key.
#pragma once

#include <string>

#include "vl/registry.h"

// Copies source as destinationParent\name (created or opened), replacing values of the same
// name. When source is destinationParent itself, the subkey being created is not copied into
// itself. ERROR_SUCCESS when everything was copied, else the first error.
LSTATUS CopyRegistryTree(HKEY source, HKEY destinationParent, const std::wstring& name);
