// Thread locales: each thread starts with the user default locale and keeps what it sets.
#include <gtest/gtest.h>

#include <thread>
#include <tuple>

#include "vl/win.h"

namespace {

// Runs f on a thread of its own and hands back its result.
template <class F>
auto OnNewThread(F f) {
  decltype(f()) result{};
  std::thread([&] { result = f(); }).join();
  return result;
}

TEST(ThreadLocale, StartsAsTheUserDefaultAndKeepsWhatIsSet) {
  EXPECT_EQ(GetUserDefaultLCID(), 0x0409u);
  EXPECT_EQ(OnNewThread([] { return GetThreadLocale(); }), GetUserDefaultLCID());
  struct Case {
    LCID locale;
    BOOL accepted;
  } cases[] = {
      {LOCALE_SYSTEM_DEFAULT, TRUE},  // kept as the constant, not resolved
      {LOCALE_USER_DEFAULT, TRUE},
      {0x041F, TRUE},
      {0x00010407, TRUE},  // with a sort id
      {0, FALSE},
      {0x00100409, FALSE},
      {0xFFFFFFFF, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    auto [result, after, error] = OnNewThread([&] {
      SetLastError(0);
      BOOL r = SetThreadLocale(c.locale);
      return std::tuple<BOOL, LCID, DWORD>(r, GetThreadLocale(), GetLastError());
    });
    EXPECT_EQ(result, c.accepted);
    EXPECT_EQ(after, c.accepted ? c.locale : GetUserDefaultLCID());
    EXPECT_EQ(error, c.accepted ? 0u : static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

TEST(ThreadLocale, EachThreadHasItsOwn) {
  std::thread([] {
    ASSERT_TRUE(SetThreadLocale(0x041F));
    EXPECT_EQ(OnNewThread([] { return GetThreadLocale(); }), GetUserDefaultLCID());
    std::thread([] { SetThreadLocale(LOCALE_SYSTEM_DEFAULT); }).join();
    EXPECT_EQ(GetThreadLocale(), 0x041Fu);
  }).join();
}

}  // namespace
