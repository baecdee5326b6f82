// The weekly update check: a background thread asks the update service for its feed and, when the
// newest version is newer than this library, offers to open the product's web site.
#pragma once

#include <string>
#include <vector>

#include "settings/ThreadImpl.h"
#include "vl/msxml.h"
#include "vl/registry.h"

// How long a started check waits before asking, so that it never competes with opening the page.
inline constexpr DWORD kUpdateCheckDelayMs = 30000;

// Results of CheckForUpdate.
inline constexpr int kCheckDone = 0;
inline constexpr int kCheckNoServer = -1;
inline constexpr int kCheckFailed = -2;

// One entry of the feed; each field is the text of the child of that name ("link": its href).
struct FeedEntry {
  std::wstring id, link, title, summary, content, published, updated;
};

// Starts a check on its own thread when one is due; returns at once. delayMs is for tests.
void StartUpdateCheck(HKEY root, const std::wstring& productKey, const std::wstring& mutexName,
                      DWORD delayMs = kUpdateCheckDelayMs);
// Due when the check is on and the last successful check is at least seven days old. The first
// time it is asked it notes the current time instead, so the first check comes a week later.
bool IsUpdateCheckDue(HKEY root, const std::wstring& productKey);
// Asks the service now (on the calling thread) and shows the offer when there is a newer version.
int CheckForUpdate(HKEY root, const std::wstring& productKey);

// The entries of a feed document's "/feed/entry" elements, in document order.
std::vector<FeedEntry> ReadFeedEntries(IXMLDOMNode* document);
// "2026-12-18 14:52:15" in UTC, as the check records times.
std::wstring CurrentUtcTimeText();

class CheckThread : public CThreadImpl<CheckThread> {
 public:
  CheckThread(HKEY root, std::wstring productKey, std::wstring mutexName, DWORD delayMs);
  ~CheckThread() override;

  DWORD Run();

  // Checks whose threads have not ended yet in this process.
  static int Running();

 private:
  HKEY root_;
  std::wstring productKey_;
  std::wstring mutexName_;
  DWORD delayMs_;
};
