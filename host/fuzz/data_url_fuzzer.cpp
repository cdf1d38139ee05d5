// data: URLs decoded locally: any text is decoded or refused with one of the
// two failure texts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/http/data_url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace noralux::http;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto body = decode_data_url(text);
  if (!body && body.error() != kDataUrlProcessText && body.error() != kDataUrlDecodeText)
    __builtin_trap();
  return 0;
}
