// The generated media the demo catalogue points at: clips in several containers
// and sizes, looped live segments and release installers, made once with ffmpeg
// and reused afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace noralux::service {

struct ClipInfo {
  const char* name;          // file name inside the media folder
  const char* content_type;  // the type it is served with
};

// Every clip the catalogue may reference.
const std::vector<ClipInfo>& media_clips();

// The looped live sources ("a", "b"), each a folder of equally long TS segments.
const std::vector<std::string>& live_sources();
inline constexpr std::int64_t kLiveSegmentMs = 2000;

// Makes whatever is missing in `dir`; several processes may call this at once
// (they take turns on a lock file). Returns an error text on failure. A stop requested
// on `stop` ends the wait for the lock or the running ffmpeg at once (an error then);
// what was finished is kept, what was not is made again next time.
std::optional<std::string> ensure_media(const std::filesystem::path& dir,
                                        std::stop_token stop = {});

// Number of segments of a live source, counted on disk.
std::int64_t live_segment_count(const std::filesystem::path& dir, const std::string& source);

std::filesystem::path live_segment_path(const std::filesystem::path& dir, const std::string& source,
                                        std::int64_t index);

}  // namespace noralux::service
