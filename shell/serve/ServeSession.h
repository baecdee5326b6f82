// One person's browsing session behind `vellora serve`: the tabs, the input events the person's
// page sends, what the tab's window looks like after each of them, the boxes, menus and dialogs the
// add-on opens (answered from the page), and the files it made. One worker thread drives the
// browser, in the order the events came, as a script session does.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "Offers.h"
#include "TabPicture.h"
#include "Viewers.h"
#include "vl/uidriver.h"

namespace vl::ie {
class Tab;
}

namespace shell::serve {

class ServeSession {
 public:
  // `page` may be empty (a blank tab); `scratch` holds pictures and saved files.
  ServeSession(std::string page, std::filesystem::path scratch);
  ~ServeSession();
  ServeSession(const ServeSession&) = delete;
  ServeSession& operator=(const ServeSession&) = delete;

  // Opens the page and starts the worker; false with a message when the page does not open.
  bool Start(std::string* error);
  // Ends the worker and closes the tabs; a box or dialog still waiting is dismissed.
  void Stop();

  // An input event of the person's page (pointer, wheel, key, navigation, tabs, resize, save).
  // False when it is not one.
  bool Post(const nlohmann::json& event);
  // The person's answer to the box, menu or dialog numbered `ui`; false when nothing with that number
  // is waiting.
  bool Answer(std::uint64_t ui, const nlohmann::json& answer);
  // What the current tab's pages say: {"url", "title", "text", "selected": [...], "toolbar": bool,
  // "overlays": the add-on's boxes shown, "boxes": elements with the tag name `tag`}, boxes as
  // {"x", "y", "w", "h"} in the window's coordinates. Nothing when the browser is busy with a box or
  // dialog for longer than `wait`.
  std::optional<nlohmann::json> Inspect(std::chrono::milliseconds wait, const std::string& tag = {});

  Viewers& viewers() { return viewers_; }
  const Offers& offers() const { return offers_; }

 private:
  struct TabState;
  struct Inquiry;
  void Work();
  void Apply(const nlohmann::json& event);
  void Pointer(const nlohmann::json& event);
  void Wheel(const nlohmann::json& event);
  void Key(const nlohmann::json& event);
  void NavigateTo(const std::string& text);
  void Step(int delta);
  void Resize(int width, int height);
  void Save();
  void Refresh(bool outputs, std::uint64_t ack);
  nlohmann::json Chrome();
  TabState& StateOf(vl::ie::Tab* tab);
  void ForgetClosedTabs();
  nlohmann::json Answerable(const nlohmann::json& inquiry);
  std::string FullMessage();
  std::optional<vl::UiAnswer> AskPerson(const vl::TranscriptEntry& shown);
  void Publish(nlohmann::json message);

  std::string page_;
  std::filesystem::path scratch_;
  Offers offers_;
  Viewers viewers_;

  std::thread worker_;
  std::mutex queueMutex_;
  std::condition_variable queueWake_;
  struct Item {
    nlohmann::json event;
    std::shared_ptr<Inquiry> inquiry;  // set for an inspection, answered in its turn
  };
  std::deque<Item> queue_;
  bool stopping_ = false;

  // Worker thread only.
  std::map<vl::ie::Tab*, std::unique_ptr<TabState>> tabs_;
  int width_ = 1024, height_ = 768;
  int pictureNumber_ = 0;
  std::chrono::steady_clock::time_point watchUntil_;
  vl::ie::Tab* painted_ = nullptr;  // whose picture the viewers have
  std::string captured_;            // the part a pressed button went down in: "page", "toolbar" or ""
  POINT origin_{};                  // the tab window's screen point

  // What viewers are shown; guarded by stateMutex_.
  std::mutex stateMutex_;
  std::condition_variable answerWake_;
  nlohmann::json shown_;              // chrome, parts and the waiting ui, without pictures
  std::string toolbarPng_, pagePng_;  // base64 of the last pictures of the current tab
  std::uint64_t uiNumber_ = 0;
  std::optional<vl::TranscriptEntry> waiting_;
  std::optional<nlohmann::json> answer_;
  bool answered_ = false;
  bool closing_ = false;
};

// Standard base64, for pictures inside update messages.
std::string Base64(const std::string& bytes);

}  // namespace shell::serve
