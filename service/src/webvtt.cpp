/*
 * Shifts WebVTT cue timings by a signed number of milliseconds. shift_webvtt splits the text into
 * lines and groups them into blocks separated by blank lines. In each block it rewrites only the
 * first line containing "-->", provided both of its times parse, reading them with parse_time and
 * writing them back with format_vtt_time. A cue whose shifted end is at or before zero is dropped
 * with its whole block. The helpers trim, all_digits and to_int exist only to support this
 * parsing.
 */
#include "webvtt.hpp"

#include <cstdio>
#include <optional>
#include <vector>

namespace noralux::service {

namespace {
bool all_digits(std::string_view text) {
  if (text.empty()) {
    return false;
  }
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

// Called only on text that all_digits accepted. parse_time limits the hours field to 9 digits and
// the other fields to 2 or 3, so the sum cannot overflow.
std::int64_t to_int(std::string_view digits) {
  std::int64_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
  }
  return value;
}

// [hh:]mm:ss.ttt in milliseconds.
std::optional<std::int64_t> parse_time(std::string_view text) {
  const auto dot = text.rfind('.');
  // Exactly three fraction digits are required, so "00:01.5" is refused.
  if (dot == std::string_view::npos || text.size() - dot - 1 != 3) {
    return std::nullopt;
  }
  const auto millis = text.substr(dot + 1);
  auto clock = text.substr(0, dot);
  std::vector<std::string_view> parts;
  while (true) {
    const auto colon = clock.find(':');
    parts.push_back(clock.substr(0, colon));
    if (colon == std::string_view::npos) {
      break;
    }
    clock.remove_prefix(colon + 1);
  }
  // Accepts two parts (mm:ss) or three (hh:mm:ss). The 9-digit cap only bites on an hours field,
  // since the minute and second fields are checked for exactly 2 digits below.
  if (parts.size() < 2 || parts.size() > 3 || !all_digits(millis) || parts[0].size() > 9) {
    return std::nullopt;
  }
  for (auto part : parts) {
    if (!all_digits(part)) {
      return std::nullopt;
    }
  }
  const auto n = parts.size();
  if (parts[n - 1].size() != 2 || parts[n - 2].size() != 2) {
    return std::nullopt;
  }
  const std::int64_t hours = n == 3 ? to_int(parts[0]) : 0;
  // For example "01:02:03.456" gives ((1*60+2)*60+3)*1000+456 = 3723456 ms.
  return ((hours * 60 + to_int(parts[n - 2])) * 60 + to_int(parts[n - 1])) * 1000 + to_int(millis);
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  // A trailing '\r' is also stripped here, so CRLF files parse and their blank lines count as
  // blank.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}
}  // namespace

std::string format_vtt_time(std::int64_t ms) {
  // Negative values clamp to zero. This is how a cue shifted to start before zero starts at
  // 00:00:00.000.
  if (ms < 0) {
    ms = 0;
  }
  // For example 3723456 gives 1 hour, 62 % 60 = 2 minutes, 3723 % 60 = 3 seconds and 456 ms,
  // formatted as "01:02:03.456". Hours of 100 or more print with more digits.
  const auto hours = ms / 3'600'000;
  const auto minutes = ms / 60'000 % 60;
  const auto seconds = ms / 1000 % 60;
  const auto millis = ms % 1000;
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(hours),
                static_cast<long long>(minutes), static_cast<long long>(seconds),
                static_cast<long long>(millis));
  return buffer;
}

std::string shift_webvtt(std::string_view text, std::int64_t offset_ms) {
  // Work block by block so that a dropped cue takes its text lines with it.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    // A final newline adds no empty last line, because the loop stops once the rest of the text is
    // empty.
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }

  std::string out;
  std::size_t i = 0;
  while (i < lines.size()) {
    std::size_t block_end = i;
    // Lines holding only spaces, tabs or '\r' end a block just like empty lines do.
    while (block_end < lines.size() && !trim(lines[block_end]).empty()) {
      ++block_end;
    }
    std::vector<std::string> block(lines.begin() + static_cast<std::ptrdiff_t>(i),
                                   lines.begin() + static_cast<std::ptrdiff_t>(block_end));
    bool keep = true;
    for (auto& line : block) {
      const auto arrow = line.find("-->");
      if (arrow == std::string::npos) {
        continue;
      }
      const auto start = parse_time(trim(std::string_view(line).substr(0, arrow)));
      auto rest = trim(std::string_view(line).substr(arrow + 3));
      const auto end_length = rest.find_first_of(" \t");
      // The end time runs up to the first space or tab; whatever follows it is cue settings, kept
      // below with their leading blank.
      const auto end = parse_time(rest.substr(0, end_length));
      if (!start || !end) {
        break;  // not a cue we understand: leave the block as it is
      }
      const auto new_start = *start + offset_ms;
      const auto new_end = *end + offset_ms;
      // With an offset of -5000, a cue from 3.000 to 4.000 ends at -1000 and is dropped. A cue
      // from 3.000 to 8.000 is kept as 00:00:00.000 --> 00:00:03.000.
      if (new_end <= 0) {
        keep = false;
        break;
      }
      std::string settings =
          end_length == std::string_view::npos ? "" : std::string(rest.substr(end_length));
      line = format_vtt_time(new_start) + " --> " + format_vtt_time(new_end) + settings;
      break;  // only the first timing line of a block is its timing
    }
    if (keep) {
      for (const auto& line : block) {
        out += line;
        out += '\n';
      }
    }
    // Copy the blank separator lines, but none after a dropped cue.
    while (block_end < lines.size() && trim(lines[block_end]).empty()) {
      // A blank line is written only when it is not the last input line. Text without a final
      // blank line therefore ends with just the newline of its last kept line.
      if (keep && block_end + 1 < lines.size()) {
        out += '\n';
      }
      ++block_end;
    }
    i = block_end;
  }
  return out;
}

}  // namespace noralux::service
