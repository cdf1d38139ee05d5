#pragma once
// The desktop's URL opener (xdg-open), started with an argument vector and
// waited for.
#include <string>

#include "core/result.hpp"

namespace noralux::platform {

// The opener program: NORALUX_URL_OPENER when set (tests put a recording
// program there), else "xdg-open", looked up on PATH.
std::string url_opener_program();

// Runs `program url` without a shell, with the host's environment and standard
// streams, and waits for it. Fails when it cannot start or exits non-zero.
Status open_url_with(const std::string& program, const std::string& url);

}  // namespace noralux::platform
