/*
 * Turns a data: URL into its media type and bytes without touching the network. decode_data_url
 * checks the scheme case-insensitively, cuts off any fragment, splits at the first comma and
 * percent-decodes the body. When the media type's last parameter is "base64", the body then goes
 * through forgiving_base64, which drops whitespace and trailing padding and packs 6-bit values
 * into bytes. A media type that is empty or has no slash becomes text/plain with the US-ASCII
 * charset.
 */
#include "core/http/data_url.hpp"

#include "core/text/ascii.hpp"

namespace noralux::http {

namespace {

bool is_ascii_whitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_ascii_whitespace(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && is_ascii_whitespace(s.back()))
    s.remove_suffix(1);
  return s;
}

using text::percent_decode;

int base64_value(std::uint8_t c) {
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  return -1;
}

// The forgiving base64 decode of the web platform.
Result<std::vector<std::uint8_t>> forgiving_base64(const std::vector<std::uint8_t>& input) {
  std::string data;
  for (auto c : input) {
    if (!is_ascii_whitespace(static_cast<char>(c)))
      data += static_cast<char>(c);
  }
  // Padding is stripped only when the length is a multiple of four: "QQ==" becomes "QQ", while
  // "QQ=" (three characters) keeps its '=' and then fails on it in the loop below.
  if (data.size() % 4 == 0) {
    if (data.ends_with("==")) {
      data.resize(data.size() - 2);
    } else if (data.ends_with("=")) {
      data.resize(data.size() - 1);
    }
  }
  // One leftover character carries only 6 bits, which cannot make a byte.
  if (data.size() % 4 == 1)
    return Failure{std::string(kDataUrlDecodeText)};
  std::vector<std::uint8_t> out;
  out.reserve(data.size() * 3 / 4);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : data) {
    const int value = base64_value(static_cast<std::uint8_t>(c));
    if (value < 0)
      return Failure{std::string(kDataUrlDecodeText)};
    // Each character adds 6 bits, and a byte is emitted whenever 8 are held. For "QQ" ('Q' is 16):
    // the buffer becomes 16, then 1040 with 12 bits, so byte 1040 >> 4 = 0x41 is emitted and the
    // last 4 bits are dropped.
    buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace

Result<DataUrlBody> decode_data_url(std::string_view url) {
  const auto process_failure = [] { return Failure{std::string(kDataUrlProcessText)}; };
  if (url.size() < 5 || text::lower_ascii(url.substr(0, 5)) != "data:")
    return process_failure();
  auto rest = url.substr(5);
  // The fragment is cut before the comma search, so a comma after '#' does not count.
  if (const auto hash = rest.find('#'); hash != std::string_view::npos)
    rest = rest.substr(0, hash);
  const auto comma = rest.find(',');
  if (comma == std::string_view::npos)
    return process_failure();
  std::string media_type(trim(rest.substr(0, comma)));
  // The body is percent-decoded before any base64 decoding, so "%2B" in a base64 body reads as
  // '+'.
  auto body = percent_decode(rest.substr(comma + 1));

  bool base64 = false;
  // Only the last parameter is tested. "text/plain;base64" leaves "text/plain";
  // ";charset=x;base64" leaves ";charset=x", which the prefix step below turns into
  // "text/plain;charset=x".
  if (const auto semicolon = media_type.rfind(';'); semicolon != std::string::npos) {
    if (text::lower_ascii(trim(std::string_view(media_type).substr(semicolon + 1))) == "base64") {
      base64 = true;
      media_type = std::string(trim(std::string_view(media_type).substr(0, semicolon)));
    }
  }
  if (base64) {
    auto decoded = forgiving_base64(body);
    if (!decoded)
      return Failure{decoded.error()};
    body = std::move(decoded).value();
  }
  if (media_type.starts_with(";"))
    media_type = "text/plain" + media_type;
  if (media_type.empty() || media_type.find('/') == std::string::npos) {
    media_type = "text/plain;charset=US-ASCII";
  }
  return DataUrlBody{std::move(media_type), std::move(body)};
}

}  // namespace noralux::http
