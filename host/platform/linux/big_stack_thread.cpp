/*
 * Runs a job on a new POSIX thread whose stack size comes from a thread attribute, and blocks
 * until that thread ends. An exception from the job is caught on that thread, carried back in an
 * exception_ptr and rethrown on the caller after the join; setup failures return a Failure with
 * strerror's text.
 */
#include "platform/linux/big_stack_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <string>

namespace noralux::platform {
namespace {

// Destroys the attribute only after init has succeeded, on every return path.
struct AttrGuard {
  pthread_attr_t attr;
  bool live = false;
  ~AttrGuard() {
    if (live)
      pthread_attr_destroy(&attr);
  }
};

void* run_job(void* data) {
  auto& job = *static_cast<std::function<void()>*>(data);
  job();
  return nullptr;
}

}  // namespace

Status run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> job) {
  AttrGuard guard;
  if (int rc = pthread_attr_init(&guard.attr); rc != 0)
    return Failure{std::strerror(rc)};
  guard.live = true;
  if (int rc = pthread_attr_setstacksize(&guard.attr, stack_bytes); rc != 0) {
    return Failure{std::strerror(rc)};
  }
  // An exception must not cross the thread's edge: it would end the process.
  std::exception_ptr thrown;
  std::function<void()> wrapped = [&] {
    try {
      job();
    } catch (...) {
      thrown = std::current_exception();
    }
  };
  pthread_t thread;
  if (int rc = pthread_create(&thread, &guard.attr, run_job, &wrapped); rc != 0) {
    return Failure{std::strerror(rc)};
  }
  pthread_join(thread, nullptr);
  if (thrown)
    std::rethrow_exception(thrown);
  return Done{};
}

}  // namespace noralux::platform
