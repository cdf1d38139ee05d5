/*
 * Turns a Range header value into the inclusive byte span to serve from a file of `size` bytes.
 * trim strips spaces and tabs around each piece, parse_number reads plain decimal digits, and
 * resolve_byte_range falls back to the whole file for anything it cannot read, reporting
 * unsatisfiable only for a well-formed single range that starts past the end.
 */
#include "byte_range.hpp"

#include <charconv>

namespace noralux::service {

namespace {
std::optional<std::uint64_t> parse_number(std::string_view text) {
  // Nineteen digits always fit in 64 bits, so longer text is refused before parsing; trailing text
  // such as "12x" is refused too.
  if (text.empty() || text.size() > 19) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}
}  // namespace

ByteRange resolve_byte_range(std::optional<std::string_view> header, std::uint64_t size) {
  ByteRange whole{ByteRange::Kind::whole, 0, size ? size - 1 : 0};
  if (!header) {
    return whole;
  }
  auto value = trim(*header);
  constexpr std::string_view unit = "bytes=";
  if (value.substr(0, unit.size()) != unit) {
    return whole;
  }
  value = trim(value.substr(unit.size()));
  if (value.find(',') != std::string_view::npos) {
    return whole;
  }
  const auto dash = value.find('-');
  if (dash == std::string_view::npos) {
    return whole;
  }
  const auto first_text = trim(value.substr(0, dash));
  const auto last_text = trim(value.substr(dash + 1));
  const ByteRange unsatisfiable{ByteRange::Kind::unsatisfiable, 0, 0};

  if (first_text.empty()) {
    // Suffix form: the last n bytes.
    const auto count = parse_number(last_text);
    if (!count) {
      return whole;
    }
    if (*count == 0 || size == 0) {
      return unsatisfiable;
    }
    // Clamped to the file: with size 1000, "-200" gives 800..999 and "-5000" gives 0..999.
    const auto length = *count < size ? *count : size;
    return {ByteRange::Kind::partial, size - length, size - 1};
  }
  const auto first = parse_number(first_text);
  if (!first) {
    return whole;
  }
  std::uint64_t last = size ? size - 1 : 0;
  if (!last_text.empty()) {
    const auto parsed = parse_number(last_text);
    if (!parsed || *parsed < *first) {
      return whole;
    }
    // An end past the file is cut to the last byte: with size 1000, "500-2000" serves 500..999.
    last = *parsed < last ? *parsed : last;
  }
  // Checked after the end is read, so "1000-1200" on a 1000-byte file is unsatisfiable, and on an
  // empty file every start is.
  if (*first >= size) {
    return unsatisfiable;
  }
  return {ByteRange::Kind::partial, *first, last};
}

}  // namespace noralux::service
