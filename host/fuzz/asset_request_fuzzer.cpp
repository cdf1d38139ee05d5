// Any request path the web view may hand over is answered or refused, never
// read outside the table.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/assets/asset_table.hpp"

namespace noralux::assets {
const AssetTable& fixture_assets();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace noralux::assets;
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  (void)request_key(path);
  const auto answer = serve_asset(fixture_assets(), path);
  if (answer &&
      (answer.value().content_type.empty() || !find_asset(fixture_assets(), answer.value().key))) {
    __builtin_trap();  // an answer must name its type and come from a real entry
  }
  return 0;
}
