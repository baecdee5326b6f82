// The loopback web server of `vellora serve`: the person's page and its script, the update stream,
// the input and answer endpoints, and the offered files. Every request must carry the session's token
// (in the query, or the cookie the first page sets) and name this server in its Host header.
#pragma once

#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace shell::serve {

class ServeSession;

class ServeServer {
 public:
  ServeServer(ServeSession& session, std::string token);
  ~ServeServer();
  ServeServer(const ServeServer&) = delete;
  ServeServer& operator=(const ServeServer&) = delete;

  // Binds 127.0.0.1 at port (0: any free port) and serves in the background; the port, or -1.
  int Start(int port);
  void Stop();

 private:
  void Routes();

  ServeSession& session_;
  std::string token_;
  int port_ = -1;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
};

// 32 hexadecimal digits from /dev/urandom; empty when it cannot be read.
std::string RandomToken();
// Compares without telling through its timing how much of the token was right.
bool SameToken(const std::string& given, const std::string& token);

}  // namespace shell::serve
