// The browser's own default style sheet, applied before every author sheet.
#pragma once

namespace vl::layout {
const char* UserAgentSheet();
}
