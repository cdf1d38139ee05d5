// Running a helper program (ffmpeg) as a child that a stop request ends at once.
#pragma once

#include <stop_token>
#include <string>
#include <vector>

namespace noralux::service {

// Runs a program with arguments (no shell) and waits for it; its exit status, or -1 when it
// could not start or ended by a signal. Input and output are /dev/null, errors go to ours.
// The child has its own process group, so a Ctrl+C at the terminal reaches only this
// program, and default signal handling whatever this process blocks or ignores. A stop
// requested on `stop` before or while it runs kills it at once (so it fails).
int run_program(const std::vector<std::string>& argv, std::stop_token stop = {});

}  // namespace noralux::service
