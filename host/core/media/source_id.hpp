#pragma once
// The relay's source ids: 128 bits from the kernel's random source, as 32
// lower-case hex digits. An id is the only secret in a relay address.
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace noralux::media {

inline constexpr std::size_t kSourceIdBytes = 16;

Result<std::string> draw_source_id();

// Exactly the shape draw_source_id gives.
bool is_source_id(std::string_view text);

}  // namespace noralux::media
