/*
 * Declares the factory that turns a ParseInfo into an IXMLDOMParseError object.
 */
#pragma once

#include "XmlTree.h"

namespace vl::xml {
ComPtr<IXMLDOMParseError> MakeParseError(const ParseInfo& info);
}
