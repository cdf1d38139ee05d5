// Small text helpers shared by the routes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace noralux::service {

// Seconds since the epoch, now.
std::int64_t unix_now();
std::int64_t unix_now_ms();

// ISO-8601 date-time in UTC ("2026-12-15T06:34:38.000000Z"), the form the API sends.
std::string iso_time(std::int64_t unix_seconds);

// Folds text for free-text search: ASCII letters to lower case, Arabic letter
// forms to their Persian ones, joiners and direction marks removed, runs of
// blanks and the zero-width non-joiner turned into one blank.
std::string fold_for_search(std::string_view text);

// A LIKE pattern (escape character: backslash) matching any text that contains `text`; the
// wildcards of `text` itself match literally.
std::string like_containing(std::string_view text);

// Escapes text for HTML and XML content and attribute values.
std::string escape_markup(std::string_view text);

// True when `text` is valid UTF-8 without control characters other than
// tab and line breaks.
bool is_clean_utf8(std::string_view text);

// Number of code points in valid UTF-8 text.
std::size_t utf8_length(std::string_view text);

// Trims Unicode-agnostic ASCII blanks at both ends.
std::string trim_blanks(std::string_view text);

// Reads a whole decimal integer; none when the text is anything else.
std::optional<std::int64_t> parse_integer(std::string_view text);
std::optional<double> parse_decimal(std::string_view text);

// A safe origin for absolute addresses from a request's Host header: the header
// when it is a plain host name or address with an optional port, else the fallback.
std::string origin_from_host(std::string_view host_header, std::string_view fallback_host);

// Percent-encodes a path segment (RFC 3986 unreserved characters stay).
std::string encode_path_segment(std::string_view text);

}  // namespace noralux::service
