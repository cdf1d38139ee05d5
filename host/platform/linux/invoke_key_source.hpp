#pragma once
// The per-launch invoke key, drawn from the kernel's random source.
#include "core/bridge/bridge_script.hpp"
#include "core/result.hpp"

namespace noralux::platform {

// 16 bytes from getrandom(2); fails only when the kernel cannot supply them.
Result<bridge::InvokeKeyBytes> draw_invoke_key();

}  // namespace noralux::platform
