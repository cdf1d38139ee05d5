/*
 * Converts between bytes and Z85 text. Each group of four bytes becomes one big-endian 32-bit
 * word, written as five base-85 digits from the alphabet. Decoding reverses this through a lookup
 * table built at compile time. Empty input gives empty output both ways.
 */
#include "core/bridge/z85.hpp"

#include <array>

namespace noralux::bridge {
namespace {

constexpr std::string_view kAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

// Maps every byte value to its digit in the alphabet, or -1 for a character outside it, so
// decoding rejects bad characters with one lookup.
constexpr std::array<int, 256> make_decoder() {
  std::array<int, 256> table{};
  for (auto& v : table)
    v = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  }
  return table;
}
constexpr auto kDecoder = make_decoder();

}  // namespace

std::optional<std::string> z85_encode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 4 != 0)
    return std::nullopt;
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t word = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                         (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    char chunk[5];
    // Digits are filled from the last position backwards, so the most significant comes first; the
    // word 85 becomes "00010".
    for (int j = 4; j >= 0; --j) {
      chunk[j] = kAlphabet[word % 85];
      word /= 85;
    }
    out.append(chunk, 5);
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> z85_decode(std::string_view text) {
  if (text.size() % 5 != 0)
    return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 5 * 4);
  for (std::size_t i = 0; i < text.size(); i += 5) {
    // A 64-bit accumulator holds any five digits without wrapping: the largest, 85^5 - 1 =
    // 4,437,053,124, lies above the 32-bit range tested below.
    std::uint64_t word = 0;
    for (std::size_t j = 0; j < 5; ++j) {
      const int digit = kDecoder[static_cast<unsigned char>(text[i + j])];
      if (digit < 0)
        return std::nullopt;
      word = word * 85 + static_cast<std::uint64_t>(digit);
    }
    if (word > 0xFFFFFFFFu)
      return std::nullopt;  // "%%%%%" and friends overflow a word
    for (int shift = 24; shift >= 0; shift -= 8) {
      out.push_back(static_cast<std::uint8_t>(word >> shift));
    }
  }
  return out;
}

}  // namespace noralux::bridge
