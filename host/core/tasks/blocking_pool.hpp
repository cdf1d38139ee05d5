#pragma once
// Blocking work off the main thread: each job runs on its own worker thread and
// its outcome is handed back to the main thread through PostToMain.
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "core/ipc/reply.hpp"

namespace noralux::tasks {

class BlockingPool {
 public:
  explicit BlockingPool(ipc::PostToMain post_to_main);
  // Leaves workers that are still running to finish on their own: at exit a
  // command blocked in the secret store or a child process must not hold the
  // process up. Their results are not delivered once the main loop has stopped.
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Runs `work` on a worker; `done` runs on the main thread with its value, or
  // with nullopt when the work did not complete (it threw).
  template <class T>
  void run(std::function<T()> work, std::function<void(std::optional<T>)> done) {
    start([post = post_to_main_, work = std::move(work), done = std::move(done)]() mutable {
      std::optional<T> outcome;
      try {
        outcome.emplace(work());
      } catch (...) {
        outcome.reset();
      }
      post([done = std::move(done), outcome = std::move(outcome)]() mutable {
        done(std::move(outcome));
      });
    });
  }

  // Workers started and not yet reaped (for tests).
  std::size_t live_workers();

 private:
  struct Worker {
    std::thread thread;
    bool finished = false;
  };
  // Shared with the workers, so a worker that outlives the pool stays valid.
  struct Workers {
    std::mutex mutex;
    std::list<Worker> list;
  };
  void start(std::function<void()> job);
  static void reap_finished_locked(Workers& workers);

  ipc::PostToMain post_to_main_;
  std::shared_ptr<Workers> workers_ = std::make_shared<Workers>();
};

}  // namespace noralux::tasks
