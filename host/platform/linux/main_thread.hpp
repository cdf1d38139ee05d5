#pragma once
// Posting work to the GLib main loop, which runs the window, the web view and the
// dispatcher.
#include "core/ipc/reply.hpp"

namespace noralux::platform {

// Runs each task later on the main loop (never inline, even when called from
// the main thread, so a responder never re-enters the code that posted it).
// Safe from any thread. Tasks posted after the loop has ended never run.
ipc::PostToMain main_thread_poster();

// Runs `task` once on the main loop after `milliseconds`. Main thread only.
void run_after(unsigned milliseconds, std::function<void()> task);

}  // namespace noralux::platform
