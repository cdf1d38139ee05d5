// The Range header against a file size. Input: the size (8 bytes, little-endian), then the
// header. Whatever the header, the answer is the whole file, a range that lies inside the
// file, or unsatisfiable: a range reaching past the end would read beyond the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "byte_range.hpp"

namespace {
void check(std::string_view header, std::uint64_t size) {
  using noralux::service::ByteRange;
  const auto range = noralux::service::resolve_byte_range(header, size);
  switch (range.kind) {
    case ByteRange::Kind::whole:
      if (range.first != 0 || range.last != (size ? size - 1 : 0))
        __builtin_trap();
      break;
    case ByteRange::Kind::partial:
      if (size == 0 || range.first > range.last || range.last >= size)
        __builtin_trap();
      break;
    case ByteRange::Kind::unsatisfiable:
      break;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint64_t file_size = 0;
  const std::size_t prefix = size < sizeof file_size ? size : sizeof file_size;
  std::memcpy(&file_size, data, prefix);
  const std::string_view header(reinterpret_cast<const char*>(data) + prefix, size - prefix);
  // The edges sit at small sizes (0, 1, a few bytes) as much as at huge ones.
  check(header, file_size);
  check(header, file_size % 16);
  return 0;
}
