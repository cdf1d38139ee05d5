/*
 * Starts each job on a fresh thread held in a list node of a shared Workers block. The thread
 * marks its node finished under the mutex, and start and live_workers reap such nodes by joining
 * and erasing them. Workers hold their own reference to the block, so a detached worker can still
 * mark its node after the pool is gone.
 */
#include "core/tasks/blocking_pool.hpp"

namespace noralux::tasks {

BlockingPool::BlockingPool(ipc::PostToMain post_to_main) : post_to_main_(std::move(post_to_main)) {}

BlockingPool::~BlockingPool() {
  std::lock_guard lock(workers_->mutex);
  for (auto& worker : workers_->list) {
    if (!worker.thread.joinable())
      continue;
    if (worker.finished) {
      worker.thread.join();
    } else {
      worker.thread.detach();
    }
  }
}

void BlockingPool::reap_finished_locked(Workers& workers) {
  for (auto it = workers.list.begin(); it != workers.list.end();) {
    if (it->finished) {
      // The worker has left its job; join is immediate.
      if (it->thread.joinable())
        it->thread.join();
      it = workers.list.erase(it);
    } else {
      ++it;
    }
  }
}

void BlockingPool::start(std::function<void()> job) {
  std::lock_guard lock(workers_->mutex);
  reap_finished_locked(*workers_);
  auto& worker = workers_->list.emplace_back();
  // A node is erased only after its finished flag is set, so this pointer stays valid while the
  // thread runs.
  Worker* slot = &worker;  // list nodes do not move
  worker.thread = std::thread([workers = workers_, slot, job = std::move(job)]() mutable {
    job();
    job = nullptr;  // release captured state before signalling the end
    std::lock_guard done_lock(workers->mutex);
    slot->finished = true;
  });
}

std::size_t BlockingPool::live_workers() {
  std::lock_guard lock(workers_->mutex);
  reap_finished_locked(*workers_);
  return workers_->list.size();
}

}  // namespace noralux::tasks
