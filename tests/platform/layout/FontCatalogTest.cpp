// Which installed font a CSS family list gets: the families browsers on this system would draw.
#include "FontCatalog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vl::layout::FontCatalog;

// Returns the family name stored in the font file that was picked, not the name asked for, so
// substitutions show up. Any missing step gives an empty string, which then fails as a plain
// mismatch.
std::string FamilyOf(FontCatalog& fonts, const char* families) {
  auto* font = fonts.Create(families, 16, 400, false, 0);
  // The name itself is checked too: FreeType may leave family_name null, and building a
  // std::string from null is undefined.
  return font && font->Face() && font->Face()->face() && font->Face()->face()->family_name
             ? font->Face()->face()->family_name
             : "";
}

TEST(FontCatalog, NamedFamiliesGetTheirMetricCompatibleTwinsAndGenericsTheBrowsersFonts) {
  FontCatalog fonts;
  // Each family is first asked for by its own name. Any other answer means it isn't installed, and
  // the expectations below would then fail because of the machine.
  for (const char* twin : {"Liberation Sans", "Liberation Serif", "Liberation Mono", "DejaVu Sans Mono"})
    if (FamilyOf(fonts, twin) != twin)
      GTEST_SKIP() << twin << " is not installed (fonts-liberation2, fonts-dejavu-core)";
  struct Case {
    const char* families;
    const char* want;
  };
  // "NoSuchFont, ARIAL" passes over the unknown name and matches the next one regardless of case;
  // a list that is empty or has only unknown names ends at Liberation Serif.
  for (const Case& c :
       {Case{"Arial", "Liberation Sans"}, Case{"Helvetica", "Liberation Sans"},
        Case{"'Times New Roman'", "Liberation Serif"}, Case{"\"Courier New\", monospace", "Liberation Mono"},
        Case{"Georgia, serif", "Liberation Serif"}, Case{"Verdana, sans-serif", "Liberation Sans"},
        Case{"serif", "Liberation Serif"}, Case{"sans-serif", "Liberation Sans"}, Case{"monospace", "DejaVu Sans Mono"},
        Case{"NoSuchFont", "Liberation Serif"}, Case{"NoSuchFont, ARIAL", "Liberation Sans"},
        Case{"", "Liberation Serif"}, Case{"DejaVu Sans", "DejaVu Sans"},
        // litehtml drops the spaces of an unquoted name in the font shorthand
        Case{"DejaVuSans", "DejaVu Sans"}, Case{"TimesNewRoman", "Liberation Serif"}}) {
    EXPECT_EQ(FamilyOf(fonts, c.families), c.want) << c.families;
  }
}

}  // namespace
