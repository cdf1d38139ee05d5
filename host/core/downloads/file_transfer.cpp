#include "core/downloads/file_transfer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include "core/downloads/storage_folder.hpp"
#include "core/http/ca_bundle.hpp"
#include "core/http/curl_handles.hpp"
#include "core/text/ascii.hpp"

namespace noralux::downloads {
namespace {

using Clock = std::chrono::steady_clock;

// Bytes libcurl hands over at a time: the only body memory a transfer holds.
constexpr long kBufferBytes = 512L * 1024L;
// Bytes between two starts of the disk writes.
constexpr std::uint64_t kWriteBehindBytes = 8ULL * 1024 * 1024;

class FileHandle {
 public:
  explicit FileHandle(int fd = -1) : fd_(fd) {}
  ~FileHandle() { reset(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

std::string trimmed(std::string_view value) {
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ' ||
                            value.back() == '\t')) {
    value.remove_suffix(1);
  }
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
    value.remove_prefix(1);
  return std::string(value);
}

std::optional<std::uint64_t> parse_number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

std::string text_for_errno(int error) {
  if (error == ENOSPC || error == EDQUOT || error == EFBIG)
    return std::string(kDiskFullText);
  return std::string(kFolderNotWritableText);
}

// One attempt: the request, its answer's head as it arrives, and the file.
struct Attempt {
  const TransferRequest* request = nullptr;
  const std::atomic<bool>* stop = nullptr;
  const std::function<void(const TransferProgress&)>* progress = nullptr;
  int fd = -1;
  std::uint64_t offset = 0;  // bytes kept from before: asked for with Range

  long status = 0;
  std::string etag, last_modified;
  std::optional<std::uint64_t> content_length;
  std::optional<std::uint64_t> range_start, range_total;

  bool body_started = false;
  bool restarted = false;  // the server sent the whole file again
  std::uint64_t written = 0;
  std::uint64_t flushed_to = 0;  // disk writes started up to here
  std::optional<std::uint64_t> total;
  std::string failure;  // a local failure that ended the transfer
  Clock::time_point last_report{};
  // The pace of a limited transfer: bytes taken since `paced_from`.
  Clock::time_point paced_from{};
  std::uint64_t paced_bytes = 0;

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& self = *static_cast<Attempt*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      // A new answer (after an interim one): forget the earlier head.
      self.etag.clear();
      self.last_modified.clear();
      self.content_length.reset();
      self.range_start.reset();
      self.range_total.reset();
      // "HTTP/1.1 206 Partial Content"
      const auto space = line.find(' ');
      if (space != std::string_view::npos && line.size() >= space + 4)
        self.status = static_cast<long>(parse_number(line.substr(space + 1, 3)).value_or(0));
      return line.size();
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
      return line.size();
    const std::string name = text::lower_ascii(line.substr(0, colon));
    const std::string value = trimmed(line.substr(colon + 1));
    if (name == "etag") {
      self.etag = value;
    } else if (name == "last-modified") {
      self.last_modified = value;
    } else if (name == "content-length") {
      self.content_length = parse_number(value);
    } else if (name == "content-range" && value.starts_with("bytes ")) {
      // "bytes start-end/total"
      const std::string_view rest = std::string_view(value).substr(6);
      const auto dash = rest.find('-');
      const auto slash = rest.find('/');
      if (dash != std::string_view::npos && slash != std::string_view::npos && dash < slash) {
        self.range_start = parse_number(rest.substr(0, dash));
        self.range_total = parse_number(rest.substr(slash + 1));
      }
    }
    return line.size();
  }

  // A strong validator only: If-Range does not accept a weak entity tag.
  std::string validator() const {
    if (!etag.empty() && !etag.starts_with("W/"))
      return etag;
    return last_modified;
  }

  // Decides, at the first body byte, whether the answer continues the file.
  bool begin_body() {
    body_started = true;
    if (status == 206 && range_start && *range_start == offset) {
      written = offset;
      total = range_total;
    } else if (status == 200) {
      restarted = offset > 0;
      if (::ftruncate(fd, 0) != 0) {
        failure = text_for_errno(errno);
        return false;
      }
      offset = 0;
      written = 0;
      total = content_length;
      // The validator goes down before the bytes it stands for.
      if (!write_validator(request->final_path, validator())) {
        failure = std::string(kFolderNotWritableText);
        return false;
      }
    } else {
      return false;  // an error answer, or a range the file does not continue
    }
    if (::lseek(fd, static_cast<off_t>(written), SEEK_SET) < 0 ||
        ::ftruncate(fd, static_cast<off_t>(written)) != 0) {
      failure = text_for_errno(errno);
      return false;
    }
    flushed_to = written;
    return true;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& self = *static_cast<Attempt*>(user);
    const std::size_t length = size * count;
    if (self.stop->load())
      return 0;
    if (!self.body_started && !self.begin_body())
      return 0;
    std::size_t done = 0;
    while (done < length) {
      const ssize_t put = ::write(self.fd, data + done, length - done);
      if (put < 0) {
        if (errno == EINTR)
          continue;
        self.failure = text_for_errno(errno);
        return 0;
      }
      done += static_cast<std::size_t>(put);
    }
    self.written += length;
    self.write_behind();
    const auto now = Clock::now();
    if (now - self.last_report >= std::chrono::milliseconds(kProgressIntervalMs)) {
      self.last_report = now;
      (*self.progress)(TransferProgress{self.written, self.total});
    }
    if (!self.keep_pace(length))
      return 0;
    return length;
  }

  // Starts the disk writes of what has arrived so far, without waiting for them, so
  // that the flush before the rename finds little left to do.
  void write_behind() {
#ifdef __linux__
    if (written - flushed_to < kWriteBehindBytes)
      return;
    ::sync_file_range(fd, static_cast<off_t>(flushed_to), static_cast<off_t>(written - flushed_to),
                      SYNC_FILE_RANGE_WRITE);
    flushed_to = written;
#endif
  }

  // Holds a limited transfer back until its bytes so far fit the limit. While this
  // thread waits libcurl reads nothing, so the server is held back by TCP itself.
  // (libcurl's own receive limit overshoots by half or more with large buffers.)
  bool keep_pace(std::size_t length) {
    const std::uint64_t limit = request->max_bytes_per_second;
    if (limit == 0)
      return true;
    if (paced_bytes == 0)
      paced_from = Clock::now();
    paced_bytes += length;
    const auto due = paced_from + std::chrono::microseconds(paced_bytes * 1'000'000 / limit);
    while (Clock::now() < due) {
      if (stop->load())
        return false;
      std::this_thread::sleep_for(
          std::min<Clock::duration>(due - Clock::now(), std::chrono::milliseconds(50)));
    }
    return true;
  }

  static int on_tick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Attempt*>(user)->stop->load() ? 1 : 0;
  }
};

CURLcode perform(Attempt& attempt, const std::string& validator) {
  const TransferRequest& request = *attempt.request;
  http::curl_global_once();
  http::UrlPtr url(curl_url_dup(request.url->handle()));
  http::EasyPtr easy(curl_easy_init());
  if (!url || !easy)
    return CURLE_OUT_OF_MEMORY;
  http::SlistPtr headers;
  const auto add_header = [&headers](const std::string& line) {
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (next != nullptr) {
      static_cast<void>(headers.release());
      headers.reset(next);
    }
  };
  for (const auto& [name, value] : request.headers)
    add_header(name + ": " + value);
  if (attempt.offset > 0) {
    add_header("Range: bytes=" + std::to_string(attempt.offset) + "-");
    add_header("If-Range: " + validator);
  }
  // No content coding: the bytes on disk are the file's own.
  add_header("Accept-Encoding: identity");

  CURL* e = easy.get();
  const auto ca = http::builtin_ca_bundle();
  curl_blob ca_blob{const_cast<char*>(ca.data()), ca.size(), CURL_BLOB_NOCOPY};
  char error_buffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(e, CURLOPT_CURLU, url.get());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_PROXY, "");
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &ca_blob);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kBufferBytes);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, 30L);
  // A stalled connection ends the transfer rather than holding it forever.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Attempt::on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &attempt);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Attempt::on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &attempt);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Attempt::on_tick);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &attempt);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  if (!request.user_agent.empty())
    curl_easy_setopt(e, CURLOPT_USERAGENT, request.user_agent.c_str());
  const CURLcode code = curl_easy_perform(e);
  if (code != CURLE_OK && !attempt.stop->load() && attempt.failure.empty()) {
    // The page hears a plain Persian text; the cause is kept for whoever reads
    // the host's log.
    std::fprintf(stderr, "noralux: download failed: %s (libcurl %d, HTTP %ld)\n",
                 error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code),
                 static_cast<int>(code), attempt.status);
  }
  return code;
}

std::uint64_t size_of(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0)
    return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

void sync_folder(const std::filesystem::path& folder) {
  FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0)
    ::fsync(dir.get());
}

TransferOutcome failed(std::string text, std::uint64_t written, std::string validator) {
  TransferOutcome outcome;
  outcome.end = TransferEnd::failed;
  outcome.error = std::move(text);
  outcome.bytes_written = written;
  outcome.validator = std::move(validator);
  return outcome;
}

}  // namespace

TransferOutcome run_transfer(const TransferRequest& request, const std::atomic<bool>& stop,
                             const std::function<void(const TransferProgress&)>& progress) {
  const auto partial = partial_path_of(request.final_path);
  if (auto prepared = prepare_folder(request.final_path.parent_path()); !prepared)
    return failed(prepared.error(), 0, {});
  // O_NOFOLLOW: a link planted under the partial name cannot redirect the writes.
  FileHandle file(
      ::open(partial.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
  if (file.get() < 0)
    return failed(text_for_errno(errno), 0, {});

  std::string validator =
      request.validator.empty() ? read_validator(request.final_path) : request.validator;
  std::uint64_t offset = validator.empty() ? 0 : size_of(file.get());

  Attempt attempt;
  // Twice at most: a range the server cannot serve (416) starts the file again.
  for (int round = 0; round < 2; ++round) {
    attempt = Attempt{};
    attempt.request = &request;
    attempt.stop = &stop;
    attempt.progress = &progress;
    attempt.fd = file.get();
    attempt.offset = offset;
    const CURLcode code = perform(attempt, validator);
    if (attempt.body_started && attempt.status == 200)
      validator = attempt.validator();
    if (attempt.status == 416 && offset > 0 && !stop.load()) {
      offset = 0;
      continue;
    }
    // A pause that came after the last byte had arrived does not hold back a
    // complete file.
    const bool whole_body =
        code == CURLE_OK && attempt.failure.empty() &&
        (attempt.body_started ? !attempt.total || *attempt.total == attempt.written
                              : attempt.status == 200 || attempt.status == 206);
    if (stop.load() && !whole_body) {
      ::fsync(file.get());
      TransferOutcome outcome;
      outcome.end = TransferEnd::stopped;
      outcome.bytes_written = attempt.body_started ? attempt.written : offset;
      outcome.total_bytes = attempt.total;
      outcome.validator = validator;
      return outcome;
    }
    if (!attempt.failure.empty())
      return failed(attempt.failure, attempt.written, validator);
    if (code != CURLE_OK)
      return failed(std::string(kTransferFailedText), attempt.written, validator);
    if (!attempt.body_started && attempt.status != 200 && attempt.status != 206) {
      std::fprintf(stderr, "noralux: download refused: HTTP %ld\n", attempt.status);
    }
    break;
  }

  // An empty body never reached the write callback.
  if (!attempt.body_started && !attempt.begin_body())
    return failed(attempt.failure.empty() ? std::string(kTransferFailedText) : attempt.failure, 0,
                  validator);
  if (attempt.total && *attempt.total != attempt.written) {
    std::fprintf(stderr, "noralux: download ended after %llu of %llu bytes\n",
                 static_cast<unsigned long long>(attempt.written),
                 static_cast<unsigned long long>(*attempt.total));
    return failed(std::string(kTransferFailedText), attempt.written, validator);
  }
  if (::fsync(file.get()) != 0)
    return failed(text_for_errno(errno), attempt.written, validator);
  const std::uint64_t size = size_of(file.get());
  file.reset();
  std::error_code error;
  std::filesystem::rename(partial, request.final_path, error);
  if (error)
    return failed(std::string(kFolderNotWritableText), size, validator);
  std::filesystem::remove(validator_path_of(request.final_path), error);
  sync_folder(request.final_path.parent_path());
  progress(TransferProgress{size, size});

  TransferOutcome outcome;
  outcome.end = TransferEnd::completed;
  outcome.bytes_written = size;
  outcome.total_bytes = size;
  return outcome;
}

}  // namespace noralux::downloads
