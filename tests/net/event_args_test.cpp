/*
 * Checks how queued events reach their listeners: a test queues events by hand, and
 * TEventArgs::Update hands them out one after another, each to the listeners in the order they
 * were added. A listener is tied to an engine::Trackable owner, and it ends when it is removed or
 * when that owner is destroyed. The queue and the listener list are static, while the owners a, b
 * and c belong to the fixture and die with each test. What the listeners write to seen shows both
 * order and omissions.
 */
#include "net/event_args.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/debug_log.h"
#include "engine/component.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/headless/harness.h"

namespace {

using IDs = TEventArgs::IDs;

class EventQueue : public ::testing::Test {
 protected:
  static void Queue(IDs id) { TEventArgs::EventQueue().emplace_back(id); }

  // A listener that writes "<name>:<id>" for every event it sees.
  void Listen(const engine::Trackable* owner, const std::string& name) {
    // The name is captured by value because the parameter is gone by the time an event arrives.
    // Capturing the fixture works because the owners passed in are its own members and cannot
    // outlive it.
    TEventArgs::Add_OnEventArgs(owner, [this, name](const TEventArgs& e) {
      seen.push_back(name + ":" + std::to_string(static_cast<int>(e.ID)));
    });
  }

  std::vector<std::string> seen;
  // Declared after seen, so they are destroyed before it and no listener is left that could write
  // to a dead vector.
  engine::Trackable a, b, c;  // listener owners
};

TEST_F(EventQueue, EveryEventGoesToEveryListenerInOrder) {
  Listen(&a, "a");
  Listen(&b, "b");
  Queue(IDs::Ret_Login);
  Queue(IDs::Ret_Title_Data);
  EXPECT_TRUE(seen.empty()) << "nothing before the frame tick";
  TEventArgs::Update();
  // Events form the outer loop and listeners the inner one: both listeners get Ret_Login (2)
  // before either gets Ret_Title_Data (6).
  EXPECT_EQ(seen, (std::vector<std::string>{"a:2", "b:2", "a:6", "b:6"}));
  EXPECT_TRUE(TEventArgs::EventQueue().empty());
}

TEST_F(EventQueue, EventsWithoutListenersAreDropped) {
  Queue(IDs::Ret_Login);
  TEventArgs::Update();
  // The event was already used up by the first Update, so a listener added afterwards gets nothing
  // from the second one.
  Listen(&a, "a");
  TEventArgs::Update();
  EXPECT_TRUE(seen.empty());
}

TEST_F(EventQueue, RemovalInsideAHandlerTakesEffectFromTheNextEvent) {
  TEventArgs::Add_OnEventArgs(&a, [this](const TEventArgs& e) {
    seen.push_back("a:" + std::to_string(static_cast<int>(e.ID)));
    // The handler removes itself and then goes on using its captures, so the stored callable has
    // to stay alive until it returns. The list also changes while an event is being delivered: c,
    // added here, is not called for event 2 and starts with event 16.
    TEventArgs::Remove_OnEventArgs(&a);
    TEventArgs::Remove_OnEventArgs(&b);
    Listen(&c, "c");
  });
  Listen(&b, "b");
  Queue(IDs::Ret_Login);
  Queue(IDs::Ret_Play_Game);
  TEventArgs::Update();
  // b was read with the list before the calls: it still gets the first event.
  EXPECT_EQ(seen, (std::vector<std::string>{"a:2", "b:2", "c:16"}));
}

TEST_F(EventQueue, RemovingTakesOutTheLastEntryOfThatOwner) {
  Listen(&a, "first");
  Listen(&b, "b");
  Listen(&a, "second");
  // One call takes out one entry, the newest of that owner. Of the three listeners "second" goes
  // and "first" stays, so an owner that listens twice needs two removals.
  TEventArgs::Remove_OnEventArgs(&a);
  TEventArgs::Remove_OnEventArgs(&c);  // not listening: nothing changes
  EXPECT_EQ(TEventArgs::Listener_Count(), 2u);
  Queue(IDs::Ret_Use_Hint);
  TEventArgs::Update();
  EXPECT_EQ(seen, (std::vector<std::string>{"first:15", "b:15"}));
}

TEST_F(EventQueue, EventsQueuedDuringDeliveryArriveInTheSameUpdate) {
  TEventArgs::Add_OnEventArgs(&a, [this](const TEventArgs& e) {
    seen.push_back(std::to_string(static_cast<int>(e.ID)));
    // The new event is queued while Update is running and is delivered before that call returns.
    // The check on the id ends the chain after one step.
    if (e.ID == IDs::Ret_Login) Queue(IDs::Ret_Title_Data);
  });
  Queue(IDs::Ret_Login);
  TEventArgs::Update();
  EXPECT_EQ(seen, (std::vector<std::string>{"2", "6"}));
}

TEST_F(EventQueue, AThrowingHandlerIsLoggedAndDeliveryGoesOn) {
  std::vector<std::string> log;
  const auto previous = quellor::SetDebugLogSink([&](std::string_view line) { log.emplace_back(line); });
  TEventArgs::Add_OnEventArgs(&a, [](const TEventArgs&) { throw std::runtime_error("boom"); });
  Listen(&b, "b");
  Queue(IDs::Ret_Login);
  Queue(IDs::Ret_Disconnect);
  TEventArgs::Update();
  // The earlier sink goes back before the checks, because a failing ASSERT leaves the test at once
  // and would leave a sink installed that writes to the dead local log.
  quellor::SetDebugLogSink(previous);
  // For both events the throw from a is caught before b is called. The listener a also stays
  // registered, which is why two lines are logged, one for each event.
  EXPECT_EQ(seen, (std::vector<std::string>{"b:2", "b:1"}));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Error:Ret_Login handler: boom");
}

// A screen that listens with a handler capturing `this`, as screens do.
struct TScreen : engine::Trackable {
  void Listen() {
    TEventArgs::Add_OnEventArgs(this, [this](const TEventArgs& e) { handled.push_back(e.ID); });
  }
  std::vector<IDs> handled;
};

// Under ASan a call on a destroyed screen is a use after free, so these fail loudly
// when a listener outlives its owner.
TEST_F(EventQueue, AListenerWhoseOwnerIsDestroyedIsSkippedAndDropped) {
  auto screen = std::make_unique<TScreen>();
  screen->Listen();
  Listen(&a, "a");
  Queue(IDs::Ret_Login);
  TEventArgs::Update();
  EXPECT_EQ(screen->handled, std::vector<IDs>{IDs::Ret_Login});
  screen.reset();  // gone without removing its listener
  // No Update has run since the screen died, yet its listener is no longer counted.
  EXPECT_EQ(TEventArgs::Listener_Count(), 1u);
  Queue(IDs::Ret_Title_Data);
  TEventArgs::Update();
  EXPECT_EQ(seen, (std::vector<std::string>{"a:2", "a:6"}));
  // A new owner at any address gets only its own listener.
  TScreen next;
  next.Listen();
  Queue(IDs::Ret_Play_Game);
  TEventArgs::Update();
  EXPECT_EQ(next.handled, std::vector<IDs>{IDs::Ret_Play_Game});
  EXPECT_EQ(TEventArgs::Listener_Count(), 2u);
}

TEST_F(EventQueue, AnOwnerDestroyedByAnEarlierHandlerMissesThatEvent) {
  auto later = std::make_unique<TScreen>();
  // Here the owner dies between two calls for the same event. Whether an owner still lives must
  // therefore be checked right before its handler is called, not once at the start of the event.
  TEventArgs::Add_OnEventArgs(&a, [&later](const TEventArgs&) { later.reset(); });
  later->Listen();
  Queue(IDs::Ret_Login);
  TEventArgs::Update();
  EXPECT_EQ(later, nullptr);
  EXPECT_EQ(TEventArgs::Listener_Count(), 1u);
}

TEST_F(EventQueue, AListenerWithoutOwnerIsRefused) {
  std::vector<std::string> log;
  const auto previous = quellor::SetDebugLogSink([&](std::string_view line) { log.emplace_back(line); });
  // Without an owner nothing could end the listener when its captures die, so it is turned away
  // with a logged line and no exception.
  TEventArgs::Add_OnEventArgs(nullptr, [this](const TEventArgs&) { seen.push_back("none"); });
  quellor::SetDebugLogSink(previous);
  Queue(IDs::Ret_Login);
  TEventArgs::Update();
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(log, std::vector<std::string>{"Error:TEventArgs.Add_OnEventArgs without an owner"});
}

// The way a screen goes: its object is destroyed in the scene, its listener with it.
class TListening_Window : public engine::Behaviour {
 public:
  std::vector<IDs> handled;

 protected:
  void OnCreate() override {
    TEventArgs::Add_OnEventArgs(this, [this](const TEventArgs& e) { handled.push_back(e.ID); });
  }
};

TEST_F(EventQueue, AScreensListenerEndsWithItsGameObject) {
  engine::HarnessOptions options;
  options.real_fonts = false;
  engine::Harness h(options);
  engine::GameObject& screen = h.Scene().CreateObject("Listening_Window");
  auto& window = screen.AddComponent<TListening_Window>();
  h.Step();
  Queue(IDs::Ret_Login);
  TEventArgs::Update();
  EXPECT_EQ(window.handled, std::vector<IDs>{IDs::Ret_Login});
  // The reference window is valid only up to the deletion, so what it handled is checked before
  // this point, and afterwards only the listener count is.
  screen.Destroy();
  h.Step();  // deleted at the end of the frame
  EXPECT_EQ(h.FindAny("Listening_Window"), nullptr);
  Queue(IDs::Ret_Title_Data);
  TEventArgs::Update();
  EXPECT_EQ(TEventArgs::Listener_Count(), 0u);
}

TEST(EventArgsParams, AddGetAndTypedGet) {
  TEventArgs e(IDs::Ret_LeaderBoard_Data);
  EXPECT_TRUE(e.FParams.empty());
  EXPECT_TRUE(e.Add("Idx", 7));
  // The refused add leaves the first value in place, so the key still gives 7.
  EXPECT_FALSE(e.Add("Idx", 8)) << "a second add of a key is refused";
  EXPECT_EQ(e.Get<int>("Idx"), 7);
  EXPECT_EQ(e.Get("Missing"), nullptr);
  EXPECT_EQ(e.Get<int>("Missing"), std::nullopt);
  // The typed Get gives nullopt for a wrong type as well as for a missing key. The untyped Get
  // tells the two apart, since it returns null only for the missing one.
  EXPECT_EQ(e.Get<std::string>("Idx"), std::nullopt);
  ASSERT_NE(e.Get("Idx"), nullptr);
}

}  // namespace
