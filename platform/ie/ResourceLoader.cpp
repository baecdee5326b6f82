/*
 * Fetches and caches what pages need over http and https, and reads file URLs from disk. Prefetch
 * runs a list of URLs through libcurl in waves, stores the outcomes in the shared State and takes
 * the next wave from the sheets that have just arrived. Get answers from that cache and runs a
 * Prefetch of one URL on a miss, so there is a single network path. One mutex guards the State; it
 * is held for lookups and stores but not while waiting on the network. Failures are cached too, as
 * a Resource whose ok is false.
 */
#include "ResourceLoader.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "PageLoader.h"
#include "vl/pageencoding.h"
#include "vl/text.h"
#include "vl/url.h"

namespace vl::ie {
namespace {

using Clock = ResourceLoader::Clock;
using std::chrono::milliseconds;

// A request made after its page's deadline (the layout found a URL the page did not name up front)
// still gets this long.
constexpr milliseconds kLateFetch{3000};
// 256 MiB of bodies, four times the largest single resource, so storing one more never requires
// refusing it: older entries make room.
constexpr std::size_t kMaxCachedBytes = std::size_t{256} << 20;
constexpr int kSheetWaves = 3;  // sheets, the sheets they import, and theirs
// What was fetched, and which hosts could not be reached, is known this long: a session of one
// process sees each URL once, and a server that comes back later is asked again.
constexpr std::chrono::minutes kRemembered{5};

bool IsRemote(const std::wstring& url) {
  const std::string scheme = UrlScheme(ToUtf8(url));
  return scheme == "http" || scheme == "https";
}

// scheme://host:port, the unit whose failures are remembered.
std::string HostKey(const std::string& url) {
  CURLU* u = curl_url();
  std::string key;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char *scheme = nullptr, *host = nullptr, *port = nullptr;
    curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(u, CURLUPART_HOST, &host, 0);
    curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
    if (scheme && host) key = std::string(scheme) + "://" + host + ":" + (port ? port : "");
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(u);
  return key;
}

// "Text/CSS; charset=UTF-8" gives "text/css": cut at the semicolon, stripped of spaces, lowered.
// Prefetch compares the result with "text/css" exactly, so sheets would be missed without this.
// With no header, charset is left as it was.
std::string MimeOf(const char* type, std::string* charset) {
  if (!type) return {};
  std::string t(type);
  *charset = CharsetOfContentType(t);
  t = t.substr(0, t.find(';'));
  t.erase(std::remove_if(t.begin(), t.end(), [](unsigned char c) { return std::isspace(c); }), t.end());
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
  return t;
}

struct Transfer {
  std::string url;
  Resource result;
  bool tooBig = false;
  bool answered = false;  // some of the response arrived
};

// Returning a count other than n makes libcurl abort the transfer with a write error. The size is
// tested before the append, so a body never grows past kMaxResourceBytes, even when the server
// announced no length.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t->answered = true;
  if (t->result.bytes.size() + n > ResourceLoader::kMaxResourceBytes) {
    t->tooBig = true;
    return 0;
  }
  t->result.bytes.append(data, n);
  return n;
}

// Takes nothing from the headers but notes that the host spoke. A transfer that times out after
// this is a slow answer, not an unreachable host.
std::size_t Header(char*, std::size_t size, std::size_t count, void* user) {
  static_cast<Transfer*>(user)->answered = true;
  return size * count;
}

// Anything but a regular file within the size limit gives ok false. The type and charset stay
// empty, since a file has no headers to take them from.
Resource ReadFile(const std::wstring& url) {
  Resource r;
  const std::string path = FilePathFromUrl(url);
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::size_t>(st.st_size) > ResourceLoader::kMaxResourceBytes)
    return r;
  std::ifstream in(path, std::ios::binary);
  if (!in) return r;
  r.bytes.resize(static_cast<std::size_t>(st.st_size));
  in.read(r.bytes.data(), static_cast<std::streamsize>(r.bytes.size()));
  // Cut to what was really read, in case the file became shorter after stat.
  r.bytes.resize(static_cast<std::size_t>(in.gcount()));
  r.ok = true;
  return r;
}

}  // namespace

// The methods here do not lock: the caller must hold mutex. A pointer from Known is good only
// while the lock is held and nothing is stored or removed, so copy the Resource before letting go.
struct ResourceLoader::State {
  std::mutex mutex;
  struct Entry {
    Resource resource;
    Clock::time_point at;
  };
  std::map<std::string, Entry> done;  // by URL, failures too
  std::deque<std::string> order;      // oldest first, for keeping the cache bounded
  std::size_t bytes = 0;
  std::map<std::string, Clock::time_point> deadHosts;
  milliseconds pageTime{10000};
  milliseconds connectTimeout{5000};

  // An expired entry is removed on the way and reported as unknown, which is what makes the next
  // request fetch it again. A non-null result may still be a remembered failure, so check ok.
  const Resource* Known(const std::string& url) {
    auto it = done.find(url);
    if (it == done.end()) return nullptr;
    if (Clock::now() - it->second.at < kRemembered) return &it->second.resource;
    bytes -= it->second.resource.bytes.size();
    done.erase(it);
    return nullptr;
  }
  bool Dead(const std::string& url) {
    auto it = deadHosts.find(HostKey(url));
    if (it == deadHosts.end()) return false;
    if (Clock::now() - it->second < kRemembered) return true;
    deadHosts.erase(it);
    return false;
  }
  void MarkDead(const std::string& url) { deadHosts[HostKey(url)] = Clock::now(); }
  // The first outcome stands: a URL that is still known is left alone, so two threads that fetched
  // the same URL do not count its bytes twice.
  void Remember(const std::string& url, Resource r) {
    if (Known(url)) return;
    bytes += r.bytes.size();
    order.push_back(url);
    done[url] = Entry{std::move(r), Clock::now()};
    while (bytes > kMaxCachedBytes && !order.empty()) {
      auto it = done.find(order.front());
      // Known removes expired entries from done but not from order, so a URL at the front may have
      // no entry any more.
      if (it != done.end()) {
        bytes -= it->second.resource.bytes.size();
        done.erase(it);
      }
      order.pop_front();
    }
  }
};

ResourceLoader& ResourceLoader::Instance() {
  static ResourceLoader loader;
  return loader;
}

// Built on first use and shared by the process. Being a static and not a member, it can be changed
// from const methods such as PageDeadline, which must lock.
ResourceLoader::State& ResourceLoader::state() const {
  static State s;
  return s;
}

Clock::time_point ResourceLoader::PageDeadline() const {
  std::lock_guard lock(state().mutex);
  return Clock::now() + state().pageTime;
}

void ResourceLoader::SetPageTime(milliseconds time) {
  std::lock_guard lock(state().mutex);
  state().pageTime = time;
}

void ResourceLoader::SetConnectTimeout(milliseconds time) {
  std::lock_guard lock(state().mutex);
  state().connectTimeout = time;
}

// Only what was learned is dropped; the page time and connect time-out keep their settings.
void ResourceLoader::Reset() {
  std::lock_guard lock(state().mutex);
  state().done.clear();
  state().order.clear();
  state().bytes = 0;
  state().deadHosts.clear();
}

void ResourceLoader::Prefetch(const std::vector<std::wstring>& urls, Clock::time_point deadline) {
  State& s = state();
  std::vector<std::string> wave;
  // Lives across all the waves, so sheets that import each other are not queued again and again.
  std::set<std::string> seen;
  for (const auto& u : urls) {
    if (!IsRemote(u) || Offline()) continue;
    std::string url = ToUtf8(u);
    if (seen.insert(url).second) wave.push_back(std::move(url));
  }
  // Round 0 takes the page's own URLs, round 1 what its sheets name, round 2 what those sheets
  // name. What the sheets of round 2 name is collected but not fetched.
  for (int round = 0; round < kSheetWaves && !wave.empty() && Clock::now() < deadline; ++round) {
    // libcurl holds raw pointers to these for its callbacks, so they must outlive the easy
    // handles, which are cleaned up further down in the same round.
    std::vector<std::unique_ptr<Transfer>> transfers;
    milliseconds connectTimeout;
    {
      std::lock_guard lock(s.mutex);
      connectTimeout = s.connectTimeout;
      for (auto& url : wave) {
        if (s.Known(url)) continue;
        if (s.Dead(url)) {
          // Stored as a failure, so that a later Get for this URL is answered at once.
          s.Remember(url, Resource{});
          continue;
        }
        transfers.push_back(std::make_unique<Transfer>());
        transfers.back()->url = url;
      }
    }
    if (transfers.empty()) break;
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, kPerHost);
    curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, kTotal);
    std::map<CURL*, Transfer*> running;
    for (auto& t : transfers) {
      CURL* e = curl_easy_init();
      curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
      curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Collect);
      curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
      curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Header);
      curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
      curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
      curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
      curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout.count()));
      // Keeps libcurl from using signals for its time-outs, which is needed in a process with
      // several threads.
      curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
      // Redirects have their own list; it keeps a web address from leading to another scheme.
      curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
      curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
      curl_easy_setopt(e, CURLOPT_USERAGENT, "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; Trident/4.0)");
      curl_multi_add_handle(multi, e);
      running.emplace(e, t.get());
    }
    int stillRunning = 1;
    while (stillRunning > 0) {
      curl_multi_perform(multi, &stillRunning);
      while (true) {
        int left = 0;
        CURLMsg* msg = curl_multi_info_read(multi, &left);
        if (!msg) break;
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = running[msg->easy_handle];
        long code = 0;
        char* type = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &code);
        curl_easy_getinfo(msg->easy_handle, CURLINFO_CONTENT_TYPE, &type);
        t->result.mimeType = MimeOf(type, &t->result.charset);
        const CURLcode rc = msg->data.result;
        // A 404 counts as a failure even though its transfer succeeded, and its error page is
        // cleared below so that it cannot pass for an image or a sheet.
        t->result.ok = rc == CURLE_OK && code > 0 && code < 400 && !t->tooBig;
        if (!t->result.ok) t->result.bytes.clear();
        // Only failures to reach the host condemn it for later URLs. A time-out after some of the
        // response arrived fails this URL alone.
        const bool unreachable = rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_CONNECT ||
                                 (rc == CURLE_OPERATION_TIMEDOUT && !t->answered);
        std::lock_guard lock(s.mutex);
        if (unreachable) s.MarkDead(t->url);
        s.Remember(t->url, std::move(t->result));
      }
      if (stillRunning <= 0) break;
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      // Waits for network activity, at most 200 ms and never beyond the deadline: with 50 ms left
      // it waits up to 50.
      curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::min<long long>(left, 200)), nullptr);
    }
    // What has not come by the deadline is given up; a host that never answered is not asked again.
    for (auto& [easy, t] : running) {
      // libcurl wants each easy handle taken out of the multi handle before it is cleaned up, and
      // the multi handle cleaned up last.
      curl_multi_remove_handle(multi, easy);
      curl_easy_cleanup(easy);
      std::lock_guard lock(s.mutex);
      if (!s.Known(t->url)) {
        if (!t->answered) s.MarkDead(t->url);
        s.Remember(t->url, Resource{});
      }
    }
    curl_multi_cleanup(multi);
    // The next wave: what the sheets that arrived name themselves.
    std::vector<std::string> next;
    {
      std::lock_guard lock(s.mutex);
      for (auto& t : transfers) {
        // Looked up again because the finished result was moved into the cache, leaving the
        // Transfer without its body.
        const Resource* r = s.Known(t->url);
        if (!r || !r->ok || r->mimeType != "text/css") continue;
        for (const auto& u : SheetResourceUrls(FromUtf8(t->url), r->bytes)) {
          std::string url = ToUtf8(u);
          if (IsRemote(u) && !s.Known(url) && seen.insert(url).second) next.push_back(std::move(url));
        }
      }
    }
    wave = std::move(next);
  }
}

Resource ResourceLoader::Get(const std::wstring& url, Clock::time_point deadline) {
  const std::string scheme = UrlScheme(ToUtf8(url));
  if (scheme == "file") return ReadFile(url);
  if (scheme != "http" && scheme != "https") return {};
  if (Offline()) return {};
  const std::string key = ToUtf8(url);
  {
    std::lock_guard lock(state().mutex);
    if (const Resource* r = state().Known(key)) return *r;
  }
  // The lock is released before this, since Prefetch takes the same mutex, which is not recursive.
  // A deadline that passed a second ago becomes three seconds from now; one eight seconds ahead
  // stays.
  Prefetch({url}, std::max(deadline, Clock::now() + kLateFetch));
  std::lock_guard lock(state().mutex);
  const Resource* r = state().Known(key);
  return r ? *r : Resource{};
}

// Scans the text without parsing CSS, first for url( and then for quoted @import. The result may
// name a URL twice; Prefetch drops the repeats.
std::vector<std::wstring> SheetResourceUrls(const std::wstring& sheetUrl, const std::string& css) {
  std::vector<std::wstring> out;
  auto add = [&](std::string_view ref) {
    while (!ref.empty() &&
           (std::isspace(static_cast<unsigned char>(ref.front())) || ref.front() == '"' || ref.front() == '\''))
      ref.remove_prefix(1);
    while (!ref.empty() &&
           (std::isspace(static_cast<unsigned char>(ref.back())) || ref.back() == '"' || ref.back() == '\''))
      ref.remove_suffix(1);
    // Embedded data and references within the document need no fetch.
    if (ref.empty() || ref.starts_with("data:") || ref.starts_with("#")) return;
    out.push_back(CombineUrl(sheetUrl, FromUtf8(ref)));
  };
  // A lowered copy of the same length: keywords are found in it in any letter case, and the same
  // offsets then cut the address from css with its case intact.
  std::string lower(css.size(), ' ');
  std::transform(css.begin(), css.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (std::size_t at = lower.find("url("); at != std::string::npos; at = lower.find("url(", at + 4)) {
    const std::size_t close = css.find(')', at + 4);
    // With no closing bracket after this point, no later url( can have one either.
    if (close == std::string::npos) break;
    // In url(a.png) at offset 0 the bracket closes at 9, so five characters from offset 4 are
    // taken: a.png.
    add(std::string_view(css).substr(at + 4, close - at - 4));
  }
  for (std::size_t at = lower.find("@import"); at != std::string::npos; at = lower.find("@import", at + 7)) {
    std::size_t q = at + 7;
    while (q < css.size() && std::isspace(static_cast<unsigned char>(css[q]))) ++q;
    if (q >= css.size() || (css[q] != '"' && css[q] != '\'')) continue;  // url() forms are found above
    // Looks for the same kind of quote that opened the address, so the other kind may appear
    // inside it.
    const std::size_t close = css.find(css[q], q + 1);
    if (close != std::string::npos) add(std::string_view(css).substr(q + 1, close - q - 1));
  }
  return out;
}

}  // namespace vl::ie
