#pragma once
// data: URLs, decoded locally (no network, no scope check).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace noralux::http {

inline constexpr std::string_view kDataUrlProcessText = "failed to process data url";
inline constexpr std::string_view kDataUrlDecodeText = "failed to decode data url into bytes";

struct DataUrlBody {
  std::string content_type;
  std::vector<std::uint8_t> bytes;
};

// Decodes "data:[<media type>][;base64],<data>". A URL without the comma fails
// with "failed to process data url"; a body that is not valid base64 with
// "failed to decode data url into bytes".
Result<DataUrlBody> decode_data_url(std::string_view url);

}  // namespace noralux::http
