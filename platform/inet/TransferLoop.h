// The one thread that drives every transfer of the process through libcurl's multi interface.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vl::inet {

class RequestHandle;

class TransferLoop {
 public:
  static TransferLoop& Instance();
  ~TransferLoop();

  // Adds the transfer; false when the loop cannot take it.
  bool Start(std::shared_ptr<RequestHandle> request);
  // Removes the transfer and returns once libcurl is done with it.
  void Stop(RequestHandle* request);
  // Lets a paused transfer deliver again.
  void Resume(std::shared_ptr<RequestHandle> request);

 private:
  TransferLoop();
  bool Post(std::function<void()> command);
  void Run();
  void ReapFinished();
  void ExpireIdle();
  void Remove(CURL* easy, unsigned long error, bool report);

  CURLM* multi_ = nullptr;
  std::mutex mutex_;
  std::vector<std::function<void()>> commands_;
  bool stop_ = false;
  std::unordered_map<CURL*, std::shared_ptr<RequestHandle>> active_;  // loop thread only
  std::thread thread_;
};

}  // namespace vl::inet
