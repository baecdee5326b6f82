/*
 * Checks that GUIDs parse from and print to their registry form, and that CoCreateGuid gives
 * differing values.
 */
#include <gtest/gtest.h>

#include "vl/com.h"

TEST(Guid, RegistryFormRoundTripsAndIsUpperCase) {
  GUID g;
  ASSERT_TRUE(vl::GuidFromString(L"{00020400-0000-0000-c000-000000000046}", &g));
  EXPECT_EQ(g, IID_IDispatch);
  EXPECT_EQ(vl::GuidToString(g), L"{00020400-0000-0000-C000-000000000046}");
}

TEST(Guid, MalformedTextIsRefused) {
  GUID g;
  // Empty, braces alone, one digit short, a plus for a dash, and a G among the hex digits; each
  // refusal must also leave GUID_NULL.
  for (const wchar_t* bad : {L"", L"{}", L"{00020400-0000-0000-C000-00000000004}",
                             L"{00020400+0000-0000-C000-000000000046}", L"{0002040G-0000-0000-C000-000000000046}"}) {
    EXPECT_FALSE(vl::GuidFromString(bad, &g)) << bad;
    EXPECT_EQ(g, GUID_NULL);
  }
}

TEST(Guid, CreatedGuidsDiffer) {
  GUID a, b;
  ASSERT_EQ(CoCreateGuid(&a), S_OK);
  ASSERT_EQ(CoCreateGuid(&b), S_OK);
  EXPECT_FALSE(a == b);
}
