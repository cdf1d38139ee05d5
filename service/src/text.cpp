/*
 * Text and time helpers for the service: clock readings, a UTC timestamp string, UTF-8 checks and
 * counting, search folding, markup, path and LIKE escaping, ASCII trimming, number parsing and an
 * origin built from a Host header. All UTF-8 work goes through one private decoder and encoder
 * pair. fold_for_search decodes each code point, rewrites or drops it and encodes it back, while
 * is_clean_utf8 only decodes. The functions share no state and may be called in any order.
 */
#include "text.hpp"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace noralux::service {

// Wall-clock time from system_clock, so it follows changes to the system clock rather than rising
// steadily.
std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::int64_t unix_now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The fraction is always ".000000" because the input is whole seconds; for example 0 gives
// "1970-01-01T00:00:00.000000Z", 27 characters, well inside the 40-byte buffer for four-digit
// years.
std::string iso_time(std::int64_t unix_seconds) {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  // gmtime_r is the reentrant POSIX form, so concurrent requests do not share a static tm.
  gmtime_r(&t, &tm);
  char buffer[40];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S.000000Z", &tm);
  return buffer;
}

namespace {
// Decodes one UTF-8 code point; returns bytes used or 0 when invalid.
std::size_t decode(std::string_view text, std::size_t i, char32_t& out) {
  const auto c = static_cast<unsigned char>(text[i]);
  std::size_t length = 0;
  char32_t value = 0;
  if (c < 0x80) {
    out = c;
    return 1;
  }
  // The lead byte's high bits give the sequence length and its low bits the first payload bits.
  // For example D8 B3 gives length 2 and value 0x18, then (0x18 << 6) | 0x33 = 0x633.
  if ((c & 0xE0) == 0xC0) {
    length = 2;
    value = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    length = 3;
    value = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    length = 4;
    value = c & 0x07;
  } else {
    return 0;
  }
  // A multi-byte sequence cut off by the end of the text is rejected, so no byte past text.size()
  // is ever read.
  if (i + length > text.size()) {
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) {
      return 0;
    }
    value = (value << 6) | (next & 0x3F);
  }
  // Overlong forms are rejected. C0 80 would decode to 0 using two bytes, but 0 < 0x80, so it
  // fails here.
  const bool overlong = (length == 2 && value < 0x80) || (length == 3 && value < 0x800) ||
                        (length == 4 && value < 0x10000);
  // UTF-16 surrogate values and anything above U+10FFFF are not scalar values and count as
  // invalid.
  if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  out = value;
  return length;
}

// Expects a value the decoder accepted, or one of fold_for_search's mappings, so the four-byte
// branch never sees more than 21 bits.
void encode(char32_t cp, std::string& out) {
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
}  // namespace

std::string fold_for_search(std::string_view text) {
  std::string out;
  bool pending_blank = false;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const auto used = decode(text, i, cp);
    // A bad byte is skipped alone, so the next byte is retried as a fresh lead byte and valid text
    // after the damage is kept.
    if (used == 0) {
      ++i;
      continue;
    }
    i += used;
    // U+200C is left out of this range on purpose, so that the blank rule below can turn it into a
    // space instead of deleting it.
    if ((cp >= 0x200B && cp <= 0x200F && cp != 0x200C) || (cp >= 0x202A && cp <= 0x202E) ||
        cp == 0x2060 || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x0640 ||
        (cp >= 0x064B && cp <= 0x0652)) {
      continue;  // joiners, direction marks, tatweel and short vowels
    }
    if (cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r' || cp == 0x200C || cp == 0x00A0) {
      // A blank is only remembered once something has been written, and it is only flushed before
      // the next kept character. Leading and trailing blanks therefore vanish and runs collapse: "
      // a \t b " gives "a b".
      pending_blank = !out.empty();
      continue;
    }
    if (pending_blank) {
      out += ' ';
      pending_blank = false;
    }
    // Only ASCII letters change case; other scripts keep their letters apart from the Arabic
    // mappings below.
    if (cp >= 'A' && cp <= 'Z') {
      cp = cp - 'A' + 'a';
    } else if (cp == 0x064A || cp == 0x0649) {
      cp = 0x06CC;  // Arabic yeh and alef maksura -> Persian yeh
    } else if (cp == 0x0643) {
      cp = 0x06A9;  // Arabic kaf -> Persian keheh
    } else if (cp == 0x0629) {
      cp = 0x0647;  // teh marbuta -> heh
    } else if (cp == 0x0623 || cp == 0x0625 || cp == 0x0622) {
      cp = 0x0627;  // alef forms -> alef
    } else if (cp >= 0x06F0 && cp <= 0x06F9) {
      // For example U+06F5 becomes '5'; the Arabic-Indic digits below are mapped the same way.
      cp = cp - 0x06F0 + '0';  // Persian digits -> ASCII digits
    } else if (cp >= 0x0660 && cp <= 0x0669) {
      cp = cp - 0x0660 + '0';
    }
    encode(cp, out);
  }
  return out;
}

// Works byte by byte. Every byte of a multi-byte UTF-8 sequence is 0x80 or above, so none of them
// matches a case and each is copied unchanged.
std::string escape_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Empty text gives true. Only C0 controls other than tab, LF and CR, plus DEL, are refused; U+0080
// to U+009F pass.
bool is_clean_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const auto used = decode(text, i, cp);
    if (used == 0) {
      return false;
    }
    if ((cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0x7F) {
      return false;
    }
    i += used;
  }
  return true;
}

// Counts the bytes that are not of the form 10xxxxxx and does no validation. For example "é" (C3
// A9) counts 1, and invalid input gives a count with no meaning.
std::size_t utf8_length(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++count;
    }
  }
  return count;
}

// Only the four ASCII blanks are removed; a no-break space or a zero-width character at either end
// stays.
std::string trim_blanks(std::string_view text) {
  const auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && is_blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && is_blank(text.back())) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

std::optional<std::int64_t> parse_integer(std::string_view text) {
  // Capping the input at 18 characters means any accepted value fits int64, since
  // 999999999999999999 is below 2^63. It also refuses longer inputs that would fit. from_chars
  // takes an optional '-' but no '+' or spaces.
  if (text.empty() || text.size() > 18) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  // A partial parse such as "12a" fails the end check below rather than returning 12.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> parse_decimal(std::string_view text) {
  if (text.empty() || text.size() > 24) {
    return std::nullopt;
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // value != value is true only for NaN, so a "nan" input is refused while ordinary decimals pass.
  if (ec != std::errc() || end != text.data() + text.size() || value != value) {
    return std::nullopt;
  }
  return value;
}

std::string origin_from_host(std::string_view host_header, std::string_view fallback_host) {
  // ok starts false for an empty or over-long header, and the loop can only keep it false. Every
  // byte must be an ASCII letter, a digit, '.', '-', ':' or a bracket.
  bool ok = !host_header.empty() && host_header.size() <= 255;
  for (char c : host_header) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':' || c == '[' ||
                         c == ']';
    ok = ok && allowed;
  }
  return "http://" + std::string(ok ? host_header : fallback_host);
}

std::string encode_path_segment(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Unreserved characters pass through and every other byte becomes %XX in upper-case hex. For
    // example "a b" gives "a%20b", and UTF-8 bytes are encoded one by one, such as %D8.
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
        u == '.' || u == '_' || u == '~') {
      out += c;
    } else {
      out += '%';
      out += hex[u >> 4];
      out += hex[u & 15];
    }
  }
  return out;
}

std::string like_containing(std::string_view text) {
  std::string pattern = "%";
  for (char c : text) {
    // Each LIKE wildcard and the escape character itself is preceded by a backslash, so "50%_"
    // gives "%50\%\_%". The query must declare backslash as its ESCAPE character for this to hold.
    if (c == '%' || c == '_' || c == '\\') {
      pattern += '\\';
    }
    pattern += c;
  }
  pattern += '%';
  return pattern;
}

}  // namespace noralux::service
