#pragma once
// UTF-8 validation and UTF-8 <-> UTF-16 conversion for the host: one decoder of
// code points that refuses overlong forms, surrogates and values past U+10FFFF.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace noralux::text {

// The code point starting at `at`, moving `at` past it; nullopt (and `at`
// unchanged) when the bytes there are not a valid UTF-8 sequence.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at);

bool is_valid_utf8(std::string_view text);

// The text with every byte that does not start a valid sequence replaced by
// U+FFFD (one replacement per bad byte).
std::string replace_invalid_utf8(std::string_view text);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

// How many UTF-16 code units the text needs; nullopt when it is not valid UTF-8.
std::optional<std::size_t> utf16_length(std::string_view utf8);

// UTF-8 -> UTF-16; each invalid byte becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view utf8);

// UTF-16 -> UTF-8; nullopt for an unpaired surrogate.
std::optional<std::string> utf16_to_utf8(std::u16string_view utf16);

}  // namespace noralux::text
