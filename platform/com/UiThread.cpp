// A tab's UI thread: runs posted tasks itself and hands window messages to the window manager.
#include <atomic>
#include <future>

#include "ApartmentImpl.h"

namespace vl {

namespace {
std::atomic<MessageDispatcher> dispatcher{nullptr};

void RunLoop(Apartment& apartment) {
  QueuedItem item;
  while (apartment.Get(&item, Apartment::Clock::time_point::max())) {
    try {
      if (item.task) item.task();
      else if (MessageDispatcher d = dispatcher.load()) d(item);
    } catch (...) {
      // a failing task must not take the tab's thread with it
    }
    item = QueuedItem();
  }
}
}  // namespace

void SetMessageDispatcher(MessageDispatcher d) { dispatcher.store(d); }

UiThread::UiThread(std::function<void()> init) {
  auto ready = std::make_shared<std::promise<std::shared_ptr<Apartment>>>();
  auto started = ready->get_future();
  thread_ = std::thread([ready, init = std::move(init)] {
    CoInitialize(nullptr);
    auto apartment = Apartment::Current();
    ready->set_value(apartment);
    if (init) {
      try {
        init();
      } catch (...) {
      }
    }
    RunLoop(*apartment);
    CoUninitialize();
    // Work on the thread may have initialised COM once more and not undone it (a library's
    // start-up): the apartment still ends here, while the thread's other state is alive, not
    // at thread exit after it.
    ApartmentImpl::ShutdownCurrent();
  });
  apartment_ = started.get();
}

UiThread::~UiThread() {
  Quit();
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();  // destroyed from its own task: the loop ends on its own
  else thread_.join();
}

bool UiThread::WaitIdle(std::chrono::milliseconds timeout) {
  return ApartmentImpl::Of(*apartment_).WaitIdle(Apartment::Clock::now() + timeout) && !apartment_->HasEnded();
}

void UiThread::Quit() { apartment_->End(); }

}  // namespace vl
