// Last error, clocks and sleeping.
#include <chrono>
#include <ctime>
#include <thread>
#include <unistd.h>

#include "vl/winsystem.h"

namespace {
// Per thread, so a failure on one thread does not overwrite the code another is about to read.
thread_local DWORD t_lastError = 0;

void ToSystemTime(std::chrono::system_clock::time_point tp, bool local, SYSTEMTIME* out) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count();
  // The count is split into whole seconds for the calendar and a rest for wMilliseconds: 1500 ms
  // gives second 1 and 500 ms.
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  if (local) localtime_r(&secs, &tm);
  else gmtime_r(&secs, &tm);
  // `tm` counts years from 1900 and months from 0, while SYSTEMTIME holds the full year and months
  // from 1.
  out->wYear = static_cast<WORD>(tm.tm_year + 1900);
  out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  out->wDay = static_cast<WORD>(tm.tm_mday);
  out->wHour = static_cast<WORD>(tm.tm_hour);
  out->wMinute = static_cast<WORD>(tm.tm_min);
  out->wSecond = static_cast<WORD>(tm.tm_sec);
  out->wMilliseconds = static_cast<WORD>(ms % 1000);
}
}  // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

ULONGLONG GetTickCount64() {
  // Uses the steady clock, so changing the system time does not make the count jump or run
  // backwards.
  return static_cast<ULONGLONG>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}
// Wraps after 49.7 days like the real counter.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

void Sleep(DWORD milliseconds) {
  // INFINITE is the largest DWORD and must be caught first, or it would be a wait of about 49.7
  // days. This branch never returns.
  if (milliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  // Zero gives up the rest of the time slice without a timed wait.
  if (milliseconds == 0) std::this_thread::yield();
  else std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void GetSystemTime(SYSTEMTIME* out) {
  if (out) ToSystemTime(std::chrono::system_clock::now(), false, out);
}
void GetLocalTime(SYSTEMTIME* out) {
  if (out) ToSystemTime(std::chrono::system_clock::now(), true, out);
}
void GetSystemTimeAsFileTime(FILETIME* out) {
  if (!out) return;
  // 100-ns intervals since 1601-01-01
  auto ns100 = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                       .count() /
                   100 +
               116444736000000000LL;
  // Splits the 64-bit count into halves. At the start of 1970 it is 0x019db1ded53e8000, so low is
  // 0xd53e8000 and high 0x019db1de.
  out->dwLowDateTime = static_cast<DWORD>(ns100 & 0xffffffff);
  out->dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(ns100) >> 32);
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
