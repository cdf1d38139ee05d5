#pragma once
// The relay's source ids: 128 bits from the kernel's random source, as 32
// lower-case hex digits. An id is the only secret in a relay address.
#include <cstddef>
#include <string>

#include "core/result.hpp"

namespace noralux::media {

inline constexpr std::size_t kSourceIdBytes = 16;

Result<std::string> draw_source_id();

}  // namespace noralux::media
