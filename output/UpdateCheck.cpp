/*
 * Asks the product's server about once a week whether a newer version exists and offers to open
 * the server's page if so. StartUpdateCheck reads the stored time and, when a check is due, starts
 * a CheckThread, which waits, calls CheckForUpdate and deletes itself. CheckForUpdate fetches a
 * feed, reads its entries and records the time of the check or of the failure. The times in the
 * registry link one run to the next, and a named mutex keeps two checks from running together.
 */
#include "output/UpdateCheck.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cwchar>

#include "host/Module.h"
#include "settings/Messages.h"
#include "settings/ModuleVersion.h"
#include "settings/Settings.h"
#include "vl/windialogs.h"
#include "vl/winsystem.h"
#include "vl/text.h"

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kDaysBetweenChecks = 7;

// Counts living CheckThread objects; atomic because they are created on one thread and destroyed
// on another.
std::atomic<int> g_running{0};

std::wstring ValuePath(const std::wstring& key, const wchar_t* name) { return key + L"\\" + name; }

std::wstring ReadString(HKEY root, const std::wstring& key, const wchar_t* name, const wchar_t* fallback) {
  return registry_string<std::wstring>(ValuePath(key, name), root, fallback, registry_value::kNoSaveOnExit);
}

void WriteString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  registry_string<std::wstring> stored(ValuePath(key, name), root, L"", registry_value::kAlwaysSave);
  stored = value;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the year's end. For 1970-01-01 the year becomes 1969, era 4 and yoe 369, doy is 306
  // and doe 135080; 4 * 146097 + 135080 - 719468 gives 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::int64_t SecondsOf(const SYSTEMTIME& t) {
  return DaysFromCivil(t.wYear, t.wMonth, t.wDay) * kSecondsPerDay + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
}

// The stored times are UTC, so they are read back as UTC: reading them as local time would move the
// weekly boundary by the machine's offset.
bool ParseTime(const std::wstring& text, std::int64_t* seconds) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // All six numbers are required, in the layout CurrentUtcTimeText writes; a change to one format
  // needs the same change in the other.
  if (std::swscanf(text.c_str(), L"%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31) return false;
  *seconds = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * kSecondsPerDay +
             static_cast<std::int64_t>(h) * 3600 + static_cast<std::int64_t>(mi) * 60 + s;
  return true;
}

std::int64_t NowSeconds() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  return SecondsOf(now);
}

// Query values are escaped: the time holds a space, which no HTTP request line may carry.
std::wstring EscapeQueryValue(const std::wstring& value) {
  static const wchar_t* kHex = L"0123456789ABCDEF";
  std::wstring out;
  for (wchar_t c : value) {
    // The colon stays as it is, so the time "2024-05-06 07:08:09" becomes "2024-05-06%2007:08:09".
    // Other characters go byte by byte through UTF-8: U+00E9 becomes "%C3%A9".
    bool plain = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'-' ||
                 c == L'.' || c == L'_' || c == L'~' || c == L':';
    if (plain) {
      out += c;
      continue;
    }
    std::string utf8;
    vl::AppendUtf8(utf8, static_cast<char32_t>(c));
    for (unsigned char b : utf8) {
      out += L'%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

ComPtr<IXMLHTTPRequest> CreateRequest() {
  // The first class that can be created is used; when none can, the empty pointer makes FetchFeed
  // fail.
  for (const CLSID* clsid : {&CLSID_XMLHTTP30, &CLSID_XMLHTTP26, &CLSID_XMLHTTP}) {
    ComPtr<IXMLHTTPRequest> request;
    if (SUCCEEDED(CoCreateInstance(*clsid, nullptr, CLSCTX_ALL, IXMLHTTPRequest::kIID,
                                   reinterpret_cast<void**>(request.put()))) &&
        request)
      return request;
  }
  return {};
}

// True when the service answered with 200; the feed document then, null when the answer was not one.
bool FetchFeed(const std::wstring& url, ComPtr<IXMLDOMNode>* feed) {
  ComPtr<IXMLHTTPRequest> request = CreateRequest();
  if (!request) return false;
  // The false asks for a synchronous request: send returns only when the answer is there, so the
  // status can be read straight after it.
  if (FAILED(request->open(L"GET", url, VARIANT::FromBool(false), VARIANT(), VARIANT()))) return false;
  if (FAILED(request->send(VARIANT()))) return false;
  LONG status = 0;
  if (FAILED(request->get_status(&status)) || status != 200) return false;
  ComPtr<IDispatch> document;
  if (SUCCEEDED(request->get_responseXML(document.put())) && document) *feed = document.As<IXMLDOMNode>();
  return true;
}

std::wstring ChildText(IXMLDOMNode* entry, const wchar_t* name) {
  ComPtr<IXMLDOMNode> child;
  // A missing child gives an empty text, so an entry lacking some fields is still listed.
  if (FAILED(entry->selectSingleNode(name, child.put())) || !child) return {};
  std::wstring text;
  child->get_text(&text);
  return text;
}

std::wstring LinkHref(IXMLDOMNode* entry) {
  ComPtr<IXMLDOMNode> child;
  if (FAILED(entry->selectSingleNode(L"link", child.put())) || !child) return {};
  auto element = child.As<IXMLDOMElement>();
  if (!element) return {};
  VARIANT href;
  if (FAILED(element->getAttribute(L"href", &href)) || href.vt != VT_BSTR) return {};
  return href.bstrVal;
}

std::wstring ReplaceAll(std::wstring text, const std::wstring& what, const std::wstring& with) {
  // The search goes on behind the inserted text, so a replacement that contains the placeholder
  // cannot loop. The placeholder itself must not be empty.
  for (std::size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

void OfferUpdate(const std::wstring& server, const std::wstring& name, const std::wstring& version,
                 const std::wstring& newVersion) {
  std::wstring text = L"A new version(#NewProductVersion#) of #ProductName# is available!\r\nDo you want to update?";
  text = ReplaceAll(text, L"#ProductVersion#", version);
  text = ReplaceAll(text, L"#ProductName#", name);
  text = ReplaceAll(text, L"#NewProductVersion#", newVersion);
  if (MessageBoxW(nullptr, text.c_str(), kProductTitle, MB_YESNO) != IDYES) return;
  // The opener gets the URL as its one argument; no command line is ever built from it.
  ShellExecuteW(nullptr, L"open", L"iexplore", server.c_str(), nullptr, SW_SHOWNORMAL);
}

}  // namespace

std::wstring CurrentUtcTimeText() {
  SYSTEMTIME t;
  GetSystemTime(&t);
  wchar_t buffer[32];
  std::swprintf(buffer, 32, L"%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  return buffer;
}

bool IsUpdateCheckDue(HKEY root, const std::wstring& productKey) {
  LONG autoUpdate = registry_int<long>(ValuePath(productKey, L"AutoUpdate"), root, settings::AutoUpdate.defaultValue,
                                       registry_value::kNoSaveOnExit);
  if (autoUpdate == 0) return false;
  std::wstring last = ReadString(root, productKey, L"LastCheckTime", L"");
  // With no time stored yet, the week starts now, so the first check comes seven days after the
  // first call.
  if (last.empty()) {
    WriteString(root, productKey, L"LastCheckTime", CurrentUtcTimeText());
    return false;
  }
  std::int64_t then = 0;
  if (!ParseTime(last, &then)) return true;  // a damaged time is replaced by the next check
  // The division drops the started day: 604799 seconds are 6 days and not due, 604800 are 7 and
  // due. A stored time in the future gives no due check either.
  return (NowSeconds() - then) / kSecondsPerDay >= kDaysBetweenChecks;
}

std::vector<FeedEntry> ReadFeedEntries(IXMLDOMNode* document) {
  std::vector<FeedEntry> entries;
  if (!document) return entries;
  ComPtr<IXMLDOMNodeList> nodes;
  if (FAILED(document->selectNodes(L"/feed/entry", nodes.put())) || !nodes) return entries;
  LONG count = 0;
  nodes->get_length(&count);
  // A negative count would turn into a huge size when cast, so it is taken as zero.
  entries.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IXMLDOMNode> node;
    if (FAILED(nodes->get_item(i, node.put())) || !node) continue;
    entries.push_back({ChildText(node.get(), L"id"), LinkHref(node.get()), ChildText(node.get(), L"title"),
                       ChildText(node.get(), L"summary"), ChildText(node.get(), L"content"),
                       ChildText(node.get(), L"published"), ChildText(node.get(), L"updated")});
  }
  return entries;
}

int CheckForUpdate(HKEY root, const std::wstring& productKey) {
  std::wstring server = ReadString(root, productKey, L"Server", settings::Server.defaultValue);
  if (server.empty()) return kCheckNoServer;
  // The slash lets "checkupdate" be appended whether or not the setting ends in one.
  if (server.back() != L'/') server += L'/';

  CModuleVersion module;
  std::wstring name, version, url;
  if (module.OpenOwnModule()) {
    name = module.GetValue(L"ProductName");
    version = module.GetValue(L"ProductVersion");
    url = server + L"checkupdate?product=" + EscapeQueryValue(name) + L"&version=" + EscapeQueryValue(version) +
          L"&time=" + EscapeQueryValue(CurrentUtcTimeText());
  }
  ComPtr<IXMLDOMNode> feed;
  // The address is empty when the module's version data could not be opened, which counts as a
  // failed check. LastCheckTime is left alone here, so the check is still due at the next start.
  if (url.empty() || !FetchFeed(url, &feed)) {
    WriteString(root, productKey, L"LastCheckErrorTime", CurrentUtcTimeText());
    return kCheckFailed;
  }
  std::vector<FeedEntry> entries = ReadFeedEntries(feed.get());
  // Only the first entry is compared, its id serving as the new version. An answer that was not
  // XML gives no entries, and the check still counts as done.
  if (!entries.empty() && std::wcscmp(entries.front().id.c_str(), version.c_str()) > 0)
    OfferUpdate(server, name, version, entries.front().id);
  WriteString(root, productKey, L"LastCheckTime", CurrentUtcTimeText());
  return kCheckDone;
}

// The registry key is kept as a bare handle and used after the delay, so it has to stay open until
// the check ends.
CheckThread::CheckThread(HKEY root, std::wstring productKey, std::wstring mutexName, DWORD delayMs)
    : root_(root), productKey_(std::move(productKey)), mutexName_(std::move(mutexName)), delayMs_(delayMs) {
  // The library stays loaded while a check still runs its code.
  CVelloraModule::Instance().Lock();
  ++g_running;
}

CheckThread::~CheckThread() {
  --g_running;
  CVelloraModule::Instance().Unlock();
}

int CheckThread::Running() { return g_running.load(); }

DWORD CheckThread::Run() {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName_.c_str());
  // Read at once, before another call can replace it: CreateMutexW also returns a handle when the
  // mutex already exists, and only the error code tells the two cases apart.
  DWORD error = GetLastError();
  if (!mutex || error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) {
    if (mutex) CloseHandle(mutex);
    delete this;  // another check is running
    return 0;
  }
  // The XML request is a COM object, so COM has to be set up on this thread. CheckForUpdate has
  // released its pointers by the time CoUninitialize runs.
  CoInitialize(nullptr);
  // The mutex is already held during the wait, so a second check started meanwhile ends at once.
  Sleep(delayMs_);
  CheckForUpdate(root_, productKey_);
  CoUninitialize();
  CloseHandle(mutex);
  delete this;
  return 0;
}

void StartUpdateCheck(HKEY root, const std::wstring& productKey, const std::wstring& mutexName, DWORD delayMs) {
  if (!IsUpdateCheckDue(root, productKey)) return;
  auto* thread = new CheckThread(root, productKey, mutexName, delayMs);
  // Once started, the object deletes itself and must not be touched here; only when Start fails
  // does it still belong to this function.
  if (!thread->Start()) delete thread;
}
