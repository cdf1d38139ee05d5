// The looped live segments as one continuous broadcast: every pass of the loop is
// moved later on the media clock, so timestamps keep rising instead of jumping back
// to the loop's start.
#pragma once

#include <cstdint>
#include <string>

#include "live_playlist.hpp"

namespace noralux::service {

// The 90 kHz clock ticks by which the segment at `sequence` is moved: one whole loop
// for every earlier pass of the loop.
std::int64_t live_timestamp_shift(const LiveLoop& loop, std::int64_t sequence);

// Adds `ticks` to every program clock reference and every PES presentation and
// decoding timestamp of an MPEG transport stream, wrapping at 2^33 as the format
// does. Packets too short for the fields they announce, and a trailing partial
// packet, are left as they are.
void shift_transport_timestamps(std::string& bytes, std::int64_t ticks);

}  // namespace noralux::service
