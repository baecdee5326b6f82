// A page's sheets, images, fonts and frames, fetched as a browser fetches them: right after the
// page is parsed, all at once through libcurl's multi interface (at most kPerHost connections to
// one host, kTotal in all), with connection and name-lookup time-outs and a deadline per page load
// after which the page is laid out with what arrived. Each URL is fetched once in a process (what
// came is kept five minutes); a host that could not be reached is remembered as long, so that the
// next page naming it does not wait again.
// The layout's synchronous requests are answered from here.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace vl::ie {

struct Resource {
  bool ok = false;
  std::string bytes;
  std::string mimeType;  // lower case, without parameters
  std::string charset;   // from the Content-Type header
};

class ResourceLoader {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr long kPerHost = 6;
  static constexpr long kTotal = 24;
  static constexpr std::size_t kMaxResourceBytes = std::size_t{64} << 20;

  static ResourceLoader& Instance();

  // When a page being loaded must be done (its deadline) from now.
  Clock::time_point PageDeadline() const;
  // Fetches the http(s) URLs not known yet, concurrently, and the sheets' own @import and url()
  // targets after them; returns when every one is answered or at the deadline.
  void Prefetch(const std::vector<std::wstring>& urls, Clock::time_point deadline);
  // One resource: from what was fetched, else fetched now, within the deadline (a request made after
  // it gets a short time of its own). file: URLs are read from disk; other schemes are not served here.
  Resource Get(const std::wstring& url, Clock::time_point deadline);

  // Settings of the process (tests, and the shell's --offline).
  void SetPageTime(std::chrono::milliseconds time);
  void SetConnectTimeout(std::chrono::milliseconds time);
  // Forgets every fetched resource and unreachable host.
  void Reset();

 private:
  ResourceLoader() = default;
  struct State;
  State& state() const;
};

// The @import targets and url() values of a sheet, resolved against its URL.
std::vector<std::wstring> SheetResourceUrls(const std::wstring& sheetUrl, const std::string& css);

}  // namespace vl::ie
