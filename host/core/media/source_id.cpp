/*
 * Fills kSourceIdBytes from getrandom, repeating after short reads and EINTR and failing on any
 * other error, then writes each byte as two lower-case hex digits, high nibble first.
 */
#include "core/media/source_id.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace noralux::media {

Result<std::string> draw_source_id() {
  std::array<std::uint8_t, kSourceIdBytes> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return Failure{std::string("no random bytes for a source id: ") + std::strerror(errno)};
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string id;
  id.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    // Example: byte 0x3a adds '3' and then 'a'.
    id += kDigits[byte >> 4];
    id += kDigits[byte & 0x0f];
  }
  return id;
}

}  // namespace noralux::media
