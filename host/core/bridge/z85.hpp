#pragma once
// Z85 (ZeroMQ RFC 32): four bytes as one big-endian word, five characters each.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace noralux::bridge {

// Input length must be a multiple of 4; nullopt otherwise.
std::optional<std::string> z85_encode(std::span<const std::uint8_t> bytes);
// Input length must be a multiple of 5 and use only the Z85 alphabet.
std::optional<std::vector<std::uint8_t>> z85_decode(std::string_view text);

}  // namespace noralux::bridge
