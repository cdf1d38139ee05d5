#pragma once
// Stands in for the main loop in tests: tasks posted from workers queue up here
// and run on the test thread.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "core/ipc/reply.hpp"

namespace noralux::test_support {

class FakeMainLoop {
 public:
  ipc::PostToMain poster() {
    return [this](std::function<void()> task) {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      ready_.notify_all();
    };
  }

  // Runs the next posted task; false when none comes within ten seconds.
  bool run_one() { return run_next(std::chrono::steady_clock::now() + kPatience); }

  // Runs `count` posted tasks; false when one of them does not come in time.
  bool run(std::size_t count) {
    for (std::size_t done = 0; done < count; ++done) {
      if (!run_one())
        return false;
    }
    return true;
  }

  // Runs posted tasks until `done` holds; false when ten seconds pass first.
  bool run_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
      if (!run_next(deadline))
        return false;
    }
    return true;
  }

 private:
  static constexpr std::chrono::seconds kPatience{10};

  bool run_next(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_until(lock, deadline, [&] { return !tasks_.empty(); }))
      return false;
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    return true;
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace noralux::test_support
