#include "core/tasks/blocking_pool.hpp"

namespace noralux::tasks {

BlockingPool::BlockingPool(ipc::PostToMain post_to_main) : post_to_main_(std::move(post_to_main)) {}

BlockingPool::~BlockingPool() {
  std::list<Worker> remaining;
  {
    std::lock_guard lock(mutex_);
    remaining.swap(workers_);
  }
  for (auto& worker : remaining) {
    if (worker.thread.joinable())
      worker.thread.join();
  }
}

void BlockingPool::reap_finished_locked() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->finished) {
      // The worker has left its job; join is immediate.
      if (it->thread.joinable())
        it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void BlockingPool::start(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  reap_finished_locked();
  auto& worker = workers_.emplace_back();
  Worker* slot = &worker;  // list nodes do not move
  worker.thread = std::thread([this, slot, job = std::move(job)]() mutable {
    job();
    job = nullptr;  // release captured state before signalling the end
    std::lock_guard done_lock(mutex_);
    slot->finished = true;
  });
}

std::size_t BlockingPool::live_workers() {
  std::lock_guard lock(mutex_);
  reap_finished_locked();
  return workers_.size();
}

}  // namespace noralux::tasks
