// The page styles the product ships, loaded as the library loads them at start-up.
#pragma once

#include "commands/PageStyles.h"
#include "vl/text.h"

inline int LoadShippedPageStyles(PageStyles& styles = PageStyles::Instance()) {
  return styles.LoadPageStyles(vl::FromUtf8(VL_SOURCE_DIR "/data/pagestyles.xml"),
                               vl::FromUtf8(VL_SOURCE_DIR "/data/resources/pagestyles"));
}
