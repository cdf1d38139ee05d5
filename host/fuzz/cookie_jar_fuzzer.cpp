// The cookie jar file as read at start-up: any text yields engine lines, and
// every line read turns back into an entry and into the same line again, so a
// jar survives being written and read any number of times.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/http/cookie_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace noralux::http;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& line : parse_cookie_jar(text)) {
    const auto entry = cookie_entry_from_line(line);
    if (!entry)
      __builtin_trap();
    const auto back = cookie_line_from_entry(*entry);
    if (!back || *back != line)
      __builtin_trap();
  }
  (void)parse_rfc3339(text);
  (void)cookie_entry_from_line(text);
  return 0;
}
