// `vellora serve` as a web server, without a browser: what it answers to requests a page of another
// site, a guessed address or a crafted path would make, where it listens, and its update stream.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TempStateFolder.h"
#include "VelloraProcess.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

// One connection to 127.0.0.1 (or another loopback address) that sends exactly the bytes it is given.
class Connection {
 public:
  explicit Connection(int port, const char* address = "127.0.0.1") {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &to.sin_addr);
    if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) Close();
  }
  ~Connection() { Close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool open() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  bool Send(const std::string& bytes) {
    std::size_t at = 0;
    while (fd_ >= 0 && at < bytes.size()) {
      const ssize_t n = send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<std::size_t>(n);
    }
    return fd_ >= 0;
  }
  // Reads what is there until the deadline; false once the peer closed or the deadline passed with nothing.
  bool ReadSome(Clock::time_point deadline) {
    if (fd_ < 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd_, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buffer[65536];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    received_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  std::string& received() { return received_; }

 private:
  int fd_ = -1;
  std::string received_;
};

struct Reply {
  int status = 0;
  std::string headers, body;
};

// The answer to one request sent as written, read until the server closes the connection.
Reply Ask(int port, const std::string& request) {
  Connection c(port);
  Reply r;
  if (!c.Send(request)) return r;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (c.ReadSome(deadline)) {
  }
  const std::string& all = c.received();
  const std::size_t end = all.find("\r\n\r\n");
  if (all.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return r;
  r.status = std::atoi(all.c_str() + 9);
  r.headers = all.substr(0, end);
  r.body = all.substr(end + 4);
  return r;
}

std::string Get(const std::string& target, const std::string& host, const std::string& extra = {}) {
  return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + extra + "Connection: close\r\n\r\n";
}

std::string Post(const std::string& target, const std::string& host, const std::string& body,
                 const std::string& extra = {}) {
  return "POST " + target + " HTTP/1.1\r\nHost: " + host + "\r\nContent-Type: application/json\r\n" + extra +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// One viewer's update stream: the messages of a chunked text/event-stream answer, in order.
class EventStream {
 public:
  EventStream(int port, const std::string& host, const std::string& token) : connection_(port) {
    connection_.Send(Get("/events?token=" + token, host));
  }
  void Close() { connection_.Close(); }
  // The next message, or nothing when none comes before the deadline.
  std::optional<json> Next(std::chrono::seconds within) {
    const auto deadline = Clock::now() + within;
    for (;;) {
      if (auto m = Take()) return m;
      if (!connection_.ReadSome(deadline)) return std::nullopt;
    }
  }
  // The first message that answers the input event numbered seq.
  std::optional<json> AnswerTo(int seq, std::chrono::seconds within) {
    const auto deadline = Clock::now() + within;
    while (Clock::now() < deadline) {
      auto m =
          Next(std::chrono::duration_cast<std::chrono::seconds>(deadline - Clock::now()) + std::chrono::seconds(1));
      if (!m) return std::nullopt;
      if (m->value("ack", 0) == seq) return m;
    }
    return std::nullopt;
  }
  bool Answered() const { return status_ == 200; }

 private:
  std::optional<json> Take() {
    std::string& in = connection_.received();
    if (!headersRead_) {
      const std::size_t end = in.find("\r\n\r\n");
      if (end == std::string::npos) return std::nullopt;
      if (in.rfind("HTTP/1.1 ", 0) == 0) status_ = std::atoi(in.c_str() + 9);
      in.erase(0, end + 4);
      headersRead_ = true;
    }
    // Chunks into the event text.
    for (;;) {
      const std::size_t line = in.find("\r\n");
      if (line == std::string::npos) break;
      const std::size_t size = std::strtoul(in.substr(0, line).c_str(), nullptr, 16);
      if (in.size() < line + 2 + size + 2) break;
      text_ += in.substr(line + 2, size);
      in.erase(0, line + 2 + size + 2);
    }
    for (std::size_t end; (end = text_.find("\n\n")) != std::string::npos;) {
      const std::string event = text_.substr(0, end);
      text_.erase(0, end + 2);
      if (event.rfind("data: ", 0) != 0) continue;  // a keep-alive comment
      json message = json::parse(event.substr(6), nullptr, false);
      if (!message.is_discarded()) return message;
    }
    return std::nullopt;
  }

  Connection connection_;
  bool headersRead_ = false;
  int status_ = 0;
  std::string text_;
};

std::string Unbase64(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    const std::size_t v = alphabet.find(c);
    if (v == std::string::npos) break;
    value = value << 6 | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xff);
    }
  }
  return out;
}

bool IsPng(const json& part) {
  return part.is_object() && part.contains("png") && Unbase64(part["png"].get<std::string>()).rfind("\x89PNG", 0) == 0;
}

// One `vellora serve` for the whole suite: starting the browser for it is the slow part.
class ServeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    state_ = new vltest::TempStateFolder();
    const fs::path work = fs::path(state_->path()) / "work";
    fs::create_directories(work);
    std::ofstream page(work / "page.html");
    page << "<html><head><title>Harbour news</title></head><body><h1>Harbour news</h1>";
    // Long enough to scroll.
    for (int i = 0; i < 60; ++i)
      page << "<p>The library opens again on Monday with new shelves; the ferry keeps its winter timetable.</p>";
    page << "</body></html>";
    page.close();
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    serve_ = new vltest::Process(
        vltest::Start({"serve", (work / "page.html").string(), "--no-open"}, work / "serve.err", work / "serve.out"));
    // The address comes on standard output once the page is open and the server listens.
    const auto deadline = Clock::now() + std::chrono::seconds(90);
    while (Clock::now() < deadline && serve_->pid > 0) {
      const std::string out = vltest::ReadText(work / "serve.out");
      const std::size_t port = out.find("http://127.0.0.1:"), token = out.find("/?token=");
      if (port != std::string::npos && token != std::string::npos && out.find('\n', token) != std::string::npos) {
        port_ = std::atoi(out.c_str() + port + 17);
        token_ = out.substr(token + 8, out.find('\n', token) - token - 8);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    host_ = "127.0.0.1:" + std::to_string(port_);
  }
  static void TearDownTestSuite() {
    if (serve_ && serve_->pid > 0) {
      kill(serve_->pid, SIGTERM);
      vltest::Finish(serve_);
      // Ctrl+C or SIGTERM ends a session cleanly, whatever the tests asked of it.
      if (!vltest::ExitedWith(*serve_, 0)) ADD_FAILURE() << "vellora serve ended badly: " << serve_->stderrText;
    }
    delete serve_;
    serve_ = nullptr;
    delete state_;
    state_ = nullptr;
  }
  void SetUp() override {
    ASSERT_GT(port_, 0) << "vellora serve printed no address: "
                        << vltest::ReadText(fs::path(state_->path()) / "work" / "serve.err");
    ASSERT_EQ(token_.size(), 32u) << token_;
  }
  static bool StillRuns() { return serve_ && serve_->pid > 0 && waitpid(serve_->pid, nullptr, WNOHANG) == 0; }

  static inline vltest::TempStateFolder* state_ = nullptr;
  static inline vltest::Process* serve_ = nullptr;
  static inline int port_ = 0;
  static inline std::string token_, host_;
};

TEST_F(ServeTest, RequestsWithoutTheTokenAreRefused) {
  std::string wrong = token_;
  wrong[0] = wrong[0] == '0' ? '1' : '0';
  const std::string requests[] = {
      Get("/", host_),
      Get("/serve.js", host_),
      Get("/events", host_),
      Get("/state", host_),
      Get("/offer/1", host_),
      Get("/state?token=" + wrong, host_),
      Get("/state?token=" + token_.substr(0, 31), host_),
      Get("/state?token=", host_),
      Get("/state", host_, "Cookie: vellora_token=" + wrong + "\r\n"),
      Post("/input", host_, R"({"type":"button"})"),
      Post("/answer", host_, R"({"ui":1,"answer":null})"),
  };
  for (const std::string& request : requests) EXPECT_EQ(Ask(port_, request).status, 403) << request;
  // With it: the page, and a cookie that stands for the token from then on.
  const Reply page = Ask(port_, Get("/?token=" + token_, host_));
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.headers.find("Set-Cookie: vellora_token=" + token_ + "; Path=/; HttpOnly; SameSite=Strict"),
            std::string::npos)
      << page.headers;
  EXPECT_EQ(Ask(port_, Get("/state", host_, "Cookie: other=1; vellora_token=" + token_ + "\r\n")).status, 200);
}

TEST_F(ServeTest, AnotherSiteIsRefusedByItsHostOrOrigin) {
  const std::string port = std::to_string(port_);
  // A name of another site that resolves to this machine, or no name: DNS rebinding finds nothing.
  for (const std::string& host :
       std::vector<std::string>{"evil.example:" + port, "127.0.0.1", "127.0.0.1:1" + port, ""})
    EXPECT_EQ(Ask(port_, Get("/state?token=" + token_, host)).status, 403) << host;
  EXPECT_EQ(Ask(port_, Get("/state?token=" + token_, "localhost:" + port)).status, 200);
  // A post made by a page of another origin, even one carrying the token.
  for (const std::string& origin : std::vector<std::string>{"http://evil.example", "http://127.0.0.1:1" + port, "null"})
    EXPECT_EQ(Ask(port_, Post("/input?token=" + token_, host_, R"({"type":"resize","w":800,"h":600})",
                              "Origin: " + origin + "\r\n"))
                  .status,
              403)
        << origin;
  EXPECT_EQ(Ask(port_, Post("/input?token=" + token_, host_, R"({"type":"noop"})", "Origin: http://" + host_ + "\r\n"))
                .status,
            204);
}

TEST_F(ServeTest, NoPathLeadsOutOfItsOwnFiles) {
  const std::string paths[] = {
      "/../../etc/passwd",
      "/%2e%2e/%2e%2e/etc/passwd",
      "/..%2f..%2fetc%2fpasswd",
      "/offer/../../etc/passwd",
      "/offer/999",
      "/offer/-1",
      "/offer/1%2f..%2f..",
      "/web/index.html",
      "/serve.js/../../passwd",
      "/%2e%2e%2fServeServer.cpp",
      "/index.html%00.png",
      "/Serve.cmake",
  };
  for (const std::string& path : paths) {
    const Reply r = Ask(port_, Get(path + "?token=" + token_, host_));
    EXPECT_NE(r.status, 200) << path;
    EXPECT_EQ(r.body.find("root:"), std::string::npos) << path;
  }
  // Its own files are there.
  for (const char* own : {"/serve.js", "/serve.css", "/index.html"})
    EXPECT_EQ(Ask(port_, Get(std::string(own) + "?token=" + token_, host_)).status, 200) << own;
}

TEST_F(ServeTest, ListensOnTheLoopbackAddressOnly) {
  char hex[8];
  std::snprintf(hex, sizeof hex, ":%04X", port_);
  std::vector<std::string> listening;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, hex) == 0) listening.push_back(local);
    }
  }
  EXPECT_EQ(listening, std::vector<std::string>{std::string("0100007F") + hex});
  // Another loopback address reaches a socket bound to every address, not this one.
  EXPECT_FALSE(Connection(port_, "127.0.0.2").open());
}

TEST_F(ServeTest, AnInputEventBringsTheNewPictureToTheStream) {
  EventStream viewer(port_, host_, token_);
  // A viewer that joins is sent the window as it is, the page's picture with it.
  std::optional<json> first = viewer.Next(std::chrono::seconds(30));
  ASSERT_TRUE(first && viewer.Answered());
  EXPECT_TRUE((*first)["page"].value("shown", false)) << first->dump().substr(0, 300);
  EXPECT_TRUE(IsPng((*first)["page"]));
  // What the session said as it began (a browser that could not start at all says so then).
  const fs::path err = fs::path(state_->path()) / "work" / "serve.err";
  const auto gaveUp = [](const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find("is not used", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  const std::size_t before = gaveUp(vltest::ReadText(err));
  // The add-on's button: the toolbar comes, and its picture with the answer to that event.
  ASSERT_EQ(Ask(port_, Post("/input?token=" + token_, host_, R"([{"type":"button","seq":41}])")).status, 204);
  std::optional<json> shown = viewer.AnswerTo(41, std::chrono::seconds(60));
  ASSERT_TRUE(shown) << "no message answered the button";
  EXPECT_TRUE((*shown)["toolbar"].value("shown", false));
  EXPECT_TRUE(IsPng((*shown)["toolbar"])) << shown->dump().substr(0, 300);
  const json state = json::parse(Ask(port_, Get("/state?token=" + token_, host_)).body, nullptr, false);
  ASSERT_TRUE(state.is_object());
  EXPECT_TRUE(state.value("toolbar", false));
  // The page scrolled and painted again and again beside the toolbar: each picture comes from the engine
  // the session began with (a browser engine that gave up would leave the rest to the light one).
  for (int seq = 42; seq < 46; ++seq) {
    const std::string event = R"([{"type":"wheel","dx":0,"dy":120,"seq":)" + std::to_string(seq) + "}]";
    ASSERT_EQ(Ask(port_, Post("/input?token=" + token_, host_, event)).status, 204);
    std::optional<json> painted = viewer.AnswerTo(seq, std::chrono::seconds(60));
    ASSERT_TRUE(painted) << seq;
    EXPECT_TRUE(IsPng((*painted)["page"])) << seq;
  }
  const std::string said = vltest::ReadText(err);
  EXPECT_EQ(gaveUp(said), before) << said;
}

TEST_F(ServeTest, ClosingOneViewerEndsNothingElse) {
  EventStream one(port_, host_, token_), two(port_, host_, token_);
  ASSERT_TRUE(one.Next(std::chrono::seconds(30)));
  ASSERT_TRUE(two.Next(std::chrono::seconds(30)));
  one.Close();
  // The window is made narrower: the viewer still open sees it.
  ASSERT_EQ(Ask(port_, Post("/input?token=" + token_, host_, R"([{"type":"resize","w":700,"h":500,"seq":52}])")).status,
            204);
  std::optional<json> resized = two.AnswerTo(52, std::chrono::seconds(60));
  ASSERT_TRUE(resized) << "the other viewer heard nothing";
  EXPECT_EQ((*resized)["window"].value("w", 0), 700);
  EXPECT_TRUE(IsPng((*resized)["page"]));
  EXPECT_EQ(Ask(port_, Get("/state?token=" + token_, host_)).status, 200);
  EXPECT_TRUE(StillRuns());
  // A viewer that comes later is served as well.
  EventStream three(port_, host_, token_);
  std::optional<json> joined = three.Next(std::chrono::seconds(30));
  ASSERT_TRUE(joined);
  EXPECT_EQ((*joined)["window"].value("w", 0), 700);
}

TEST_F(ServeTest, WheelTurnsSentTogetherScrollByAllOfThem) {
  const auto firstParagraphY = [] {
    const json s = json::parse(Ask(port_, Get("/state?boxes=p&token=" + token_, host_)).body, nullptr, false);
    return s.is_object() && !s["boxes"].empty() ? s["boxes"][0].value("y", 0) : -1;
  };
  EventStream viewer(port_, host_, token_);
  ASSERT_TRUE(viewer.Next(std::chrono::seconds(30)));
  const int before = firstParagraphY();
  std::string turns = "[";
  for (int seq = 71; seq <= 75; ++seq)
    turns += std::string(seq > 71 ? "," : "") + R"({"type":"wheel","dx":0,"dy":60,"seq":)" + std::to_string(seq) + "}";
  ASSERT_EQ(Ask(port_, Post("/input?token=" + token_, host_, turns + "]")).status, 204);
  std::optional<json> last = viewer.AnswerTo(75, std::chrono::seconds(60));
  ASSERT_TRUE(last) << "no picture after the last turn";
  EXPECT_TRUE(IsPng((*last)["page"]));
  EXPECT_EQ(firstParagraphY(), before - 300);
}

TEST_F(ServeTest, BadInputIsRefusedAndChangesNothing) {
  const std::string bodies[] = {"", "not json", "[1,2]", R"({"no":"type"})", "{\"type\":", std::string(4096, '[')};
  for (const std::string& body : bodies)
    EXPECT_EQ(Ask(port_, Post("/input?token=" + token_, host_, body)).status, 400) << body.substr(0, 40);
  // A body far beyond any event is not taken in.
  EXPECT_EQ(Ask(port_, Post("/input?token=" + token_, host_, std::string(3 << 20, ' '))).status, 413);
  EXPECT_EQ(Ask(port_, Post("/input?token=" + token_, host_, std::string(500000, '['))).status, 400);
  EXPECT_EQ(Ask(port_, Post("/answer?token=" + token_, host_, R"({"ui":"1"})")).status, 400);
  EXPECT_EQ(Ask(port_, Post("/answer?token=" + token_, host_, R"({"ui":99999,"answer":{}})")).status, 409);
  EXPECT_EQ(Ask(port_, Get("/state?token=" + token_, host_)).status, 200);
  EXPECT_TRUE(StillRuns());
}

}  // namespace
