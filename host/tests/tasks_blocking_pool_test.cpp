/*
 * Tests a pool that runs work on separate threads and hands each result, as an optional, to a
 * completion callback that runs on the main loop. A fake loop supplies the poster, and each test
 * asks it to run the two expected completions. A job that throws completes with an empty optional
 * instead of propagating the exception. Jobs may run at the same time, and finished worker threads
 * are reaped.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/tasks/blocking_pool.hpp"
#include "fake_main_loop.hpp"

namespace {

using noralux::test_support::FakeMainLoop;

TEST(BlockingPool, DeliversValuesOnTheMainLoopAndNulloptWhenWorkThrows) {
  FakeMainLoop loop;
  noralux::tasks::BlockingPool pool(loop.poster());
  const auto main_thread = std::this_thread::get_id();
  std::thread::id work_thread;
  std::optional<int> value;
  // It starts at 1 so the check can tell that the callback really stored an empty optional.
  std::optional<int> thrown = 1;
  bool done_on_main = false;

  pool.run<int>(
      [&] {
        work_thread = std::this_thread::get_id();
        return 42;
      },
      [&](std::optional<int> outcome) {
        value = outcome;
        done_on_main = std::this_thread::get_id() == main_thread;
      });
  pool.run<int>([]() -> int { throw std::runtime_error("broken"); },
                [&](std::optional<int> outcome) { thrown = outcome; });
  ASSERT_TRUE(loop.run(2));

  EXPECT_EQ(value, 42);
  EXPECT_NE(work_thread, main_thread);
  EXPECT_TRUE(done_on_main);
  EXPECT_FALSE(thrown.has_value());
}

TEST(BlockingPool, JobsRunInParallelAndFinishedWorkersAreReaped) {
  FakeMainLoop loop;
  noralux::tasks::BlockingPool pool(loop.poster());
  std::mutex mutex;
  std::condition_variable both_started;
  int started = 0;
  // Each job waits until the other has started: only parallel workers get past.
  auto job = [&] {
    std::unique_lock lock(mutex);
    ++started;
    both_started.notify_all();
    // With the predicate, a timeout returns false, so a pool that runs jobs one after another
    // fails the check instead of hanging.
    return both_started.wait_for(lock, std::chrono::seconds(10), [&] { return started == 2; });
  };
  int finished = 0;
  bool all_met = true;
  for (int i = 0; i < 2; ++i) {
    pool.run<bool>(job, [&](std::optional<bool> met) {
      ++finished;
      all_met = all_met && met.value_or(false);
    });
  }
  ASSERT_TRUE(loop.run(2));
  EXPECT_EQ(finished, 2);
  EXPECT_TRUE(all_met);
  // Workers are polled for up to 100 × 10 ms, about one second, because they may still be exiting
  // after their callbacks have run.
  for (int i = 0; i < 100 && pool.live_workers() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(pool.live_workers(), 0u);
}

}  // namespace
