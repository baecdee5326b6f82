// Whether the calling thread has initialised COM (activation refuses threads that have not).
#pragma once

namespace vl {
bool ComInitializedOnThisThread();
}
