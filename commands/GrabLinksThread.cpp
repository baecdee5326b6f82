#include "commands/GrabLinksThread.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "commands/GrabLinksMarkup.h"
#include "commands/RequestTask.h"
#include "extraction/HtmlExtractor.h"
#include "host/Module.h"
#include "output/ThreadImpl.h"
#include "settings/Settings.h"

namespace {

constexpr DWORD kStartDelayMs = 100;
constexpr DWORD kPollMs = 500;

std::mutex g_progressMutex;
GrabLinksProgress g_progress;

void AddProgress(int workers, int fetched, int asked) {
  std::lock_guard lock(g_progressMutex);
  g_progress.workers += workers;
  g_progress.fetched += fetched;
  g_progress.asked += asked;
}

}  // namespace

// What the owner and the worker share; either may outlive the other.
struct GrabLinksThread::State {
  State() : wake(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~State() {
    if (wake) CloseHandle(wake);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  void Stop() {
    stopped = true;
    if (wake) SetEvent(wake);
  }
  // Sleeps, or less when stopped meanwhile.
  void Pause(DWORD milliseconds) const {
    if (wake) WaitForSingleObject(wake, milliseconds);
    else if (!stopped) Sleep(milliseconds);
  }

  const HANDLE wake;
  std::atomic<bool> stopped{false};
  std::atomic<bool> finished{false};
  std::atomic<int> fetched{0};
};

namespace {

using State = GrabLinksThread::State;

class Worker : public CThreadImpl<Worker> {
 public:
  Worker(std::shared_ptr<State> state, std::vector<std::wstring> urls)
      : state_(std::move(state)), urls_(std::move(urls)) {
    // Fewer than one acts as none; more than the links would only leave places empty.
    long number = Setting(settings::RequestNumber, registry_value::kNoSaveOnExit).value();
    number_ = static_cast<std::size_t>(std::clamp<long>(number, 0, static_cast<long>(urls_.size())));
    retry_ = static_cast<int>(Setting(settings::RequestRetry, registry_value::kNoSaveOnExit).value());
    timeout_ = static_cast<int>(Setting(settings::RequestTimeout, registry_value::kNoSaveOnExit).value());
    AddProgress(1, 0, static_cast<int>(urls_.size()));
  }
  ~Worker() override {
    if (git_ && cookie_) git_->RevokeInterfaceFromGlobal(cookie_);
    AddProgress(-1, 0, 0);
  }

  bool Register(IHTMLDocument2* document) {
    git_ = ComPtr<IGlobalInterfaceTable>(CVelloraModule::Instance().GlobalInterfaceTable());
    return git_ && document && SUCCEEDED(git_->RegisterInterfaceInGlobal(document, IID_IHTMLDocument2, &cookie_));
  }

  DWORD Run() {
    state_->Pause(kStartDelayMs);
    bool com = SUCCEEDED(CoInitialize(nullptr));
    Poll();
    if (com) CoUninitialize();
    std::shared_ptr<State> state = state_;
    delete this;
    state->finished = true;
    return 0;
  }

 private:
  struct Slot {
    std::unique_ptr<RequestTask> task;
    std::size_t index = 0;
  };

  void Poll() {
    std::vector<Slot> slots(number_);
    std::size_t next = 0;
    while (!state_->stopped) {
      bool busy = false;
      for (Slot& slot : slots) {
        if (slot.task && slot.task->Status() != RequestTask::kFetching) {
          slot.task->Join();
          Merge(*slot.task, slot.index);
          slot.task.reset();
        }
        if (!slot.task && next < urls_.size() && !state_->stopped) {
          slot.task = std::make_unique<RequestTask>(urls_[next], timeout_, retry_);
          slot.index = next++;
          slot.task->Launch();
        }
        busy = busy || slot.task;
      }
      if (!busy) break;
      state_->Pause(kPollMs);
    }
    // Stopped early: every fetch is told to end first, so they all wind down together.
    for (Slot& slot : slots)
      if (slot.task) slot.task->Abort();
    for (Slot& slot : slots)
      if (slot.task) slot.task->Join();
  }

  void Merge(const RequestTask& task, std::size_t index) {
    if (state_->stopped) return;
    std::wstring header, content;
    if (task.Status() == RequestTask::kFailed) {
      content = grablinks::kLoadTimeout;
    } else {
      std::vector<std::wstring> found = ExtractFromHtml(task.Url(), task.GetPageText(), true);
      if (found.size() >= 2) {
        header = grablinks::HeaderMarkup(task.Url(), found[0]);
        std::vector<std::wstring> items;
        for (std::size_t i = 1; i < found.size(); ++i)
          items.push_back(grablinks::CleanFetchedMarkup(task.Url(), found[i]));
        content = grablinks::ContentMarkup(items);
      } else {
        content = grablinks::kCantGrab;
      }
    }
    Write(index, header, content);
    ++state_->fetched;
    AddProgress(0, 1, 0);
  }

  // Every call on the document is carried out on the tab's thread; the flag is looked at before
  // each of them, so a stop seen there keeps everything after it off the page.
  void Write(std::size_t index, const std::wstring& header, const std::wstring& content) {
    ComPtr<IHTMLDocument2> document;
    if (state_->stopped || FAILED(git_->GetInterfaceFromGlobal(cookie_, IID_IHTMLDocument2, document.put_void())))
      return;
    auto document3 = document.As<IHTMLDocument3>();
    ComPtr<IHTMLElement> headerElement, contentElement;
    if (!document3 || FAILED(document3->getElementById(grablinks::HeaderId(index), headerElement.put())) ||
        FAILED(document3->getElementById(grablinks::ContentId(index), contentElement.put())) || !headerElement ||
        !contentElement)
      return;
    if (state_->stopped) return;
    if (!header.empty()) headerElement->put_innerHTML(header);
    if (state_->stopped) return;
    if (!content.empty()) contentElement->put_innerHTML(content);
    if (state_->stopped) return;
    document3->recalc(VARIANT_TRUE);
  }

  ModuleLock moduleLock_;
  std::shared_ptr<State> state_;
  std::vector<std::wstring> urls_;
  std::size_t number_ = 0;
  int retry_ = 0;
  int timeout_ = 0;
  ComPtr<IGlobalInterfaceTable> git_;
  DWORD cookie_ = 0;
};

}  // namespace

namespace {

// The runs of each page that may still write into it, by the page's identity.
std::mutex g_runsMutex;
std::vector<std::pair<IUnknown*, std::weak_ptr<State>>> g_runs;

// Only the newest run on a page fills its sections: an older one, whose command lies beneath in
// the history, would write other pages into the same ids.
void TakeOverPage(IHTMLDocument2* document, const std::shared_ptr<State>& state) {
  ComPtr<IUnknown> identity;
  if (!document || FAILED(document->QueryInterface(IID_IUnknown, identity.put_void()))) return;
  std::lock_guard lock(g_runsMutex);
  std::erase_if(g_runs, [&](auto& run) {
    std::shared_ptr<State> older = run.second.lock();
    if (older && run.first == identity.get()) older->Stop();
    return !older || older->finished || run.first == identity.get();
  });
  // The worker keeps the page registered, so the identity is not reused while the run may write.
  g_runs.emplace_back(identity.get(), state);
}

}  // namespace

GrabLinksThread::GrabLinksThread(IHTMLDocument2* document, std::vector<std::wstring> urls)
    : state_(std::make_shared<State>()) {
  TakeOverPage(document, state_);
  auto* worker = new Worker(state_, std::move(urls));
  if (worker->Register(document) && worker->Start()) return;
  delete worker;
  state_->finished = true;
}

GrabLinksThread::~GrabLinksThread() { Stop(); }

void GrabLinksThread::Stop() { state_->Stop(); }
bool GrabLinksThread::Finished() const { return state_->finished; }
int GrabLinksThread::Fetched() const { return state_->fetched; }

GrabLinksProgress GrabLinksThread::Progress() {
  std::lock_guard lock(g_progressMutex);
  return g_progress;
}
