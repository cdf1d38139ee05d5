// Reading of an HTTP Range header against a file of known size.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace noralux::service {

struct ByteRange {
  enum class Kind { whole, partial, unsatisfiable };
  Kind kind = Kind::whole;
  std::uint64_t first = 0;  // first byte served
  std::uint64_t last = 0;   // last byte served (inclusive); meaningless when the file is empty
};

// One range of the "bytes" unit is honoured ("a-b", "a-", "-n"). A header that
// is absent, of another unit, or lists several ranges is answered with the
// whole file, as RFC 9110 allows; a syntactically valid single range that lies
// beyond the end is unsatisfiable.
ByteRange resolve_byte_range(std::optional<std::string_view> header, std::uint64_t size);

}  // namespace noralux::service
