#pragma once
// The one address open_app_download hands to the system: the release
// repository's download path for a version V and its installer file name.
#include <string>
#include <string_view>

namespace noralux::installer {

inline constexpr std::string_view kInvalidAddressText = "آدرس دانلود معتبر نیست.";
inline constexpr std::string_view kOpenFailedText = "صفحهٔ دانلود باز نشد.";

// "<web origin>/<owner>/noralux-releases/releases/download/v"
std::string download_prefix(std::string_view web_origin, std::string_view owner);

// Three dot-separated components of one to six ASCII digits, no leading zero
// unless the component is "0".
bool is_release_version(std::string_view version);

// The prefix, a version V, "/", "Noralux_" V "_x64.exe", and nothing after it.
bool is_download_address(std::string_view url, std::string_view prefix);

}  // namespace noralux::installer
