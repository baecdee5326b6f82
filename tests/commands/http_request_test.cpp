// HttpRequest against servers on 127.0.0.1: result codes, whole bodies however they are framed,
// fresh state for every attempt, and decoding by the declared charset.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/HttpRequest.h"
#include "LocalHttpServer.h"
#include "vl/text.h"

using vl::test::HttpReply;
using vl::test::HttpRequestSeen;
using vl::test::LocalHttpServer;
using namespace std::chrono_literals;

namespace {

// The platform keeps its state (the ANSI code page among it) in a folder of the test's own, and
// requests to 127.0.0.1 must not be sent to a proxy the machine happens to name.
const bool kEnvironment = [] {
  // This runs while the program's globals are initialised, before a test makes its first request.
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"}) unsetenv(name);
  std::string dir = std::string(VL_BINARY_DIR) + "/test-state/http_request";
  std::filesystem::create_directories(dir);
  // The final 1 replaces values already set in the environment, so a developer's own state folder
  // is not used.
  setenv("VELLORA_HOME", dir.c_str(), 1);
  setenv("VELLORA_MACHINE", (dir + "/machine").c_str(), 1);
  return true;
}();

// Gives one char for each wide character and a question mark for anything beyond ASCII, so the
// length is kept and an ASCII body can be compared with what was served.
std::string Narrow(const std::wstring& w) {
  std::string s;
  s.reserve(w.size());
  for (wchar_t c : w) s += c < 0x80 ? static_cast<char>(c) : '?';
  return s;
}

HttpReply Silent() {
  HttpReply r;
  r.neverAnswer = true;
  return r;
}

// The scheme is matched exactly: capitals, a leading space or a single slash give -1, the same
// code as for ftp or an empty URL.
TEST(HttpRequestGet, RefusesAnythingButHttpAndHttpsWithoutTouchingTheNetwork) {
  for (const wchar_t* url : {L"HTTP://127.0.0.1/", L"Http://127.0.0.1/", L"HTTPS://127.0.0.1/", L"ftp://127.0.0.1/",
                             L"", L"http:/127.0.0.1/", L" http://127.0.0.1/", L"https:/127.0.0.1/"}) {
    HttpRequest request;
    EXPECT_EQ(request.Get(url, 20), -1) << Narrow(url);
    EXPECT_EQ(request.GetResponseText(), L"");
  }
  // With https switched off, an https URL falls under the same refusal and gives -1.
  HttpRequest plainOnly;
  plainOnly.AllowHttps(false);
  EXPECT_EQ(plainOnly.Get(L"https://127.0.0.1/", 20), -1);
}

// A listener that keeps the first bytes each client sends, answering nothing: what an https
// request opens its connection with.
class RawListener {
 public:
  RawListener() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero from the initialiser, so the system picks a free one at bind, and
    // getsockname below reads back which it was.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t size = sizeof addr;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &size);
    port_ = ntohs(addr.sin_port);
    ::listen(listen_, 4);
    // The thread starts last, when the socket is listening and the port is known. It serves one
    // client and then ends.
    thread_ = std::thread([this] {
      // Both waits are limited to ten seconds, so the thread ends even if no client connects or
      // the client sends nothing.
      pollfd wait{listen_, POLLIN, 0};
      if (::poll(&wait, 1, 10000) <= 0) return;
      int client = ::accept(listen_, nullptr, nullptr);
      if (client < 0) return;
      unsigned char bytes[5];
      pollfd data{client, POLLIN, 0};
      if (::poll(&data, 1, 10000) > 0) {
        // A read may return fewer than five bytes, and on an error n is -1, so the loop below adds
        // nothing.
        ssize_t n = ::recv(client, bytes, sizeof bytes, 0);
        std::lock_guard lock(mutex_);
        for (ssize_t i = 0; i < n; ++i) first_.push_back(bytes[i]);
      }
      ::close(client);
    });
  }
  ~RawListener() {
    ::shutdown(listen_, SHUT_RDWR);
    thread_.join();
    ::close(listen_);
  }
  // Needs no lock, because the port is written before the thread starts and does not change
  // afterwards.
  std::uint16_t port() const { return port_; }
  // Returns a copy taken under the lock. It is empty until the thread has read something.
  std::vector<unsigned char> First() {
    std::lock_guard lock(mutex_);
    return first_;
  }

 private:
  int listen_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<unsigned char> first_;
};

// An https link is fetched over TLS on the port it names: the connection opens with a TLS
// handshake record (content type 22, version 3.x), not with a GET line.
TEST(HttpRequestGet, HttpsUrlsAreFetchedOverTls) {
  RawListener listener;
  HttpRequest request;
  // The listener stores the bytes before it closes the client, so when that close ends the
  // handshake, First already has them. The result must be negative but not -1, which would mean
  // that the URL was refused before connecting.
  const int code = request.Get(L"https://127.0.0.1:" + std::to_wstring(listener.port()) + L"/page.html", 5);
  EXPECT_LT(code, 0) << "the listener speaks no TLS";
  EXPECT_NE(code, -1) << "the URL is taken";
  const auto first = listener.First();
  ASSERT_GE(first.size(), 2u) << "a connection was made";
  EXPECT_EQ(first[0], 0x16);
  EXPECT_EQ(first[1], 0x03);
}

// However steadily a server sends, a fetch ends when its time-out has passed as a whole: a body
// of an hour at one byte a second is never silent long, yet gives up after the time-out.
TEST(HttpRequestGet, ABodyTricklingOneByteASecondEndsByTheTimeOut) {
  // One byte per chunk and one chunk per second make 3600 bytes last an hour. A limit that started
  // again with each read would not fire here, so -7 after two seconds shows that the whole fetch
  // is timed.
  LocalHttpServer trickle([](const HttpRequestSeen&) {
    HttpReply r = HttpReply::Html(std::string(3600, 'x'));
    r.chunked = true;
    r.chunkSize = 1;
    r.pace = 1s;
    return r;
  });
  HttpRequest request;
  EXPECT_EQ(request.Get(vl::FromUtf8(trickle.Url("/")), 2), -7);
  // The server may notice the closed connection only a little later, so this polls for up to 15
  // seconds (1500 times 10 ms) instead of checking once.
  for (int i = 0; i < 1500 && trickle.OpenConnections(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(trickle.OpenConnections(), 0) << "the connection is closed";
}

// Serves bodies that differ in size, framing and timing, and expects each to arrive complete, with
// code 0 and from a single request.
TEST(HttpRequestGet, ReadsWholeBodiesWhateverTheirSizeAndFraming) {
  const std::string page = "<html><body>" + LocalHttpServer::Pattern(100000) + "</body></html>";
  auto chunked = HttpReply::Html(page);
  chunked.chunked = true;
  chunked.chunkSize = 1000;
  auto untilClose = HttpReply::Html(page);
  // Without a length, the closing of the connection is the normal end of the body. When a length
  // was announced, an early close is an error, as the failure cases below show.
  untilClose.noLength = true;
  auto late = HttpReply::Html(page);
  late.delay = 200ms;
  HttpReply twenty;
  // This is 20 times 1048576, or 20971520 bytes. The reply's body field is not used for it, so the
  // expected text is generated again below.
  twenty.generatedBytes = 20u << 20;
  // Longer pauses than one wait for a read, well within the request's time-out.
  auto pausing = HttpReply::Html(LocalHttpServer::Pattern(3000));
  // The 3000 bytes go out as three pieces with 1.5 seconds between them, a few seconds in all
  // against a limit of 20.
  pausing.chunked = true;
  pausing.chunkSize = 1000;
  pausing.pace = 1500ms;
  struct Case {
    const char* name;
    HttpReply reply;
  } cases[] = {
      {"small", HttpReply::Html("<p>hi</p>")},
      {"over one read block", HttpReply::Html(page)},
      {"chunked", chunked},
      {"ended by closing", untilClose},
      {"answered late", late},
      {"20 MB", twenty},
      {"pauses between pieces", pausing},
      {"empty", HttpReply::Html("")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalHttpServer server([&](const HttpRequestSeen&) { return c.reply; });
    HttpRequest request;
    ASSERT_EQ(request.Get(vl::FromUtf8(server.Url("/dir/page.html?x=1")), 20), 0);
    const std::string expected =
        c.reply.generatedBytes ? LocalHttpServer::Pattern(c.reply.generatedBytes) : c.reply.body;
    const std::wstring text = request.GetResponseText();
    // The sizes are compared on their own for a readable failure. The contents are compared inside
    // EXPECT_TRUE, which does not print both strings, as they can be 20 MB long.
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(Narrow(text) == expected);
    auto seen = server.Requests();
    // Exactly one request means that Get does not retry by itself. Repeating a fetch is left to
    // the caller.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method + " " + seen[0].target, "GET /dir/page.html?x=1");
    EXPECT_EQ(seen[0].Header("User-Agent"), "Microsoft Internet Explorer");
    EXPECT_EQ(seen[0].Header("Pragma"), "no-cache");
  }
}

// What goes on the request line: the root for no path, a query kept, a fragment never sent.
TEST(HttpRequestGet, RequestTargetIsThePathAndQueryOfTheUrl) {
  LocalHttpServer server([](const HttpRequestSeen&) { return HttpReply::Html("root page"); });
  // The base has no trailing slash, so the empty tail tests a bare host, and "?q=1" a query
  // straight after the host, which must be sent as "/?q=1".
  const std::wstring base = L"http://" + vl::FromUtf8(server.Authority());
  const struct {
    std::wstring tail;
    std::string target;
  } cases[] = {
      {L"", "/"},     {L"/a/b.html", "/a/b.html"}, {L"/a/b.html#part-2", "/a/b.html"},
      {L"#top", "/"}, {L"?q=1", "/?q=1"},          {L"/p?q=1#x", "/p?q=1"},
  };
  for (const auto& c : cases) {
    HttpRequest request;
    ASSERT_EQ(request.Get(base + c.tail, 20), 0) << vl::ToUtf8(c.tail);
    EXPECT_EQ(request.GetResponseText(), L"root page");
    // The server is shared by all cases, so the last request it saw is the one this case made.
    EXPECT_EQ(server.Requests().back().target, c.target) << vl::ToUtf8(c.tail);
  }
}

// The codes tell the causes apart: -7 when time runs out, -8 when the connection is refused or
// breaks off, -4 when the URL names no host.
TEST(HttpRequestGet, FailuresEndWithTheirCodes) {
  LocalHttpServer silent([](const HttpRequestSeen&) { return Silent(); });
  LocalHttpServer stalls([](const HttpRequestSeen&) {
    HttpReply r;  // headers and part of the body, then nothing more
    // The header promises 100000 bytes and only the six of "<html>" follow. Holding the connection
    // open leaves the time-out as the only way to end, hence -7 and not -8.
    r.raw = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n<html>";
    r.holdOpen = true;
    return r;
  });
  LocalHttpServer cut([](const HttpRequestSeen&) {
    HttpReply r = HttpReply::Html(LocalHttpServer::Pattern(200000));
    r.closeAfter = 50000;
    return r;
  });
  LocalHttpServer cutChunks([](const HttpRequestSeen&) {
    HttpReply r = HttpReply::Html(LocalHttpServer::Pattern(200000));
    // A chunked body has no total length, so the break shows only by the closing chunk never
    // arriving.
    r.chunked = true;
    r.closeAfter = 50000;
    return r;
  });
  struct Case {
    const char* name;
    std::string url;
    int code;
  } cases[] = {
      {"refused port", "http://127.0.0.1:" + std::to_string(LocalHttpServer::RefusedPort()) + "/", -8},
      {"accepts and never answers", silent.Url("/"), -7},
      {"falls silent mid-body", stalls.Url("/"), -7},
      {"closes mid-body", cut.Url("/"), -8},
      {"closes mid-chunk", cutChunks.Url("/"), -8},
      {"no host", "http:///page", -4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRequest request;
    // The one-second limit keeps the two silent cases short.
    EXPECT_EQ(request.Get(vl::FromUtf8(c.url), 1), c.code);
  }
  // A given-up request closes its connection: the server is not left holding it.
  for (int i = 0; i < 1500 && (silent.OpenConnections() || stalls.OpenConnections()); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(silent.OpenConnections() + stalls.OpenConnections(), 0);
}

TEST(HttpRequestGet, BodyOverTheLimitEndsWithMinusNine) {
  LocalHttpServer server([](const HttpRequestSeen&) {
    HttpReply r;
    // The body is one byte longer than the limit, the smallest size that has to be refused.
    r.generatedBytes = HttpRequest::kMaxResponseBytes + 1;
    return r;
  });
  HttpRequest request;
  EXPECT_EQ(request.Get(vl::FromUtf8(server.Url("/huge")), 20), -9);
}

// Retries reuse the object: each attempt keeps only its own body and takes its own handles.
TEST(HttpRequestGet, EveryAttemptStartsAfresh) {
  // The first attempt breaks off after part of the body has been read. If those bytes were kept,
  // the later text would begin with a run of x.
  LocalHttpServer cut([](const HttpRequestSeen&) {
    HttpReply r = HttpReply::Html(std::string(60000, 'x'));
    r.closeAfter = 45000;
    return r;
  });
  LocalHttpServer good([](const HttpRequestSeen& seen) { return HttpReply::Html("page " + seen.target); });
  HttpRequest request;
  EXPECT_EQ(request.Get(vl::FromUtf8(cut.Url("/")), 20), -8);
  EXPECT_EQ(request.Get(vl::FromUtf8("http://127.0.0.1:" + std::to_string(LocalHttpServer::RefusedPort()) + "/"), 20),
            -8);
  ASSERT_EQ(request.Get(vl::FromUtf8(good.Url("/first")), 20), 0);
  EXPECT_EQ(request.GetResponseText(), L"page /first");
  // The second page's text is shorter than the first's, so anything left from the first would show
  // behind it.
  ASSERT_EQ(request.Get(vl::FromUtf8(good.Url("/2")), 20), 0);
  EXPECT_EQ(request.GetResponseText(), L"page /2");
}

TEST(HttpRequestGet, RequestsOnManyThreadsEachGetTheirOwnPage) {
  // Being static, the prefix can be used in the server's lambda without a capture.
  static const std::string prefix = "<meta content=\"text/html; charset=utf-8\">";
  LocalHttpServer server([](const HttpRequestSeen& seen) {
    HttpReply r = HttpReply::Html(prefix + seen.target + LocalHttpServer::Pattern(50000));
    r.chunked = true;
    return r;
  });
  // The vectors get their full size before the threads start, and each thread writes only its own
  // element, so no lock is needed. The codes begin at 1, so a result that was never stored cannot
  // pass for success.
  std::vector<std::wstring> texts(8);
  std::vector<int> codes(8, 1);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      HttpRequest request;
      codes[i] = request.Get(vl::FromUtf8(server.Url("/p" + std::to_string(i))), 20);
      texts[i] = request.GetResponseText();
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(codes[i], 0);
    // The three characters after the prefix are the request's own path, such as "/p5", so a page
    // delivered to the wrong thread would be noticed.
    EXPECT_EQ(texts[i].substr(prefix.size(), 3), L"/p" + std::to_wstring(i));
    EXPECT_EQ(texts[i].size(), prefix.size() + 3 + 50000u);
  }
}

// A fetch given up from another thread ends with -7 even while the server still sends.
TEST(HttpRequestGet, AbortEndsARunningFetch) {
  LocalHttpServer trickle([](const HttpRequestSeen&) {
    HttpReply r = HttpReply::Html(std::string(400, 'x'));
    r.chunked = true;
    r.chunkSize = 1;
    r.pace = 50ms;  // 20 s for the whole body
    return r;
  });
  HttpRequest request;
  std::thread stopper([&] {
    // Waits until the server has seen the request, for at most five seconds, then 200 ms more so
    // that the abort falls while the body is arriving.
    for (int i = 0; i < 500 && trickle.Requests().empty(); ++i) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(200ms);
    request.Abort();
  });
  EXPECT_EQ(request.Get(vl::FromUtf8(trickle.Url("/")), 20), -7);
  stopper.join();
  // An abort is lasting: the next Get on the same object gives -7 at once and the server sees no
  // second request. A new fetch therefore needs a new HttpRequest.
  EXPECT_EQ(request.Get(vl::FromUtf8(trickle.Url("/")), 20), -7);
  EXPECT_EQ(trickle.Requests().size(), 1u);
}

struct CharsetCase {
  const char* name;
  std::string markup;  // bytes as served
  std::wstring text;   // what GetResponseText gives
};

TEST(HttpRequestText, DecodesByTheDeclaredCharset) {
  // The tag is left open inside its content attribute, and each case adds the value, the closing
  // quote and the bytes to decode.
  const std::string meta = "<meta http-equiv=\"Content-Type\" content=\"";
  // In the ISO-8859-1 case byte 0x80 must become the euro sign, which windows-1252 has there and
  // ISO-8859-1 does not. With shift-jis, a lone lead byte 0x82 becomes U+FFFD and the "<" after it
  // survives. The zero-byte case passes its length of 7, since a plain literal would stop at the
  // zero, and the 0x81 literal is split so that the following b is not read as a hex digit.
  const CharsetCase cases[] = {
      {"utf-8", meta + "text/html; charset=utf-8\">caf\xC3\xA9",
       vl::FromUtf8(meta) + L"text/html; charset=utf-8\">caf\u00e9"},
      {"ISO-8859-1 in capitals is windows-1252", meta + "text/html; charset=ISO-8859-1\">\xE9\x80",
       vl::FromUtf8(meta) + L"text/html; charset=ISO-8859-1\">\u00e9\u20ac"},
      {"windows-1251", meta + "text/html;charset=windows-1251\">\xCF\xF0\xE8",
       vl::FromUtf8(meta) + L"text/html;charset=windows-1251\">\u041f\u0440\u0438"},
      {"shift-jis", meta + "text/html; charset=shift-jis\">\x93\xFA\x96\x7B",
       vl::FromUtf8(meta) + L"text/html; charset=shift-jis\">\u65e5\u672c"},
      {"spaces around the parts", "text/html  ;  charset = utf-8\"\xC3\xA9", L"text/html  ;  charset = utf-8\"\u00e9"},
      {"Text/HTML in capitals is not a declaration", meta + "Text/HTML; charset=utf-8\">\xC3\xA9",
       vl::FromUtf8(meta) + L"Text/HTML; charset=utf-8\">\u00c3\u00a9"},
      {"nothing declared: ANSI code page", "<p>\xE9\x80</p>", L"<p>\u00e9\u20ac</p>"},
      {"unknown charset: ANSI code page", meta + "text/html; charset=x-klingon\">\xE9",
       vl::FromUtf8(meta) + L"text/html; charset=x-klingon\">\u00e9"},
      {"ends at a zero byte", std::string("abc\0def", 7), L"abc"},
      // One byte the charset does not define costs that byte alone, never the page.
      {"utf-8 with a stray byte", meta + "text/html; charset=utf-8\">caf\xC3\xA9 \xFF<p>ok</p>",
       vl::FromUtf8(meta) + L"text/html; charset=utf-8\">caf\u00e9 \uFFFD<p>ok</p>"},
      {"windows-1252 with 0x81",
       meta + "text/html; charset=windows-1252\">a\x81"
              "b\x80",
       vl::FromUtf8(meta) + L"text/html; charset=windows-1252\">a\u0081b\u20ac"},
      {"shift-jis with a lone lead byte", meta + "text/html; charset=shift-jis\">\x93\xFA\x82<p>\x96\x7B\x82",
       vl::FromUtf8(meta) + L"text/html; charset=shift-jis\">\u65e5\uFFFD<p>\u672c\uFFFD"},
      {"undeclared page with a byte the ANSI page lacks", "<p>\x81\x8D</p>", L"<p>\u0081\u008d</p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalHttpServer server([&](const HttpRequestSeen&) { return HttpReply::Html(c.markup); });
    HttpRequest request;
    ASSERT_EQ(request.Get(vl::FromUtf8(server.Url("/")), 20), 0);
    EXPECT_EQ(request.GetResponseText(), c.text);
  }
}

TEST(HttpRequestText, CharsetNamesAreLookedUpWithoutRegardToCase) {
  // The value 0 means that the name is not known, as for "utf8" without its hyphen and for the
  // empty name.
  const std::pair<const wchar_t*, UINT> rows[] = {
      {L"iso-8859-1", 1252}, {L"ISO-8859-2", 28592},     {L"UTF-8", 65001}, {L"csiso2022jp", 50221},
      {L"euc-kr", 51949},    {L"x-user-defined", 50000}, {L"utf8", 0},      {L"", 0},
  };
  for (auto& [name, codePage] : rows) EXPECT_EQ(HttpRequest::CodePageOfCharset(name), codePage) << Narrow(name);
  // The declared name comes back in lower case and runs up to the closing quote, so the space
  // after EUC-KR is still part of it.
  const std::string declared = "content=\"text/html; charset=EUC-KR \"";
  EXPECT_EQ(HttpRequest::DeclaredCharset(declared.data(), declared.size()), L"euc-kr ");
}

}  // namespace

namespace {

// What Grab Links merges: the page decoded as a browser decodes it, whatever GetResponseText says.
TEST(HttpRequestText, FetchedPagesAreDecodedAsBrowsersDecodeThem) {
  // The content type is what the server sends as its header, and it wins over a meta in the page.
  // The UTF-16 body is built with a length of 18, two bytes of mark and eight characters of two
  // bytes, because it contains zeros.
  struct Case {
    const char* name;
    std::string contentType;
    std::string body;
    std::wstring text;
  } cases[] = {
      {"declared only in the markup's meta", "text/html", "<meta charset=\"utf-8\"><p>caf\xC3\xA9</p>",
       L"<p>caf\u00e9</p>"},
      {"the header's charset over the meta", "text/html; charset=windows-1251",
       "<meta charset=\"utf-8\"><p>\xCF\xF0</p>", L"<p>\u041f\u0440</p>"},
      {"undeclared UTF-8", "text/html",
       "<p>Play\xE2\x80\xA6"
       "and Pay</p>",
       L"<p>Play\u2026and Pay</p>"},
      {"UTF-16 with its byte order mark is not cut at a zero byte", "text/html",
       std::string("\xFF\xFE<\0p\0>\0\xE9\0<\0/\0p\0>\0", 18), L"<p>\u00e9</p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalHttpServer server([&](const HttpRequestSeen&) { return HttpReply::Html(c.body, c.contentType); });
    HttpRequest request;
    ASSERT_EQ(request.Get(vl::FromUtf8(server.Url("/")), 20), 0);
    // Searches for the text instead of comparing the whole page, because the markup before the
    // paragraph, such as the meta, is part of the result too.
    EXPECT_NE(request.GetPageText().find(c.text), std::wstring::npos) << vl::ToUtf8(request.GetPageText());
  }
}

}  // namespace
