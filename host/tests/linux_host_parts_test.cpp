// Small parts of the Linux backend: the invoke key source, the context thread's
// stack, main-loop posting and the event listeners.
#include <glib.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <set>
#include <thread>

#include "core/bridge/bridge_script.hpp"
#include "platform/linux/big_stack_thread.hpp"
#include "platform/linux/bridge_template.hpp"
#include "platform/linux/event_hub.hpp"
#include "platform/linux/invoke_key_source.hpp"
#include "platform/linux/main_thread.hpp"

namespace noralux::platform {
namespace {

// render_invoke_key turns each drawn key into 20 characters. Eight draws must give eight distinct
// texts, which catches a source that returns a fixed value.
TEST(InvokeKey, SixteenFreshBytesRenderedAsTwentyCharacters) {
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    auto key = draw_invoke_key();
    ASSERT_TRUE(key.ok()) << key.error();
    const std::string text = bridge::render_invoke_key(key.value());
    EXPECT_EQ(text.size(), 20u);
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 8u);
}

// build_bridge_script replaces both placeholders in the template and inserts the values as
// single-quoted script strings.
TEST(BridgeTemplate, EveryPlaceholderIsFilled) {
  const std::string script =
      bridge::build_bridge_script(bridge_script_template(), "KEYKEYKEYKEYKEYKEY12", "windows");
  EXPECT_EQ(script.find("__NORALUX_INVOKE_KEY__"), std::string::npos);
  EXPECT_EQ(script.find("__NORALUX_OS_NAME__"), std::string::npos);
  EXPECT_NE(script.find("'KEYKEYKEYKEYKEYKEY12'"), std::string::npos);
  EXPECT_NE(script.find("'windows'"), std::string::npos);
}

// The job runs on another thread and reads back its own stack size, which must be at least
// kContextStackBytes. It then writes both ends of a 6 MiB local array.
TEST(ContextThread, RunsTheJobOnAStackOfTheAskedSize) {
  std::size_t stack = 0;
  bool other_thread = false;
  const auto caller = std::this_thread::get_id();
  auto ran = run_on_thread_with_stack(kContextStackBytes, [&] {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    other_thread = std::this_thread::get_id() != caller;
    // Deep enough to overflow a small stack, well inside 8 MiB.
    volatile char big[6 * 1024 * 1024];
    big[0] = 1;
    big[sizeof big - 1] = 1;
  });
  ASSERT_TRUE(ran.ok()) << ran.error();
  EXPECT_TRUE(other_thread);
  EXPECT_GE(stack, kContextStackBytes);
}

// A 16-byte stack cannot be created, so the call reports failure and the job never starts.
TEST(ContextThread, AnImpossibleStackIsReportedNotRun) {
  bool ran_job = false;
  auto ran = run_on_thread_with_stack(16, [&] { ran_job = true; });
  EXPECT_FALSE(ran.ok());
  EXPECT_FALSE(ran_job);
}

// An exception thrown by the job is rethrown to the caller from run_on_thread_with_stack.
TEST(ContextThread, AnExceptionComesBackToTheCaller) {
  EXPECT_THROW(
      (void)run_on_thread_with_stack(kContextStackBytes, [] { throw std::runtime_error("x"); }),
      std::runtime_error);
}

// The poster queues tasks on the default GLib main context. Tasks run only once the loop runs, in
// the order they were posted, and on the loop's thread even when posted from a worker. The
// worker's task quits the loop, which works because it was posted last.
TEST(MainThreadPoster, RunsLaterOnTheLoopFromAnyThread) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  const auto post = main_thread_poster();
  std::vector<std::string> order;
  std::thread::id ran_on;
  post([&] { order.push_back("main"); });
  order.push_back("after post");  // posting never runs the task inline
  std::thread worker([&] {
    post([&] {
      ran_on = std::this_thread::get_id();
      order.push_back("worker");
      g_main_loop_quit(loop);
    });
  });
  worker.join();
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  EXPECT_EQ(order, (std::vector<std::string>{"after post", "main", "worker"}));
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

// listen takes a page, an event name and a callback id and returns a listener id. emit returns one
// delivery per matching listener, here in listening order, each carrying the event, the listener
// id and the payload. unlisten succeeds once, and only for the owning page with the right event
// name; page_gone drops all of that page's listeners.
TEST(EventHubTest, DeliversToListenersOfTheEventAndForgetsGonePages) {
  EventHub hub;
  const auto first = hub.listen(1, std::string(kResizeEvent), 10);
  const auto second = hub.listen(2, std::string(kResizeEvent), 20);
  hub.listen(1, "other", 30);
  const nlohmann::json payload{{"width", 1920}, {"height", 1080}};

  auto deliveries = hub.emit(kResizeEvent, payload);
  ASSERT_EQ(deliveries.size(), 2u);
  EXPECT_EQ(deliveries[0].page, 1u);
  EXPECT_EQ(deliveries[0].callback, 10u);
  EXPECT_EQ(deliveries[0].value,
            (nlohmann::json{{"event", kResizeEvent}, {"id", first}, {"payload", payload}}));
  EXPECT_EQ(deliveries[1].callback, 20u);

  // Another page cannot end a listener it does not own; the wrong event name neither.
  EXPECT_FALSE(hub.unlisten(1, kResizeEvent, second));
  EXPECT_FALSE(hub.unlisten(2, "other", second));
  EXPECT_TRUE(hub.unlisten(2, kResizeEvent, second));
  EXPECT_FALSE(hub.unlisten(2, kResizeEvent, second));

  hub.page_gone(1);
  EXPECT_EQ(hub.size(), 0u);
  EXPECT_TRUE(hub.emit(kResizeEvent, payload).empty());
}

}  // namespace
}  // namespace noralux::platform
