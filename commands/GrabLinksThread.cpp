#include "commands/GrabLinksThread.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "commands/GrabLinksMarkup.h"
#include "commands/RequestTask.h"
#include "extraction/HtmlExtractor.h"
#include "host/Module.h"
#include "settings/ThreadImpl.h"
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
  State()
      : wake(CreateEventW(nullptr, TRUE, FALSE, nullptr)), taskEnded(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  ~State() {
    if (wake) CloseHandle(wake);
    if (taskEnded) CloseHandle(taskEnded);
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

  // Until a fetch ends (or less when stopped meanwhile), at most the given time. Fetches that end
  // close together are taken together: the page is written once for them.
  void AwaitTask(DWORD milliseconds) const {
    if (!wake || !taskEnded) return Pause(milliseconds);
    const HANDLE both[2] = {wake, taskEnded};
    if (WaitForMultipleObjects(2, both, FALSE, milliseconds) == WAIT_OBJECT_0 + 1) Pause(kGatherMs);
  }

  static constexpr DWORD kGatherMs = 20;
  const HANDLE wake;
  const HANDLE taskEnded;
  std::atomic<bool> stopped{false};
  std::atomic<bool> finished{false};
  std::atomic<int> fetched{0};
};

namespace {

using State = GrabLinksThread::State;

// The worker's one way into the page: each call runs on the tab's thread as a whole, so a merged
// page reaches its section in one step and the tab never lays the page out between the parts of
// one merge. Made on the tab's thread and reached from the worker through the global interface
// table; a stop seen on the tab's thread keeps every later write off the page.
class SectionWriter : public vl::ComObject<IDispatch> {
 public:
  static constexpr DISPID kWrite = 1;   // (index, header, content)
  static constexpr DISPID kRecalc = 2;  // ()

  SectionWriter(ComPtr<IHTMLDocument2> document, std::shared_ptr<State> state)
      : document_(std::move(document)), state_(std::move(state)) {}

  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    if (!params) return E_INVALIDARG;
    auto document3 = document_.As<IHTMLDocument3>();
    if (!document3) return E_FAIL;
    if (state_->stopped) return S_FALSE;
    if (id == kRecalc) return document3->recalc(VARIANT_TRUE);
    if (id != kWrite || params->cArgs % 3 != 0) return E_INVALIDARG;
    // Three arguments a section (index, header, content); the arguments come last first.
    for (UINT first = params->cArgs; first >= 3; first -= 3) {
      const VARIANT* arg = params->rgvarg + first - 3;
      if (arg[2].vt != VT_I4 || arg[1].vt != VT_BSTR || arg[0].vt != VT_BSTR) return E_INVALIDARG;
      WriteSection(document3.get(), static_cast<std::size_t>(arg[2].lVal), arg[1].bstrVal, arg[0].bstrVal);
    }
    return S_OK;
  }

 private:
  static void WriteSection(IHTMLDocument3* document, std::size_t index, const std::wstring& header,
                           const std::wstring& content) {
    ComPtr<IHTMLElement> headerElement, contentElement;
    // A section removed from the page in the meantime takes nothing.
    if (FAILED(document->getElementById(grablinks::HeaderId(index), headerElement.put())) ||
        FAILED(document->getElementById(grablinks::ContentId(index), contentElement.put())) || !headerElement ||
        !contentElement)
      return;
    if (!header.empty()) headerElement->put_innerHTML(header);
    if (!content.empty()) contentElement->put_innerHTML(content);
  }

  ComPtr<IHTMLDocument2> document_;
  std::shared_ptr<State> state_;
};

class Worker : public CThreadImpl<Worker> {
 public:
  Worker(std::shared_ptr<State> state, std::vector<std::wstring> urls)
      : state_(std::move(state)), urls_(std::move(urls)) {
    // Fewer than one acts as none; more than the links would only leave places empty.
    long number = Setting(settings::RequestNumber, registry_value::kNoSaveOnExit).value();
    number_ = static_cast<std::size_t>(std::clamp<long>(number, 0, static_cast<long>(urls_.size())));
    retry_ = static_cast<int>(Setting(settings::RequestRetry, registry_value::kNoSaveOnExit).value());
    timeout_ = static_cast<int>(Setting(settings::RequestTimeout, registry_value::kNoSaveOnExit).value());
    https_ = Setting(settings::RequestHttps, registry_value::kNoSaveOnExit).value() != 0;
    AddProgress(1, 0, static_cast<int>(urls_.size()));
  }
  ~Worker() override {
    if (git_ && cookie_) git_->RevokeInterfaceFromGlobal(cookie_);
    AddProgress(-1, 0, 0);
  }

  bool Register(IHTMLDocument2* document) {
    git_ = ComPtr<IGlobalInterfaceTable>(CVelloraModule::Instance().GlobalInterfaceTable());
    if (!git_ || !document) return false;
    auto writer = vl::MakeCom<SectionWriter>(ComPtr<IHTMLDocument2>(document), state_);
    return SUCCEEDED(git_->RegisterInterfaceInGlobal(writer.get(), IID_IDispatch, &cookie_));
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
  // What one finished fetch writes into its section.
  struct Section {
    std::size_t index;
    std::wstring header, content;
  };
  struct Slot {
    std::unique_ptr<RequestTask> task;
    std::size_t index = 0;
    // Made on the task's thread from the fetched page; read once the task has ended.
    std::shared_ptr<Section> prepared;
  };

  void Poll() {
    std::vector<Slot> slots(number_);
    std::size_t next = 0;
    while (!state_->stopped) {
      bool busy = false;
      std::vector<Section> merged;
      for (Slot& slot : slots) {
        if (slot.task && slot.task->Status() != RequestTask::kFetching) {
          slot.task->Join();
          if (!state_->stopped) merged.push_back(Merge(*slot.task, slot.index, std::move(slot.prepared)));
          slot.task.reset();
        }
        if (!slot.task && next < urls_.size() && !state_->stopped) {
          slot.task = std::make_unique<RequestTask>(urls_[next], timeout_, retry_, https_);
          slot.index = next++;
          // The content finder works on each page on its fetch's own thread, all at once.
          auto prepared = std::make_shared<Section>(Section{slot.index, {}, {}});
          slot.task->OnFetched([prepared](const RequestTask& task) { Extract(task, *prepared); });
          slot.task->SignalWhenEnded(state_->taskEnded);
          slot.prepared = std::move(prepared);
          slot.task->Launch();
        }
        busy = busy || slot.task;
      }
      // The pages found at one poll reach the page together: the tab lays it out at most once
      // for them, however many there are.
      Write(merged);
      if (!busy) {
        if (merged_) Recalculate();
        break;
      }
      // No later than the next poll, and as soon as a fetch ends.
      state_->AwaitTask(kPollMs);
    }
    // Stopped early: every fetch is told to end first, so they all wind down together.
    for (Slot& slot : slots)
      if (slot.task) slot.task->Abort();
    for (Slot& slot : slots)
      if (slot.task) slot.task->Join();
  }

  // The header and content a fetched page gives its section.
  static void Extract(const RequestTask& task, Section& section) {
    std::vector<std::wstring> found = ExtractFromHtml(task.Url(), task.GetPageText(), true);
    if (found.size() < 2) {
      section.content = grablinks::kCantGrab;
      return;
    }
    section.header = grablinks::HeaderMarkup(task.Url(), found[0]);
    std::vector<std::wstring> items;
    for (std::size_t i = 1; i < found.size(); ++i) items.push_back(grablinks::CleanFetchedMarkup(task.Url(), found[i]));
    section.content = grablinks::ContentMarkup(items);
  }

  static Section Merge(const RequestTask& task, std::size_t index, std::shared_ptr<Section> prepared) {
    if (task.Status() == RequestTask::kFailed || !prepared) return {index, L"", grablinks::kLoadTimeout};
    Section section = std::move(*prepared);
    section.index = index;
    return section;
  }

  // One call, carried out on the tab's thread.
  void Write(const std::vector<Section>& sections) {
    if (sections.empty()) return;
    // Three arguments a section, the last one first.
    std::vector<VARIANT> args;
    args.reserve(sections.size() * 3);
    for (auto it = sections.rbegin(); it != sections.rend(); ++it) {
      args.push_back(VARIANT::FromString(it->content));
      args.push_back(VARIANT::FromString(it->header));
      args.push_back(VARIANT::FromInt(static_cast<LONG>(it->index)));
    }
    CallWriter(SectionWriter::kWrite, args.data(), static_cast<UINT>(args.size()));
    merged_ = true;
    state_->fetched += static_cast<int>(sections.size());
    AddProgress(0, static_cast<int>(sections.size()), 0);
  }

  // Once, after the last merge: a recalculation lays the whole readable page out, which after
  // every merge would cost the tab far more than the merges themselves. Whatever reads geometry
  // in between lays the page out lazily anyway.
  void Recalculate() { CallWriter(SectionWriter::kRecalc, nullptr, 0); }

  void CallWriter(DISPID id, VARIANT* args, UINT count) {
    ComPtr<IDispatch> writer;
    if (state_->stopped || FAILED(git_->GetInterfaceFromGlobal(cookie_, IID_IDispatch, writer.put_void()))) return;
    DISPPARAMS params;
    params.rgvarg = args;
    params.cArgs = count;
    writer->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
  }

  ModuleLock moduleLock_;
  std::shared_ptr<State> state_;
  std::vector<std::wstring> urls_;
  std::size_t number_ = 0;
  int retry_ = 0;
  int timeout_ = 0;
  bool https_ = true;
  bool merged_ = false;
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
