// Media files with byte ranges, expiring addresses for archive files, and subtitles.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "byte_range.hpp"
#include "catalog.hpp"
#include "crypto.hpp"
#include "media_files.hpp"
#include "schema.hpp"
#include "text.hpp"
#include "webvtt.hpp"

namespace noralux::service {

namespace {
// Lifetime of a signed external address in seconds: 6 × 3600 = 21600, six hours.
constexpr std::int64_t kExternalLifetime = 6 * 3600;
// Upper bound on a single read in the content provider: 256 × 1024 = 262144 bytes.
constexpr std::size_t kChunk = 256 * 1024;

// Owns one descriptor and closes it when destroyed. serve_file holds it through a shared_ptr, so
// the file stays open while the body is still being read after serve_file has returned.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// A linear search of media_clips by exact file name; a clip that is not listed is served as
// application/octet-stream.
const char* content_type_of(const std::string& clip) {
  for (const auto& info : media_clips()) {
    if (clip == info.name) {
      return info.content_type;
    }
  }
  return "application/octet-stream";
}

// A strong entity tag for the file as it is on disk: a media file that is
// generated again gets another one, so a continued download starts over.
std::string entity_tag_of(const struct stat& info) {
  // Three hex fields, quoted as a strong tag: the size, the modification seconds and the
  // nanoseconds. For example, a 4096-byte file gives 1000 as the first field.
  char tag[64];
  std::snprintf(tag, sizeof tag, "\"%llx-%llx-%lx\"", static_cast<unsigned long long>(info.st_size),
                static_cast<unsigned long long>(info.st_mtim.tv_sec),
                static_cast<long>(info.st_mtim.tv_nsec));
  return tag;
}

// RFC 9110 HTTP-date ("Sun, 06 Nov 1994 08:49:37 GMT").
std::string http_date_of(std::time_t seconds) {
  // gmtime_r fills this local std::tm, so concurrent requests never share a result buffer.
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[40];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return text;
}

// Streams a file, honouring a single byte range: 206 with Content-Range, 416 when
// the range starts past the end, 200 with the whole file otherwise. A Range that
// comes with an If-Range naming another version of the file is answered with the
// whole file, so that a client continuing a download never mixes two versions.
void serve_file(const httplib::Request& req, httplib::Response& res,
                const std::filesystem::path& path, const std::string& content_type) {
  // O_CLOEXEC keeps the descriptor out of child processes. A file that cannot be opened or stat'ed
  // is answered with 404.
  auto file = std::make_shared<FileDescriptor>(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (file->get() < 0 || ::fstat(file->get(), &info) != 0) {
    return send_error(res, 404, "فایل درخواستی پیدا نشد.", "not_found");
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  std::optional<std::string_view> header;
  const auto range_text = req.get_header_value("Range");
  const auto entity_tag = entity_tag_of(info);
  const auto last_modified = http_date_of(info.st_mtim.tv_sec);
  // Only the tag names a version exactly: a date cannot tell apart two copies
  // written within the same second, so an If-Range date is never taken as a match.
  const bool same_version =
      !req.has_header("If-Range") || req.get_header_value("If-Range") == entity_tag;
  // A Range header is passed on only when If-Range is absent or names the current tag; otherwise
  // `header` stays empty and no range reaches resolve_byte_range.
  if (req.has_header("Range") && same_version) {
    header = range_text;
  }
  const auto range = resolve_byte_range(header, size);
  // The range is answered here; the HTTP library's own range handling (which does
  // not know 416 for ranges past the end) must not apply it a second time.
  const_cast<httplib::Request&>(req).ranges.clear();
  // These three headers are set before the 416 branch, so that answer carries them too.
  res.set_header("Accept-Ranges", "bytes");
  res.set_header("ETag", entity_tag);
  res.set_header("Last-Modified", last_modified);
  if (range.kind == ByteRange::Kind::unsatisfiable) {
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    return send_error(
        res, 416, "بازه‌ی درخواستی خارج از اندازه‌ی فایل است.",
        "range_not_satisfiable");
  }
  // For a whole-file answer first is 0, so the answer carries range.last + 1 bytes. Example: size
  // 1000 with Range bytes=100-199 gives first 100, length 100 and Content-Range bytes
  // 100-199/1000.
  const auto first = range.kind == ByteRange::Kind::partial ? range.first : 0;
  // An empty file always gets length 0, without reading range.last.
  const auto length = size == 0 ? 0 : range.last - first + 1;
  if (range.kind == ByteRange::Kind::partial) {
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                        std::to_string(range.last) + "/" + std::to_string(size));
  } else {
    res.status = 200;
  }
  res.set_header("Cache-Control", "private, max-age=3600");
  // A zero-length body is set directly, so the content provider is registered only when there is
  // at least one byte to send.
  if (length == 0) {
    res.set_content("", content_type);
    return;
  }
  // The library calls the provider repeatedly, with `offset` counting from the start of the body,
  // so each read lands at first + offset in the file. The lambda copies the shared descriptor,
  // which keeps the file open after serve_file returns.
  res.set_content_provider(
      length, content_type,
      [file, first](std::size_t offset, std::size_t want, httplib::DataSink& sink) {
        // Each call reads at most kChunk bytes even when more is wanted; the remainder comes in
        // later calls.
        std::vector<char> buffer(std::min(want, kChunk));
        const auto got =
            ::pread(file->get(), buffer.data(), buffer.size(), static_cast<off_t>(first + offset));
        // A read error, or an end of file reached early because the file shrank after fstat,
        // returns false and stops the transfer.
        if (got <= 0) {
          return false;
        }
        return sink.write(buffer.data(), static_cast<std::size_t>(got));
      });
}

// One files row. `clip` is the media file name inside the media folder, `name` is the public file
// name checked against the address, and `archive` decides which routes may serve it.
struct FileRow {
  std::string clip;
  std::string name;
  bool archive = false;
};

// Looks up a files row by its text id and returns nullopt when none matches; every caller here
// holds ctx.lock() around it.
std::optional<FileRow> find_file(Context& ctx, const std::string& id) {
  auto row = ctx.db.prepare("SELECT clip, file_name, archive FROM files WHERE id = ?");
  row.bind_all(id);
  if (!row.step()) {
    return std::nullopt;
  }
  return FileRow{row.get_text(0), row.get_text(1), row.get_int(2) != 0};
}

// Builds ten fixed cues rather than reading stored text, behind a NOTE block holding the original
// title.
std::string subtitle_text(const std::string& language, const std::string& persian,
                          const std::string& original) {
  std::string vtt = "WEBVTT\n\nNOTE " + original + "\n\n";
  for (int i = 0; i < 10; ++i) {
    // Cue i starts at i*3000+500 ms and lasts 2500 ms. The third cue (i = 2) runs from 6500 to
    // 9000 ms, leaving 500 ms between cues.
    const auto start = i * 3000LL + 500;
    vtt += std::to_string(i + 1) + "\n" + format_vtt_time(start) + " --> " +
           format_vtt_time(start + 2500) + "\n";
    // Only language "fa" gets the Persian line, plus an italic line on cues 1, 4, 7 and 10 (i
    // divisible by 3). Every other language gets the original title followed by "line" and the
    // number.
    if (language == "fa") {
      vtt += persian + " — گفت‌وگوی " + std::to_string(i + 1) + "\n";
      if (i % 3 == 0) {
        vtt += "<i>صدای باران از پشت پنجره می‌آید.</i>\n";
      }
    } else {
      vtt += original + " — line " + std::to_string(i + 1) + "\n";
    }
    vtt += "\n";
  }
  return vtt;
}

// Two capture groups after a route prefix: the file id, 1 to 40 unreserved characters, and the
// file name, 1 to 200 characters and also allowing % so that percent-encoded names match.
constexpr const char* kMediaPath = R"(/([A-Za-z0-9._~-]{1,40})/([A-Za-z0-9._~%-]{1,200}))";
}  // namespace

void add_playback_routes(httplib::Server& server, Context& ctx) {
  // Bearer-protected files, including archive files reached by their catalogue address.
  for (const char* prefix : {"/media/files", "/media/archive"}) {
    // One handler serves both prefixes. archive_path records which prefix matched, so an archive
    // file is served only under /media/archive and any other file only under /media/files.
    const bool archive_path = std::string(prefix) == "/media/archive";
    server.Get(std::string(prefix) + kMediaPath,
               [&ctx, archive_path](const httplib::Request& req, httplib::Response& res) {
                 // The lock covers only the login check and the lookup; the file is streamed after
                 // the lock is released.
                 std::optional<FileRow> file;
                 {
                   auto lock = ctx.lock();
                   if (!require_user(ctx, req, res)) {
                     return;
                   }
                   file = find_file(ctx, req.matches[1].str());
                 }
                 // A wrong archive flag or a wrong name gets the same 404 as an unknown id.
                 if (!file || file->archive != archive_path || file->name != req.matches[2].str()) {
                   return send_error(res, 404, "فایل درخواستی پیدا نشد.", "not_found");
                 }
                 serve_file(req, res, ctx.media_dir / file->clip, content_type_of(file->clip));
               });
  }

  // Archive files through an expiring signed address: no bearer token.
  server.Get(std::string("/media/external") + kMediaPath,
             [&ctx](const httplib::Request& req, httplib::Response& res) {
               const auto id = req.matches[1].str();
               const auto expires = parse_integer(req.get_param_value("expires"));
               std::optional<FileRow> file;
               std::string key;
               {
                 auto lock = ctx.lock();
                 key = read_setting(ctx.db, "signing_key", "");
                 file = find_file(ctx, id);
               }
               // The signature covers "id:expires", e.g. "f1:5000". It is checked before the
               // expiry, so a bad signature gets invalid_signature even when the time has also
               // passed. An empty signing_key rejects every address.
               if (!expires || key.empty() ||
                   !crypto::verify_signature(key, id + ":" + std::to_string(*expires),
                                             req.get_param_value("signature"))) {
                 return send_error(res, 403, "نشانی پخش معتبر نیست.", "invalid_signature");
               }
               // An address is accepted up to and including the second given in expires.
               if (*expires < unix_now()) {
                 return send_error(res, 403, "نشانی پخش منقضی شده است.", "expired");
               }
               // Only archive rows may be reached this way. The name segment is not part of the
               // signed text, so it must equal the stored file name.
               if (!file || !file->archive || file->name != req.matches[2].str()) {
                 return send_error(res, 404, "فایل درخواستی پیدا نشد.", "not_found");
               }
               serve_file(req, res, ctx.media_dir / file->clip, content_type_of(file->clip));
             });

  server.Get(R"(/api/v1/playback/external-files/([A-Za-z0-9._~-]{1,40}))",
             [&ctx](const httplib::Request& req, httplib::Response& res) {
               const auto origin = request_origin(ctx, req);
               auto lock = ctx.lock();
               if (!require_user(ctx, req, res)) {
                 return;
               }
               const auto id = req.matches[1].str();
               const auto file = find_file(ctx, id);
               if (!file || !file->archive) {
                 return send_error(res, 404, "فایل آرشیوی درخواستی پیدا نشد.", "not_found");
               }
               const auto expires = unix_now() + kExternalLifetime;
               // Signs the same "id:expires" text, with the same signing_key setting, that
               // /media/external verifies; the address lasts kExternalLifetime, six hours from
               // now.
               const auto signature = crypto::sign(read_setting(ctx.db, "signing_key", ""),
                                                   id + ":" + std::to_string(expires));
               // id and name are percent-encoded for the path, which the % in kMediaPath's name
               // pattern accepts; expires_at gives the same instant as ISO time.
               send_ok(res, {{"url", origin + "/media/external/" + encode_path_segment(id) + "/" +
                                         encode_path_segment(file->name) + "?expires=" +
                                         std::to_string(expires) + "&signature=" + signature},
                             {"expires_at", iso_time(expires)}});
             });

  server.Get(R"(/api/v1/playback/subtitles/([A-Za-z0-9._~-]{1,40}))",
             [&ctx](const httplib::Request& req, httplib::Response& res) {
               // An absent or empty offset means 0. Any other value must parse as an integer
               // within one day either way (±86,400,000 ms), or the request is rejected before any
               // lock or login check.
               std::int64_t offset = 0;
               if (req.has_param("offset") && !req.get_param_value("offset").empty()) {
                 const auto value = parse_integer(req.get_param_value("offset"));
                 if (!value || *value < -86'400'000 || *value > 86'400'000) {
                   return send_invalid(res, "offset", "مقدار offset معتبر نیست.");
                 }
                 offset = *value;
               }
               auto lock = ctx.lock();
               if (!require_user(ctx, req, res)) {
                 return;
               }
               // Joins the subtitle to its file and its title, to get the language and both titles
               // that subtitle_text needs.
               auto row = ctx.db.prepare(
                   "SELECT s.language, t.title, t.original_title FROM subtitles s "
                   "JOIN files f ON f.id = s.file_id JOIN titles t ON t.id = f.title_id "
                   "WHERE s.id = ?");
               row.bind_all(req.matches[1].str());
               if (!row.step()) {
                 return send_error(res, 404, "زیرنویس درخواستی پیدا نشد.", "not_found");
               }
               const auto text = subtitle_text(row.get_text(0), row.get_text(1), row.get_text(2));
               // Cached privately for 300 s, since the answer needs a signed-in user.
               res.set_header("Cache-Control", "private, max-age=300");
               res.set_content(shift_webvtt(text, offset), "text/vtt; charset=utf-8");
             });
}

}  // namespace noralux::service
