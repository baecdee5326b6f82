// Every test of this program runs with COM initialised and a state folder of its own.
#include "Pages.h"

namespace {
[[maybe_unused]] testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new pages::Environment);
}  // namespace
