/*
 * Runs work on threads that each own an apartment, a queue of tasks and window messages, and
 * checks which thread does the work, in what order and what happens at the end. Call waits for its
 * function to finish, while PostTask and Post only queue. When an apartment ends, a waiting Call
 * is answered with RPC_E_DISCONNECTED and its function is dropped, but tasks posted earlier still
 * run on their thread. Most tests therefore block the thread with a gate, queue work behind it and
 * end the apartment before opening the gate.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "vl/apartment.h"

using vl::Apartment;
using vl::QueuedItem;
using vl::UiThread;

TEST(Apartment, CallFromWorkerRunsOnOwnerThreadAndNestedCallRunsDirectly) {
  UiThread ui;
  std::thread::id ranOn, nestedOn;
  HRESULT nested = E_FAIL;
  std::thread worker([&] {
    EXPECT_EQ(ui.Call([&] {
      ranOn = std::this_thread::get_id();
      // Already on the owner's thread, so the call must run at once. Queued, it would wait for the
      // very thread that is waiting for it.
      nested = ui.Call([&] { nestedOn = std::this_thread::get_id(); });
    }),
              S_OK);
  });
  worker.join();
  EXPECT_EQ(ranOn, ui.apartment()->ThreadId());
  EXPECT_EQ(nested, S_OK);
  EXPECT_EQ(nestedOn, ui.apartment()->ThreadId());
}

// While it waits for b, a has to serve calls coming back to it, or both threads would wait for
// each other for good. The innermost function runs on a's thread, inside a's own waiting call.
TEST(Apartment, MutualCallsBetweenTwoApartmentsComplete) {
  UiThread a, b;
  std::vector<int> order;
  std::thread::id innermost;
  HRESULT ab = E_FAIL, ba = E_FAIL;
  ASSERT_EQ(a.Call([&] {
    order.push_back(1);
    ab = b.Call([&] {
      order.push_back(2);
      ba = a.Call([&] {  // a waits for b: it must still serve this
        order.push_back(3);
        innermost = std::this_thread::get_id();
      });
    });
  }),
            S_OK);
  EXPECT_EQ(ab, S_OK);
  EXPECT_EQ(ba, S_OK);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(innermost, a.apartment()->ThreadId());
}

TEST(Apartment, EndedApartmentAnswersDisconnectedAndRunsNothing) {
  UiThread ui;
  std::promise<void> release;
  auto gate = release.get_future().share();
  std::promise<void> busy;
  // The task takes its own copy of the gate and stays in it, which keeps everything queued later
  // from running.
  ASSERT_TRUE(ui.apartment()->PostTask([&, gate] {
    busy.set_value();
    gate.wait();
  }));
  busy.get_future().wait();

  // queued behind the busy task, then dropped by End
  std::atomic<bool> ran{false};
  auto pending = std::async(std::launch::async, [&] { return ui.Call([&] { ran = true; }); });
  while (ui.apartment()->IsIdle() || !ui.apartment()->Peek(nullptr, false)) std::this_thread::yield();
  // Ends the apartment while its thread is still stuck in the task.
  ui.Quit();
  EXPECT_EQ(pending.get(), RPC_E_DISCONNECTED);
  // Opened only after the waiting caller has its answer, which proves that the answer does not
  // depend on the busy thread. Without it the thread could never finish.
  release.set_value();

  EXPECT_TRUE(ui.apartment()->HasEnded());
  EXPECT_EQ(ui.Call([&] { ran = true; }), RPC_E_DISCONNECTED);
  EXPECT_FALSE(ui.apartment()->PostTask([&] { ran = true; }));
  EXPECT_FALSE(ran);
}

TEST(Apartment, ThreadExitEndsItsApartment) {
  std::shared_ptr<Apartment> gone;
  // Asking for the current apartment makes one on a plain thread. The shared pointer keeps the
  // object alive after the thread, so it can still be asked and says that it has ended.
  std::thread([&] { gone = Apartment::Current(); }).join();
  ASSERT_TRUE(gone);
  EXPECT_TRUE(gone->HasEnded());
  bool ran = false;
  EXPECT_EQ(gone->Call([&] { ran = true; }), RPC_E_DISCONNECTED);
  EXPECT_FALSE(ran);
}

TEST(Apartment, QueueOnAPlainThread) {
  std::thread([] {
    auto apt = Apartment::Current();
    EXPECT_EQ(Apartment::CurrentIfAny(), apt);
    QueuedItem item;
    auto start = Apartment::Clock::now();
    // With nothing queued, Get waits until the deadline and then reports that it has no item.
    EXPECT_FALSE(apt->Get(&item, start + std::chrono::milliseconds(20)));
    EXPECT_GE(Apartment::Clock::now() - start, std::chrono::milliseconds(20));

    QueuedItem message;
    message.message = 0x0400;
    message.wParam = 7;
    int runs = 0;
    ASSERT_TRUE(apt->Post(message));
    ASSERT_TRUE(apt->PostTask([&] { ++runs; }));
    // Looks without removing, so the message is still at the front when the tasks run.
    ASSERT_TRUE(apt->Peek(&item, false));
    EXPECT_EQ(item.message, 0x0400u);
    apt->RunPendingTasks();  // the task runs, the window message stays for the message loop
    EXPECT_EQ(runs, 1);
    ASSERT_TRUE(apt->Peek(&item, true));
    EXPECT_EQ(item.wParam, 7u);
    EXPECT_FALSE(item.task);
    // The message was taken out and the task had run before, so the queue is empty.
    EXPECT_FALSE(apt->Peek(&item, false));
  }).join();
}

TEST(Apartment, UiThreadHandsWindowMessagesToTheDispatcher) {
  // Static because the dispatcher captures nothing and can only reach variables of that kind.
  static std::atomic<int> seen;
  static std::thread::id seenOn;
  seen = 0;
  vl::SetMessageDispatcher([](const QueuedItem& item) {
    seen += static_cast<int>(item.wParam);
    seenOn = std::this_thread::get_id();
  });
  std::thread::id initOn;
  {
    UiThread ui([&] { initOn = std::this_thread::get_id(); });
    for (WPARAM w : {1, 2, 3}) {
      QueuedItem m;
      m.message = 0x0401;
      m.wParam = w;
      ASSERT_TRUE(ui.apartment()->Post(m));
    }
    ASSERT_TRUE(ui.WaitIdle());
    EXPECT_TRUE(ui.apartment()->IsIdle());
    // 1 + 2 + 3: each message was handed over once.
    EXPECT_EQ(seen, 6);
    EXPECT_EQ(seenOn, ui.apartment()->ThreadId());
    EXPECT_EQ(initOn, ui.apartment()->ThreadId());
  }
  // The inner block has already joined the UI thread, so no message can still be on its way to the
  // dispatcher.
  vl::SetMessageDispatcher(nullptr);
}

// The first call answers S_OK and the second S_FALSE, and both count. The apartment lives until
// the second CoUninitialize.
TEST(Apartment, CoInitializeIsCountedPerThread) {
  std::thread([] {
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    auto apt = Apartment::CurrentIfAny();
    ASSERT_TRUE(apt);
    CoUninitialize();
    EXPECT_FALSE(apt->HasEnded());
    CoUninitialize();
    EXPECT_TRUE(apt->HasEnded());
    EXPECT_NE(Apartment::Current(), apt);  // a later start gets a fresh apartment
  }).join();
}

// Keeps the UI thread busy in a task until the gate opens, so what is posted meanwhile waits in its queue.
bool HoldThread(UiThread& ui, std::shared_future<void> gate) {
  // Shared with the task, because this function can return while the task is still inside
  // set_value.
  auto busy = std::make_shared<std::promise<void>>();
  auto started = busy->get_future();
  if (!ui.apartment()->PostTask([busy, gate] {
        busy->set_value();
        gate.wait();
      }))
    return false;
  // Without this wait the caller could end the apartment before the task had begun, and the gate
  // would hold nothing back.
  started.wait();
  return true;
}

// Work deferred to an apartment's queue (deleting an object once no method of it is on the stack)
// must not be lost when the apartment ends before its thread got to it.
TEST(Apartment, TasksQueuedWhenItEndsRunOnItsThreadWithCOMStillUp) {
  struct Probe {
    std::thread::id* deletedOn;
    ~Probe() { *deletedOn = std::this_thread::get_id(); }
  };
  std::thread::id uiThread, ranOn, deletedOn, followUpOn;
  HRESULT comOnTask = E_FAIL;
  {
    UiThread ui;
    uiThread = ui.apartment()->ThreadId();
    std::promise<void> release;
    ASSERT_TRUE(HoldThread(ui, release.get_future().share()));
    ASSERT_TRUE(ui.apartment()->PostTask([&] {
      ranOn = std::this_thread::get_id();
      // Balanced by the next line, so the test does not change the thread's count.
      comOnTask = CoInitialize(nullptr);  // S_FALSE: the thread is still initialised
      CoUninitialize();
      // what the task defers in turn runs too
      EXPECT_TRUE(Apartment::Current()->PostTask([&] { followUpOn = std::this_thread::get_id(); }));
    }));
    // The task alone deletes this object, so a lost task would show as a deletedOn that was never
    // set.
    auto* probe = new Probe{&deletedOn};
    ASSERT_TRUE(ui.apartment()->PostTask([probe] { delete probe; }));
    // Quit comes before the release, so both tasks are still queued when the apartment is told to
    // end.
    ui.Quit();
    release.set_value();
  }  // joins the thread
  EXPECT_EQ(ranOn, uiThread);
  EXPECT_EQ(comOnTask, S_FALSE);
  EXPECT_EQ(followUpOn, uiThread);
  EXPECT_EQ(deletedOn, uiThread);
}

// Task 1 posts task 3 while task 2 is already queued, which gives 1, 2, 3 and shows that work
// added during the ending still gets its turn. After the end, a new task is refused.
TEST(Apartment, TasksLeftInTheQueueRunWhenTheThreadLetsGoOfIt) {
  enum class Ending { CoUninitialize, ThreadExit };
  for (Ending ending : {Ending::CoUninitialize, Ending::ThreadExit}) {
    SCOPED_TRACE(ending == Ending::CoUninitialize ? "CoUninitialize" : "thread exit");
    std::vector<int> order;
    std::shared_ptr<Apartment> apartment;
    std::thread([&] {
      // In the other case COM is never initialised here, and the apartment made by Current ends
      // with the thread.
      if (ending == Ending::CoUninitialize) CoInitialize(nullptr);
      apartment = Apartment::Current();
      ASSERT_TRUE(apartment->PostTask([&] {
        order.push_back(1);
        Apartment::Current()->PostTask([&] { order.push_back(3); });
      }));
      ASSERT_TRUE(apartment->PostTask([&] { order.push_back(2); }));
      if (ending == Ending::CoUninitialize) {
        CoUninitialize();
        EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));  // before CoUninitialize returns
      }
    }).join();
    // Read after the join, since in the thread exit case the tasks run while the thread is
    // finishing.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    ASSERT_TRUE(apartment);
    EXPECT_TRUE(apartment->HasEnded());
    EXPECT_FALSE(apartment->PostTask([&] { order.push_back(4); }));
  }
}

// A library loaded by the thread's work may leave COM initialised once more: the queued work still
// runs as the UI thread finishes, before the thread's own state made after the apartment is gone.
TEST(Apartment, UiThreadRunsQueuedWorkBeforeItsThreadStateGoesEvenWithCOMLeftInitialised) {
  struct ThreadState {
    std::vector<std::string>* order;
    ~ThreadState() { order->push_back("thread state gone"); }
  };
  std::vector<std::string> order;
  {
    UiThread ui([&] {
      // One extra count stays open, so the UI thread cannot rely on the count reaching zero to get
      // the queued work done.
      CoInitialize(nullptr);  // never undone
      // Made after the apartment, when this function first runs on the UI thread, and destroyed as
      // that thread exits. Queued work may still use such state, so it has to run first.
      static thread_local ThreadState state{&order};
      (void)state;
    });
    std::promise<void> release;
    ASSERT_TRUE(HoldThread(ui, release.get_future().share()));
    ASSERT_TRUE(ui.apartment()->PostTask([&] { order.push_back("queued work"); }));
    ui.Quit();
    release.set_value();
  }
  EXPECT_EQ(order, (std::vector<std::string>{"queued work", "thread state gone"}));
}
