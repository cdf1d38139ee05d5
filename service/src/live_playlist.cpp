/*
 * Turns wall-clock time into sequence numbers on a fixed grid of segment_ms slots counted from
 * epoch_ms, and uses them both to build the sliding playlist and to decide which segment requests
 * are still served. A sequence number keeps rising forever, and the file behind it repeats every
 * segment_count steps. Every function takes segment_count, window and segment_ms as positive; the
 * caller in the routes only builds a loop whose segment_count is above zero.
 */
#include "live_playlist.hpp"

#include <algorithm>
#include <cstdio>

namespace noralux::service {

std::int64_t live_sequence_at(const LiveLoop& loop, std::int64_t now_ms) {
  // Times before the epoch clamp to zero. Example: segment_ms 2000 and now 13500 ms after the
  // epoch gives 13500 / 2000 = 6.
  const auto elapsed = std::max<std::int64_t>(0, now_ms - loop.epoch_ms);
  return elapsed / loop.segment_ms;
}

std::string live_playlist(const LiveLoop& loop, std::int64_t now_ms) {
  // The segment being produced now is not complete yet; list the ones before it.
  const auto current = live_sequence_at(loop, now_ms);
  // Right after the epoch there are fewer than `window` finished segments, so the playlist still
  // lists 0 to window-1. Example: window 6 and current 10 gives last 9 and first 4; current 2
  // gives last 5 and first 0.
  const auto last = std::max<std::int64_t>(current - 1, loop.window - 1);
  const auto first = last - loop.window + 1;
  // Rounds the segment length up to whole seconds: 2000 ms gives 2 and 2500 ms gives 3.
  const auto target = (loop.segment_ms + 999) / 1000;

  std::string out = "#EXTM3U\n#EXT-X-VERSION:3\n";
  out += "#EXT-X-TARGETDURATION:" + std::to_string(target) + "\n";
  out += "#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) + "\n";
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.3f", static_cast<double>(loop.segment_ms) / 1000.0);
  for (auto sequence = first; sequence <= last; ++sequence) {
    out += "#EXTINF:" + std::string(duration) + ",\n";
    out += "segments/" + std::to_string(sequence) + ".ts\n";
  }
  return out;
}

std::optional<std::int64_t> live_segment_file(const LiveLoop& loop, std::int64_t sequence,
                                              std::int64_t now_ms) {
  const auto current = live_sequence_at(loop, now_ms);
  const auto newest = std::max<std::int64_t>(current - 1, loop.window - 1);
  // A player may still fetch a segment a little after it left the playlist.
  const auto oldest = newest - 3 * loop.window;
  if (sequence < 0 || sequence > newest || sequence < oldest) {
    return std::nullopt;
  }
  // Example: segment_count 30 and sequence 95 gives file 5.
  return sequence % loop.segment_count;
}

}  // namespace noralux::service
