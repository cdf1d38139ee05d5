#pragma once
// The default window icon compiled into the host: 32 x 32 straight RGBA.
#include <array>
#include <cstddef>
#include <cstdint>

namespace noralux::platform {

inline constexpr std::size_t kWindowIconSize = 32;
extern const std::array<std::uint8_t, kWindowIconSize * kWindowIconSize * 4> kWindowIconPixels;

}  // namespace noralux::platform
