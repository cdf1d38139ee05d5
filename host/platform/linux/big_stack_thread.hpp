#pragma once
// Runs one job on a thread with a stack of a chosen size and waits for it. The
// application context is built this way: its tables are large and the calling
// thread never builds them on its own stack.
#include <cstddef>
#include <functional>

#include "core/result.hpp"

namespace noralux::platform {

inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// Fails (and runs nothing) when the thread cannot be created with that stack.
Status run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> job);

}  // namespace noralux::platform
