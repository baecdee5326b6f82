// The objects behind HINTERNET values: a session, its connections and their requests.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ProxySettings.h"
#include "vl/wininet.h"

namespace vl::inet {

struct Timeouts {
  DWORD connectMs = 60000;
  DWORD sendMs = 30000;
  DWORD receiveMs = 30000;  // longest silence of the server once connected
};

enum class HandleKind { Session, Connection, Request };

class InternetHandle : public std::enable_shared_from_this<InternetHandle> {
 public:
  InternetHandle(HandleKind kind, std::shared_ptr<InternetHandle> parent, DWORD_PTR context);
  virtual ~InternetHandle() = default;
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;

  HandleKind Kind() const { return kind_; }
  HINTERNET Id() const { return id_; }
  void SetId(HINTERNET id) { id_ = id; }
  DWORD_PTR Context() const { return context_; }
  const std::shared_ptr<InternetHandle>& Parent() const { return parent_; }

  INTERNET_STATUS_CALLBACK SetCallback(INTERNET_STATUS_CALLBACK cb);
  bool SetTimeout(DWORD option, DWORD ms);
  bool GetTimeout(DWORD option, DWORD* ms) const;
  Timeouts GetTimeouts() const;

  // Runs the status callback unless the handle is closing; never once Close() has returned.
  void Notify(DWORD status, void* info, DWORD length);
  void NotifyResult(DWORD status, DWORD_PTR result, DWORD error);

  // False once closing began: a child made then is refused.
  bool AddChild(const std::shared_ptr<InternetHandle>& child);
  // Marks the handle closed and hands back its children, which the caller closes in turn.
  std::vector<std::shared_ptr<InternetHandle>> BeginClose();
  bool IsClosed() const;
  // Ends running work (a transfer); waits for callbacks on other threads to return.
  void FinishClose();

 protected:
  virtual void Cancel() {}

 private:
  const HandleKind kind_;
  const std::shared_ptr<InternetHandle> parent_;
  const DWORD_PTR context_;
  HINTERNET id_ = nullptr;

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  INTERNET_STATUS_CALLBACK callback_ = nullptr;
  Timeouts timeouts_;
  bool closed_ = false;
  int running_ = 0;  // callbacks in progress
  std::vector<std::weak_ptr<InternetHandle>> children_;
};

class Session : public InternetHandle {
 public:
  Session(std::string agent, ProxySettings proxy, bool async)
      : InternetHandle(HandleKind::Session, nullptr, 0),
        agent(std::move(agent)),
        proxy(std::move(proxy)),
        async(async) {}
  const std::string agent;
  const ProxySettings proxy;
  const bool async;
};

class Connection : public InternetHandle {
 public:
  Connection(std::shared_ptr<InternetHandle> session, DWORD_PTR context, std::string server, INTERNET_PORT port,
             std::string user, std::string password)
      : InternetHandle(HandleKind::Connection, std::move(session), context),
        server(std::move(server)),
        port(port),
        user(std::move(user)),
        password(std::move(password)) {}
  const Session& OwningSession() const { return static_cast<const Session&>(*Parent()); }
  const std::string server;
  const INTERNET_PORT port;
  const std::string user;
  const std::string password;
};

}  // namespace vl::inet
