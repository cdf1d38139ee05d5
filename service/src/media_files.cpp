/*
 * Produces the demo media in a folder once, so that later calls can skip the work. ensure_media
 * takes a lock file shared across processes and rechecks a ready marker. It then runs one ffmpeg
 * job per clip through make and one HLS job per live source through make_live, and writes the
 * marker last. Each job marks its own completion, either by renaming to the final file name or by
 * writing a "done" file. A run cut short by a stop or a failure therefore keeps finished outputs
 * and redoes only the rest. The segment helpers at the end find what make_live wrote by file name
 * alone.
 */
#include "media_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

#include "child_process.hpp"

namespace noralux::service {

namespace fs = std::filesystem;

namespace {
// Written only after every clip and both live folders exist, so its presence alone lets
// ensure_media return at once. Deleting it forces no remake, because make and make_live skip
// outputs that are already finished.
constexpr const char* kReadyMarker = ".ready-v1";
// Length of each clip in seconds, passed to ffmpeg as the duration of both test sources.
constexpr int kClipSeconds = 30;
// Length of each live source in seconds; with 2 s HLS segments, 40 s gives about 20 segments.
constexpr int kLiveSeconds = 40;

// An exclusive lock on a file, waited for until it is free or a stop is requested. Not
// closed on exec: the ffmpeg children share it, so one left running by a killed service
// keeps the next start waiting instead of writing the same file alongside it.
class FileLock {
 public:
  // Opens the lock file, creating it if needed, then polls a non-blocking flock every 50 ms
  // instead of blocking, so a stop request is noticed within one interval. If open fails the loop
  // never runs and opened() is false; if a stop comes first, locked() stays false.
  FileLock(const fs::path& path, std::stop_token stop)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT, 0644)) {
    while (fd_ >= 0 && !locked_ && !stop.stop_requested()) {
      locked_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
      if (!locked_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // Unlocks only if the lock was taken, and closes the descriptor whenever open succeeded.
  ~FileLock() {
    if (locked_) {
      ::flock(fd_, LOCK_UN);
    }
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  bool opened() const { return fd_ >= 0; }
  bool locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

// `video` and `audio` (lavfi test sources) as H.264 + AAC. Key frames every 2 s at 30 fps,
// so segments and seeks fall on whole groups. The fastest preset keeps the first start
// short; larger files do no harm here.
std::vector<std::string> h264_aac(const std::string& video, const std::string& audio) {
  return {"-f",      "lavfi",       "-i",       video,           "-f",
          "lavfi",   "-i",          audio,      "-c:v",          "libx264",
          "-preset", "ultrafast",   "-pix_fmt", "yuv420p",       "-g",
          "60",      "-keyint_min", "60",       "-sc_threshold", "0",
          "-c:a",    "aac",         "-b:a",     "96k",           "-ac",
          "2"};
}

// `rate` fills the duration field of both sources, while the frame rate stays 30; for example
// h264_args("640x360", "30") makes a 30 s 640x360 picture with a sine tone.
std::vector<std::string> h264_args(const std::string& size, const std::string& rate) {
  return h264_aac("testsrc2=size=" + size + ":rate=30:duration=" + rate,
                  "sine=frequency=440:beep_factor=4:duration=" + rate);
}

// ffmpeg quiet and non-interactive, then `args`.
std::vector<std::string> ffmpeg(const std::vector<std::string>& args) {
  // -y lets ffmpeg overwrite a temporary file left behind by an earlier interrupted run, and
  // -nostdin keeps it from reading the service's standard input.
  std::vector<std::string> argv = {"ffmpeg",    "-nostdin", "-hide_banner",
                                   "-loglevel", "error",    "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

constexpr const char* kStopped = "stopped while making the media";

// Returns nullopt when `target` already exists or has just been made, kStopped when a stop came
// before or during the run, and a failure text otherwise. The temporary path is appended after
// `args` because ffmpeg takes its last argument as the output.
std::optional<std::string> make(const fs::path& target, std::vector<std::string> args,
                                std::stop_token stop) {
  if (stop.stop_requested()) {
    return kStopped;
  }
  if (fs::exists(target)) {
    return std::nullopt;
  }
  // Written under a temporary name and renamed, so a half-made file is never taken for done.
  const auto temporary = target.parent_path() / (".tmp-" + target.filename().string());
  auto argv = ffmpeg(args);
  argv.push_back(temporary.string());
  // A nonzero result covers both a failed ffmpeg and one ended by the stop; checking the token
  // afterwards tells the two apart for the message.
  if (run_program(argv, stop) != 0) {
    std::error_code ec;
    fs::remove(temporary, ec);
    return stop.stop_requested() ? kStopped : "ffmpeg failed to make " + target.filename().string();
  }
  fs::rename(temporary, target);
  return std::nullopt;
}

// The "done" file does here what the rename does in make: it is written only after ffmpeg exits
// with 0.
std::optional<std::string> make_live(const fs::path& folder, const std::string& pattern,
                                     const std::string& size, int frequency, std::stop_token stop) {
  if (stop.stop_requested()) {
    return kStopped;
  }
  if (fs::exists(folder / "done")) {
    return std::nullopt;
  }
  // Anything already in the folder is removed first, so segments from an interrupted run never mix
  // with the new ones.
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder);
  const auto seconds = std::to_string(kLiveSeconds);
  auto argv =
      ffmpeg(h264_aac(pattern + "=size=" + size + ":rate=30:duration=" + seconds,
                      "sine=frequency=" + std::to_string(frequency) + ":duration=" + seconds));
  // HLS output with 2 s segments, matching the 60-frame key frame spacing at 30 fps. hls_list_size
  // 0 keeps every segment in the playlist. Names run seg-000.ts, seg-001.ts and on, the form that
  // live_segment_path rebuilds.
  argv.insert(argv.end(),
              {"-f", "hls", "-hls_time", "2", "-hls_list_size", "0", "-hls_segment_filename",
               (folder / "seg-%03d.ts").string(), (folder / "index.m3u8").string()});
  // Left without "done" when it fails or is stopped, so the next start makes it again.
  if (run_program(argv, stop) != 0) {
    return stop.stop_requested() ? kStopped
                                 : "ffmpeg failed to make the live segments in " + folder.string();
  }
  std::FILE* done = std::fopen((folder / "done").c_str(), "w");
  if (done) {
    std::fclose(done);
  }
  return std::nullopt;
}
}  // namespace

// A function-local static, built on the first call and shared by every caller; its names match the
// targets that ensure_media writes.
const std::vector<ClipInfo>& media_clips() {
  static const std::vector<ClipInfo> clips = {
      {"clip-360.mkv", "video/x-matroska"}, {"clip-720.mkv", "video/x-matroska"},
      {"clip-360.mp4", "video/mp4"},        {"clip-720.mp4", "video/mp4"},
      {"clip-360.webm", "video/webm"},
  };
  return clips;
}

// Each name x stands for the folder live-x inside the media folder, as live_segment_path builds
// it.
const std::vector<std::string>& live_sources() {
  static const std::vector<std::string> sources = {"a", "b"};
  return sources;
}

// The folder is created before the lock because the lock file lives inside it.
std::optional<std::string> ensure_media(const fs::path& dir, std::stop_token stop) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    return "cannot create " + dir.string() + ": " + ec.message();
  }
  // Fast path without the lock; the check is repeated once the lock is held, because another
  // process may have finished the work during the wait.
  if (fs::exists(dir / kReadyMarker)) {
    return std::nullopt;
  }
  FileLock lock(dir / ".lock", stop);
  if (!lock.opened()) {
    return "cannot lock " + dir.string();
  }
  if (!lock.locked()) {
    return kStopped;
  }
  if (fs::exists(dir / kReadyMarker)) {
    return std::nullopt;  // another process made it while we waited
  }
  const auto clip = std::to_string(kClipSeconds);
  // Joins a base argument list with extra container options.
  auto with = [](std::vector<std::string> base, std::vector<std::string> more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
  };
  // Order matters here: each mp4 copies the streams of the mkv of the same size with -c copy, so
  // the mkv jobs must run first. +faststart moves the index to the front of the mp4. The webm is
  // encoded separately as VP9 with Opus.
  std::vector<std::pair<fs::path, std::vector<std::string>>> jobs = {
      {dir / "clip-360.mkv", with(h264_args("640x360", clip), {"-f", "matroska"})},
      {dir / "clip-720.mkv", with(h264_args("1280x720", clip), {"-f", "matroska"})},
      {dir / "clip-360.mp4",
       {"-i", (dir / "clip-360.mkv").string(), "-c", "copy", "-movflags", "+faststart", "-f",
        "mp4"}},
      {dir / "clip-720.mp4",
       {"-i", (dir / "clip-720.mkv").string(), "-c", "copy", "-movflags", "+faststart", "-f",
        "mp4"}},
      {dir / "clip-360.webm",
       {"-f",          "lavfi",      "-i",        "testsrc=size=640x360:rate=30:duration=" + clip,
        "-f",          "lavfi",      "-i",        "sine=frequency=660:duration=" + clip,
        "-c:v",        "libvpx-vp9", "-deadline", "realtime",
        "-cpu-used",   "8",          "-row-mt",   "1",
        "-b:v",        "600k",       "-g",        "60",
        "-keyint_min", "60",         "-c:a",      "libopus",
        "-b:a",        "64k",        "-f",        "webm"}},
  };
  // The first error ends the loop; outputs that were already made stay and are skipped next time.
  for (auto& [target, args] : jobs) {
    if (auto error = make(target, args, stop)) {
      return error;
    }
  }
  // The two live sources differ in pattern, size and tone frequency (523 Hz and 349 Hz).
  if (auto error = make_live(dir / "live-a", "testsrc2", "640x360", 523, stop)) {
    return error;
  }
  if (auto error = make_live(dir / "live-b", "testsrc", "854x480", 349, stop)) {
    return error;
  }
  // If this fails after all the media was made, an error is returned; the next call then only
  // writes the marker, since every output is already present.
  std::FILE* marker = std::fopen((dir / kReadyMarker).c_str(), "w");
  if (!marker) {
    return "cannot write " + (dir / kReadyMarker).string();
  }
  std::fclose(marker);
  return std::nullopt;
}

std::int64_t live_segment_count(const fs::path& dir, const std::string& source) {
  std::int64_t count = 0;
  while (fs::exists(live_segment_path(dir, source, count))) {
    ++count;
  }
  return count;
}

// %03lld pads to at least three digits but never shortens: index 7 gives seg-007.ts and 1234 gives
// seg-1234.ts, both inside the folder live-<source>.
fs::path live_segment_path(const fs::path& dir, const std::string& source, std::int64_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "seg-%03lld.ts", static_cast<long long>(index));
  return dir / ("live-" + source) / name;
}

}  // namespace noralux::service
