/*
 * Decodes and encodes UTF-8 through next_code_point, which reads one scalar value at a time.
 * Validation, replacement, UTF-16 length and UTF-8 to UTF-16 conversion all loop over it, and
 * append_utf8 does the reverse step.
 */
#include "core/text/utf8.hpp"

namespace noralux::text {

// Needs at < text.size(). On success it moves at past the sequence, and on failure it leaves at
// unchanged.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  std::size_t length = 0;
  char32_t value = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    return std::nullopt;
  }
  // The length is checked before any continuation byte is read, so a sequence cut short at the end
  // fails without reading past the text.
  if (text.size() - at < length)
    return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = byte(at + k);
    if ((next & 0xC0) != 0x80)
      return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  // Indexed by length. An overlong form such as C0 80 decodes to 0, below the 0x80 minimum for two
  // bytes, and is refused. Surrogates and values past U+10FFFF are refused as well.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return std::nullopt;
  }
  at += length;
  return value;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (!next_code_point(text, at))
      return false;
  }
  return true;
}

std::string replace_invalid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    if (next_code_point(text, at)) {
      out.append(text.substr(start, at - start));
    } else {
      // One replacement per bad byte, then decoding resumes at the next byte: a truncated E2 82 at
      // the end yields two U+FFFD.
      out += "\xEF\xBF\xBD";
      ++at;
    }
  }
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::optional<std::size_t> utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    const auto cp = next_code_point(utf8, at);
    if (!cp)
      return std::nullopt;
    // Code points from U+10000 up need a surrogate pair, so U+1F600 counts as 2.
    units += *cp >= 0x10000 ? 2 : 1;
  }
  return units;
}

std::u16string utf8_to_utf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const auto cp = next_code_point(utf8, at);
    if (!cp) {
      out += u'\uFFFD';
      ++at;
    } else if (*cp >= 0x10000) {
      // For U+1F600, v is 0xF600, which gives the high unit 0xD83D and the low unit 0xDE00.
      const char32_t v = *cp - 0x10000;
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      out += static_cast<char16_t>(*cp);
    }
  }
  return out;
}

std::optional<std::string> utf16_to_utf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char32_t unit = utf16[i];
    // A low surrogate reached here has no high surrogate before it.
    if (unit >= 0xDC00 && unit <= 0xDFFF)
      return std::nullopt;
    if (unit < 0xD800 || unit > 0xDBFF) {
      append_utf8(out, unit);
      continue;
    }
    if (i + 1 == utf16.size())
      return std::nullopt;
    const char32_t low = utf16[i + 1];
    // A high surrogate must be followed directly by a low one, or the whole conversion fails
    // rather than substituting.
    if (low < 0xDC00 || low > 0xDFFF)
      return std::nullopt;
    append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    ++i;
  }
  return out;
}

}  // namespace noralux::text
