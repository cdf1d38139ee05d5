// Shifting of WebVTT cue times, the service-side timing correction of subtitles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace noralux::service {

// Moves every cue by `offset_ms` (later when positive). A cue that would end at
// or before zero is dropped; one that would start before zero starts at zero.
// Everything that is not a cue timing line is copied unchanged.
std::string shift_webvtt(std::string_view text, std::int64_t offset_ms);

// Formats milliseconds as a WebVTT timestamp, hh:mm:ss.ttt.
std::string format_vtt_time(std::int64_t ms);

}  // namespace noralux::service
