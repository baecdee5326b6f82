/*
 * Serves the person's page and its data over HTTP on the loopback address and passes what the page
 * sends to the ServeSession. Start sets up the routes, binds the port and leaves listening to a
 * background thread; Stop ends that thread, and the destructor calls it. A handler placed before
 * the routes checks host, origin and token, so the routes themselves check just their own input.
 * Handlers run on the HTTP server's worker threads, and the session behind them must therefore
 * take calls from several threads at once.
 */
#include "ServeServer.h"

#include <httplib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "ServeSession.h"
#include "WebAssets.h"

namespace shell::serve {
namespace {

using nlohmann::json;

constexpr const char* kCookie = "vellora_token";

std::string CookieToken(const httplib::Request& req) {
  const std::string cookies = req.get_header_value("Cookie");
  const std::string key = std::string(kCookie) + "=";
  std::size_t at = 0;
  while ((at = cookies.find(key, at)) != std::string::npos) {
    // The name must start a cookie: a match inside a longer name, as in "xvellora_token=", is
    // passed over. In "a=1; vellora_token=ab12; b=2" the key is found at 5, the value starts at 19
    // and ends before the semicolon at 23.
    if (at == 0 || cookies[at - 1] == ' ' || cookies[at - 1] == ';') {
      const std::size_t start = at + key.size();
      return cookies.substr(start, cookies.find(';', start) - start);
    }
    at += key.size();
  }
  return {};
}

// The gate sends nosniff, with which browsers refuse scripts and style sheets under a wrong type,
// so a new kind of asset needs its line here.
const char* MimeOf(const std::string& name) {
  auto ends = [&](const char* ext) {
    const std::string e = ext;
    return name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0;
  };
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".png")) return "image/png";
  return "application/octet-stream";
}

std::string ReadFile(const std::filesystem::path& p, bool* ok) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  *ok = static_cast<bool>(in) || in.eof();
  return s.str();
}

}  // namespace

std::string RandomToken() {
  std::ifstream random("/dev/urandom", std::ios::binary);
  unsigned char bytes[16];
  // 16 bytes give 32 digits; a byte 0xA7 becomes "a7". A short read gives the empty string, which
  // SameToken never accepts.
  if (!random.read(reinterpret_cast<char*>(bytes), sizeof bytes)) return {};
  static const char hex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) token += hex[b >> 4], token += hex[b & 15];
  return token;
}

bool SameToken(const std::string& given, const std::string& token) {
  // An empty token matches nothing, not even another empty one, so after a failed RandomToken the
  // gate refuses requests instead of admitting those without a token.
  if (token.empty() || given.size() != token.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < token.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ token[i]);
  return diff == 0;
}

ServeServer::ServeServer(ServeSession& session, std::string token)
    : session_(session), token_(std::move(token)), server_(std::make_unique<httplib::Server>()) {}

ServeServer::~ServeServer() { Stop(); }

int ServeServer::Start(int port) {
  // Every viewer's event stream holds a worker for as long as the page is open.
  server_->new_task_queue = [] { return new httplib::ThreadPool(48); };
  // Input events and answers are small: a larger body is refused before it is read into memory.
  server_->set_payload_max_length(1 << 20);
  Routes();
  if (port == 0) port_ = server_->bind_to_any_port("127.0.0.1");
  else port_ = server_->bind_to_port("127.0.0.1", port) ? port : -1;
  if (port_ <= 0) return -1;
  // The socket is bound before the thread starts, so the port is known to the caller and a failure
  // to bind can be returned.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  return port_;
}

void ServeServer::Stop() {
  // After a failed Start or an earlier Stop there is no thread and nothing to do. Otherwise the
  // viewers are closed first, because the event streams keep workers waiting in Next.
  if (!thread_.joinable()) return;
  session_.viewers().Close();
  server_->stop();
  thread_.join();
}

void ServeServer::Routes() {
  auto& srv = *server_;
  // The gate before every route: this server by name (a page of another site that resolves its own
  // name to 127.0.0.1 is turned away), the token, and for posts the page's own origin.
  srv.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    const std::string host = req.get_header_value("Host");
    // port_ is read at each request because Start calls Routes before it knows the bound port.
    const std::string port = ":" + std::to_string(port_);
    if (host != "127.0.0.1" + port && host != "localhost" + port) {
      res.status = 403;
      res.set_content("vellora serve answers only to 127.0.0.1" + port + "\n", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    const std::string origin = req.get_header_value("Origin");
    if (req.method != "GET" && !origin.empty() && origin != "http://" + host) {
      res.status = 403;
      res.set_content("requests from other pages are refused\n", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    const bool byQuery = SameToken(req.get_param_value("token"), token_);
    if (!byQuery && !SameToken(CookieToken(req), token_)) {
      res.status = 403;
      res.set_content("This address needs the token that vellora serve printed when it started.\n", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    // A page opened with the token in its address gets the cookie, which then carries the token
    // for the scripts, pictures and stream that page loads.
    if (byQuery)
      res.set_header("Set-Cookie", std::string(kCookie) + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict");
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    return httplib::Server::HandlerResponse::Unhandled;
  });

  srv.Get(R"(/|/([a-z]+\.(html|js|css|svg|png)))", [](const httplib::Request& req, httplib::Response& res) {
    // For "/" the first group takes no part in the match and index.html is served; "/app.js" gives
    // "app.js".
    const std::string name = req.matches.size() > 1 && req.matches[1].length() ? req.matches[1].str() : "index.html";
    const WebAsset* asset = FindWebAsset(name);
    if (!asset) {
      res.status = 404;
      return;
    }
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob: data:; "
                   "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
    res.set_content(reinterpret_cast<const char*>(asset->data), asset->size, MimeOf(name));
  });

  srv.Get("/events", [this](const httplib::Request&, httplib::Response& res) {
    auto viewer = session_.viewers().Join();
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, viewer](std::size_t, httplib::DataSink& sink) {
          // httplib calls this repeatedly until it returns false. The message is JSON dumped
          // without line breaks, so one data line holds it; after 15 quiet seconds a comment line
          // goes out instead, which event stream readers ignore.
          std::string message;
          if (session_.viewers().Next(*viewer, &message, std::chrono::seconds(15))) {
            const std::string out = "data: " + message + "\n\n";
            return sink.write(out.data(), out.size());
          }
          if (!sink.is_writable()) return false;
          static const char ping[] = ": still here\n\n";
          return sink.write(ping, sizeof ping - 1);
        },
        [this, viewer](bool) { session_.viewers().Leave(viewer); });
  });

  srv.Post("/input", [this](const httplib::Request& req, httplib::Response& res) {
    const json body = json::parse(req.body, nullptr, false);
    bool ok = !body.is_discarded();
    // Post stands before `&& ok`, so a bad event in an array does not keep later ones from the
    // queue: good, bad, good queues two and answers 400.
    if (ok && body.is_array())
      for (const auto& e : body) ok = session_.Post(e) && ok;
    else if (ok) ok = session_.Post(body);
    res.status = ok ? 204 : 400;
  });

  srv.Post("/answer", [this](const httplib::Request& req, httplib::Response& res) {
    const json body = json::parse(req.body, nullptr, false);
    const auto ui = body.is_object() ? body.find("ui") : body.end();
    if (body.is_discarded() || !body.is_object() || ui == body.end() || !ui->is_number_unsigned()) {
      res.status = 400;
      return;
    }
    const json answer = body.contains("answer") ? body["answer"] : json(nullptr);
    // 409 means that this box no longer waits: it was answered already, or another number is
    // current.
    res.status = session_.Answer(ui->get<std::uint64_t>(), answer) ? 204 : 409;
  });

  srv.Get("/state", [this](const httplib::Request& req, httplib::Response& res) {
    std::string tag = req.get_param_value("boxes");
    // A tag that is too long or not alphanumeric counts as none, and the state is still returned.
    if (tag.size() > 20 ||
        !std::all_of(tag.begin(), tag.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
      tag.clear();
    auto state = session_.Inspect(std::chrono::seconds(20), tag);
    if (!state) {
      res.status = 503;
      res.set_content("the browser is busy (a box or dialog waits for an answer)\n", "text/plain");
      return;
    }
    res.set_content(state->dump(), "application/json");
  });

  srv.Get(R"(/offer/(\d{1,9}))", [this](const httplib::Request& req, httplib::Response& res) {
    // The route takes nine digits at most, which keeps stoi within int.
    auto offer = session_.offers().Find(std::stoi(req.matches[1].str()));
    bool ok = false;
    std::string bytes = offer ? ReadFile(offer->path, &ok) : std::string();
    if (!offer || !ok) {
      res.status = 404;
      return;
    }
    // A saved page is taken away as a file: its own code must never run on this server's origin.
    const bool inlineShown = offer->kind == "pdf";
    res.set_header("Content-Disposition",
                   std::string(inlineShown ? "inline" : "attachment") + "; filename=\"" + offer->name + "\"");
    if (!inlineShown) res.set_header("Content-Security-Policy", "sandbox; default-src 'none'");
    res.set_content(std::move(bytes), offer->mime);
  });
}

}  // namespace shell::serve
