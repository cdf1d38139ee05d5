// A sliding HLS live playlist over a looped set of generated segments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace noralux::service {

struct LiveLoop {
  std::int64_t segment_count = 0;  // distinct segment files in the loop
  std::int64_t segment_ms = 2000;  // duration of every segment
  std::int64_t window = 6;         // segments listed at once
  std::int64_t epoch_ms = 0;       // the moment segment 0 began
};

// The media sequence number that is being "broadcast" at `now_ms`.
std::int64_t live_sequence_at(const LiveLoop& loop, std::int64_t now_ms);

// The playlist at `now_ms`: the last `window` whole segments, each named
// "segments/{sequence}.ts" relative to the playlist. Where the loop starts over the
// segments' clock runs on (see live_segment.hpp), so the stream has no discontinuity
// there: a player keeps one timeline, as for a real broadcast.
std::string live_playlist(const LiveLoop& loop, std::int64_t now_ms);

// The file index behind `sequence` if that segment may be fetched at `now_ms`
// (it was listed recently or is listed now); none otherwise.
std::optional<std::int64_t> live_segment_file(const LiveLoop& loop, std::int64_t sequence,
                                              std::int64_t now_ms);

}  // namespace noralux::service
