// Downloads into the storage folder against a loopback server that answers
// ranges under an entity tag, as the service does.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "core/downloads/download_family.hpp"
#include "core/downloads/file_transfer.hpp"
#include "core/downloads/storage_folder.hpp"
#include "fake_main_loop.hpp"

namespace {

namespace fs = std::filesystem;
using namespace noralux;
using namespace noralux::downloads;
using nlohmann::json;
using namespace std::chrono_literals;

// 3 MiB is exactly 48 chunks of 64 KiB, so the extra 17 bytes make the server send a short final
// chunk, which tests the tail handling.
constexpr std::size_t kFileSize = 3 * 1024 * 1024 + 17;

// Each byte depends only on its absolute offset and the seed, so any slice can be checked against
// a substring of pattern(0, ...). A new seed acts as a new version of the file. For example,
// offset 1 with seed 1 gives (7919 + 1) % 251 = 139.
std::string pattern(std::size_t offset, std::size_t length, int seed = 1) {
  std::string out(length, '\0');
  for (std::size_t i = 0; i < length; ++i)
    out[i] = static_cast<char>(((offset + i) * 7919 + seed) % 251);
  return out;
}

// A file that cannot be opened reads as an empty string.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates, so an existing file is replaced rather than extended.
void write_all(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Serves /film with ranges and If-Range under its ETag; /cut breaks its body off
// after `cut_at` bytes. Records the Range and If-Range of every request.
class FileServer {
 public:
  // Binds a free loopback port, then serves on its own thread. It waits at most 500 × 2 ms = 1 s
  // for the server to report that it is running.
  FileServer() {
    server_.Get("/film", [this](const httplib::Request& req, httplib::Response& res) {
      serve(req, res, /*cut=*/false);
    });
    server_.Get("/cut", [this](const httplib::Request& req, httplib::Response& res) {
      serve(req, res, /*cut=*/true);
    });
    server_.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/film");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not here", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 && !server_.is_running(); ++i)
      std::this_thread::sleep_for(2ms);
  }
  // stop() must come first: without it the listen loop never returns and join() blocks.
  ~FileServer() {
    server_.stop();
    thread_.join();
  }

  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  // Allows every path under this server's origin, so start requests for these URLs pass the
  // family's scope check.
  scope::UrlScope scope() const {
    scope::UrlScope allowed;
    allowed.allow.push_back(*scope::UrlPattern::parse(url("/**")));
    return allowed;
  }

  // Changes the body and ETag of later requests. A request already being served keeps the version
  // it copied in serve().
  void set_version(int version) {
    std::lock_guard lock(mutex_);
    version_ = version;
  }
  std::string body() const { return pattern(0, kFileSize, version_); }
  std::string etag() const { return "\"v" + std::to_string(version_) + "\""; }

  // Each field is empty when the request lacked that header.
  struct Seen {
    std::string range, if_range, authorization;
  };
  // Returns a copy taken under the lock, because the server thread appends while tests read.
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  // Read once when a /cut response begins, as an absolute offset in the file.
  std::atomic<std::size_t> cut_at{kFileSize / 3};
  // Holds every body until released, so a transfer can be caught running.
  std::atomic<bool> hold{false};
  // Holds a body once it has reached this byte, until the value is raised.
  std::atomic<std::size_t> hold_from{kFileSize};

 private:
  void serve(const httplib::Request& req, httplib::Response& res, bool cut) {
    int version;
    {
      std::lock_guard lock(mutex_);
      seen_.push_back({req.get_header_value("Range"), req.get_header_value("If-Range"),
                       req.get_header_value("Authorization")});
      version = version_;
    }
    // Clears the ranges httplib parsed, so the library does not apply its own range handling to
    // the content provider; this handler answers ranges itself.
    const_cast<httplib::Request&>(req).ranges.clear();
    const std::string tag = "\"v" + std::to_string(version) + "\"";
    std::size_t start = 0;
    const std::string range = req.get_header_value("Range");
    const std::string if_range = req.get_header_value("If-Range");
    // A Range is honoured only when If-Range is absent or equals the current tag. Otherwise the
    // whole new file goes out with 200, which is how a changed file restarts. Only the "bytes=N-"
    // form is handled: stoull reads N and stops at the dash, so "bytes=1000000-" starts at
    // 1000000.
    if (range.starts_with("bytes=") && (if_range.empty() || if_range == tag)) {
      start = std::stoull(range.substr(6));
      if (start >= kFileSize) {
        res.status = 416;
        return;
      }
      res.status = 206;
      // With start 1000000 this gives "bytes 1000000-3145744/3145745".
      res.set_header("Content-Range", "bytes " + std::to_string(start) + "-" +
                                          std::to_string(kFileSize - 1) + "/" +
                                          std::to_string(kFileSize));
    } else {
      res.status = 200;
    }
    res.set_header("ETag", tag);
    res.set_header("Accept-Ranges", "bytes");
    // For /cut, the body ends at cut_at bytes from the start of the file, not of the response.
    const std::size_t limit = cut ? cut_at.load() : kFileSize;
    res.set_content_provider(
        kFileSize - start, "video/mp4",
        [this, start, limit, version](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          const std::size_t at = start + offset;
          // Stalls while `hold` is set, or once the position reaches `hold_from`, until a test
          // lowers one or raises the other.
          while (hold.load() || at >= hold_from.load())
            std::this_thread::sleep_for(5ms);
          // The declared length has not been sent yet, so the client sees a truncated body.
          if (at >= limit)
            return false;  // the connection breaks off
          // Chunks are at most 64 KiB and are shortened at the limit; at 3145728 the last chunk is
          // 17 bytes.
          const std::size_t length = std::min<std::size_t>(64 * 1024, limit - at);
          const std::string chunk = pattern(at, length, version);
          return sink.write(chunk.data(), chunk.size());
        });
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  // Guards version_ and seen_, which the server thread and the test thread both touch.
  std::mutex mutex_;
  int version_ = 1;
  std::vector<Seen> seen_;
};

class TempFolder {
 public:
  TempFolder() {
    std::string templ = (fs::temp_directory_path() / "noralux-downloads-XXXXXX").native();
    // mkdtemp replaces the XXXXXX in the buffer in place, which is why templ must be a writable
    // string.
    path_ = fs::path(::mkdtemp(templ.data()));
  }
  ~TempFolder() {
    std::error_code error;
    // The error_code overload keeps the destructor from throwing.
    fs::remove_all(path_, error);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct TransferRun {
  TransferOutcome outcome;
  std::vector<TransferProgress> reports;
};

// Sends a fixed Authorization header so tests can check that it reaches the server. An empty
// validator is passed unless given; the continuing tests rely on the validator file stored beside
// the target. Every test but the limited one passes 0 for the rate.
TransferRun transfer(const FileServer& server, std::string_view path, const fs::path& target,
                     const std::atomic<bool>& stop, std::string validator = {},
                     std::uint64_t max_bytes_per_second = 0) {
  TransferRequest request;
  // value() throws if the URL does not parse.
  request.url = std::make_shared<const scope::ParsedUrl>(
      std::move(scope::ParsedUrl::parse(server.url(path))).value());
  request.headers = {{"Authorization", "Bearer t0ken"}};
  request.final_path = target;
  request.validator = std::move(validator);
  request.max_bytes_per_second = max_bytes_per_second;
  TransferRun run;
  run.outcome = run_transfer(
      request, stop, [&](const TransferProgress& report) { run.reports.push_back(report); });
  return run;
}

// A fresh transfer sends one request without Range and leaves neither the partial nor the
// validator file behind.
TEST(DownloadTransfer, WritesThePartialFileAndRenamesItOnlyWhenComplete) {
  FileServer server;
  TempFolder folder;
  const fs::path target = folder.path() / "Noralux" / "film-1080p-abcdefgh.mp4";
  std::atomic<bool> stop{false};
  const auto run = transfer(server, "/film", target, stop);

  EXPECT_EQ(run.outcome.end, TransferEnd::completed) << run.outcome.error;
  EXPECT_EQ(run.outcome.bytes_written, kFileSize);
  EXPECT_TRUE(read_all(target) == server.body());
  EXPECT_FALSE(fs::exists(partial_path_of(target)));
  EXPECT_FALSE(fs::exists(validator_path_of(target)));
  ASSERT_EQ(server.seen().size(), 1u);
  EXPECT_EQ(server.seen()[0].range, "");
  EXPECT_EQ(server.seen()[0].authorization, "Bearer t0ken");
  ASSERT_FALSE(run.reports.empty());
  EXPECT_EQ(run.reports.back().bytes_written, kFileSize);
  EXPECT_EQ(run.reports.back().total_bytes, kFileSize);
}

// The end-to-end walks slow transfers down to catch them running: the limit must
// hold over the whole body, not only on average over libcurl's buffers.
TEST(DownloadTransfer, ALimitedTransferKeepsToItsLimit) {
  FileServer server;
  TempFolder folder;
  const fs::path target = folder.path() / "film.mp4";
  std::atomic<bool> stop{false};
  const auto began = std::chrono::steady_clock::now();
  // A rate of twice the file size per second means about 0.5 s for 3145745 bytes; the 450 ms bound
  // leaves a margin.
  const auto run = transfer(server, "/film", target, stop, {}, kFileSize * 2);
  EXPECT_EQ(run.outcome.end, TransferEnd::completed) << run.outcome.error;
  EXPECT_GE(std::chrono::steady_clock::now() - began, 450ms);
  EXPECT_TRUE(read_all(target) == server.body());
}

// A partial file continues with Range and If-Range when its validator still
// holds; under another validator the server sends the whole new file and the
// file starts again.
TEST(DownloadTransfer, ContinuesAPartialFileOnlyUnderItsValidator) {
  struct Case {
    const char* name;
    int server_version;
    bool expect_continued;
  };
  // Both cases send the same Range and If-Range, because the client knows only the stored "v1".
  // The server decides: version 1 answers 206, and version 2 answers 200 with a full body.
  for (const Case& c : {Case{"same file", 1, true}, Case{"changed file", 2, false}}) {
    SCOPED_TRACE(c.name);
    FileServer server;
    TempFolder folder;
    const fs::path target = folder.path() / "film.mp4";
    // The kept bytes are version 1's first million, so a continued file matches only if it is
    // appended at exactly this offset.
    const std::size_t kept = 1'000'000;
    write_all(partial_path_of(target), pattern(0, kept, 1));
    ASSERT_TRUE(write_validator(target, "\"v1\""));
    server.set_version(c.server_version);

    std::atomic<bool> stop{false};
    const auto run = transfer(server, "/film", target, stop);
    EXPECT_EQ(run.outcome.end, TransferEnd::completed) << run.outcome.error;
    EXPECT_TRUE(read_all(target) == server.body());
    ASSERT_EQ(server.seen().size(), 1u);
    EXPECT_EQ(server.seen()[0].range, "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(server.seen()[0].if_range, "\"v1\"");
    // Progress counts the kept bytes only when the file was continued, so the first report exceeds
    // `kept` only in that case.
    EXPECT_EQ(run.reports.front().bytes_written > kept, c.expect_continued);
  }
}

// Without a validator file, the stale partial bytes are not trusted: no Range is sent and the file
// is written from the start.
TEST(DownloadTransfer, APartialFileWithoutValidatorStartsAgain) {
  FileServer server;
  TempFolder folder;
  const fs::path target = folder.path() / "film.mp4";
  write_all(partial_path_of(target), "stale bytes of unknown origin");
  std::atomic<bool> stop{false};
  const auto run = transfer(server, "/film", target, stop);
  EXPECT_EQ(run.outcome.end, TransferEnd::completed);
  EXPECT_TRUE(read_all(target) == server.body());
  EXPECT_EQ(server.seen()[0].range, "");
}

// The broken run leaves kFileSize / 3 = 1048581 bytes in the partial file, and the second run asks
// for the rest from that offset.
TEST(DownloadTransfer, ABodyThatBreaksOffKeepsItsBytesForTheNextStart) {
  FileServer server;
  TempFolder folder;
  const fs::path target = folder.path() / "film.mp4";
  std::atomic<bool> stop{false};
  const auto broken = transfer(server, "/cut", target, stop);

  EXPECT_EQ(broken.outcome.end, TransferEnd::failed);
  EXPECT_EQ(broken.outcome.error, kTransferFailedText);
  EXPECT_FALSE(fs::exists(target)) << "a half file must not pose as complete";
  const std::string partial = read_all(partial_path_of(target));
  EXPECT_EQ(partial.size(), server.cut_at.load());
  EXPECT_TRUE(partial == server.body().substr(0, partial.size()));

  const auto resumed = transfer(server, "/film", target, stop);
  EXPECT_EQ(resumed.outcome.end, TransferEnd::completed);
  EXPECT_TRUE(read_all(target) == server.body());
  EXPECT_EQ(server.seen()[1].range, "bytes=" + std::to_string(partial.size()) + "-");
}

// The 302 also fails, so redirects are not followed into a file.
TEST(DownloadTransfer, ErrorAnswersAndRedirectsFailWithoutAFile) {
  for (const char* path : {"/missing", "/moved"}) {
    SCOPED_TRACE(path);
    FileServer server;
    TempFolder folder;
    const fs::path target = folder.path() / "film.mp4";
    std::atomic<bool> stop{false};
    const auto run = transfer(server, path, target, stop);
    EXPECT_EQ(run.outcome.end, TransferEnd::failed);
    EXPECT_EQ(run.outcome.error, kTransferFailedText);
    EXPECT_FALSE(fs::exists(target));
  }
}

// A plain file where a folder is needed makes the folder step fail before any request, so the
// server sees nothing.
TEST(DownloadTransfer, AFolderThatCannotBeWrittenEndsInAClearError) {
  FileServer server;
  TempFolder folder;
  write_all(folder.path() / "occupied", "a file where the folder should be");
  const fs::path target = folder.path() / "occupied" / "Noralux" / "film.mp4";
  std::atomic<bool> stop{false};
  const auto run = transfer(server, "/film", target, stop);
  EXPECT_EQ(run.outcome.end, TransferEnd::failed);
  EXPECT_EQ(run.outcome.error, kFolderNotWritableText);
  EXPECT_TRUE(server.seen().empty());
}

TEST(DownloadTransfer, AFullDiskEndsInAClearErrorWithoutAFinalFile) {
  // A file size limit makes writes fail past 1 MiB the way a full disk does.
  FileServer server;
  TempFolder folder;
  const fs::path target = folder.path() / "film.mp4";
  std::atomic<bool> stop{false};
  // The file size cap makes writes past 1 MiB fail. SIGXFSZ is ignored so that the write returns
  // an error instead of the signal ending the process.
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 1024 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit and the handler are restored before the expectations, so a failed expectation cannot
  // leave them in place for later tests.
  const auto run = transfer(server, "/film", target, stop);
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(run.outcome.end, TransferEnd::failed);
  EXPECT_EQ(run.outcome.error, kDiskFullText);
  EXPECT_FALSE(fs::exists(target));
}

// The stop is requested from the first progress report with bytes. A stopped transfer keeps its
// partial file, sized to bytes_written, and the ETag as validator, which is what a later start
// continues from.
TEST(DownloadTransfer, AnAskedStopKeepsTheBytesAndTheValidator) {
  FileServer server;
  TempFolder folder;
  const fs::path target = folder.path() / "film.mp4";
  std::atomic<bool> stop{false};
  TransferRequest request;
  request.url = std::make_shared<const scope::ParsedUrl>(
      std::move(scope::ParsedUrl::parse(server.url("/film"))).value());
  request.final_path = target;
  const auto outcome = run_transfer(request, stop, [&](const TransferProgress& report) {
    if (report.bytes_written > 0)
      stop = true;
  });
  EXPECT_EQ(outcome.end, TransferEnd::stopped);
  EXPECT_EQ(outcome.validator, "\"v1\"");
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(fs::file_size(partial_path_of(target)), outcome.bytes_written);
  EXPECT_EQ(read_validator(target), "\"v1\"");
}

// Refused names: empty, dot names, names with either kind of separator, absolute paths, the
// partial and validator suffixes, NUL, line breaks and undecodable bytes. A non-Latin name passes
// unchanged.
TEST(StorageFolder, NamesThatWouldLeaveTheFolderAreRefused) {
  const fs::path folder = "/data/Noralux";
  for (std::string_view bad : std::initializer_list<std::string_view>{
           "", ".", "..", "../film.mp4", "a/b.mp4", "/etc/passwd", "a\\b.mp4", "film.mp4.part",
           "film.mp4.part.validator", std::string_view("a\0b", 3), "line\nbreak.mp4",
           "\xff\xfe.mp4"}) {
    EXPECT_FALSE(file_in_folder(folder, bad)) << bad;
  }
  EXPECT_EQ(file_in_folder(folder, "فیلم-S01E02-1080p-abcdefgh.mkv").value(),
            folder / "فیلم-S01E02-1080p-abcdefgh.mkv");
  // A 256-character name is refused, so names have a length bound below that.
  EXPECT_FALSE(file_in_folder(folder, std::string(256, 'a')));
}

// The family as the page calls it: events, pause, remove, play.
class DownloadFamilyTest : public ::testing::Test {
 protected:
  // Puts the folder and setting file in the temporary folder and routes posted tasks to the fake
  // loop. Emitted events are recorded in order, and the scope admits only this test's server.
  DownloadFamilyTest() {
    settings_.default_folder = folder_.path() / "Documents" / "Noralux";
    settings_.setting_file = folder_.path() / "data" / "download-folder";
    settings_.post_to_main = loop_.poster();
    settings_.emit = [this](std::string_view event, const json& payload) {
      events_.push_back({std::string(event), payload});
    };
    media::RelaySettings relay;
    relay.own_origin = "noralux://localhost";
    settings_.relay = std::make_shared<media::MediaRelay>(relay);
    family_ = std::make_shared<DownloadFamily>(settings_);
    scope_ = server_.scope();
  }
  // The family and relay are shut down before any member is destroyed. The server, declared first,
  // is destroyed last.
  ~DownloadFamilyTest() override {
    family_->shutdown();
    settings_.relay->shutdown();
  }

  // The reply may come back at once or from a posted task. In the second case the loop runs for up
  // to 10 s, and a missing reply becomes the error "no reply" so the checks fail instead of
  // crashing.
  ipc::Reply call(std::string_view command, json args) {
    ipc::Invocation invocation;
    invocation.command = "plugin:downloads|" + std::string(command);
    invocation.args = std::move(args);
    invocation.page = 1;
    std::optional<ipc::Reply> reply;
    family_->invoke(command, invocation, {invocation.command, &scope_},
                    [&](ipc::Reply answer) { reply = std::move(answer); });
    if (!reply) {
      EXPECT_TRUE(loop_.run_until([&] { return reply.has_value(); }));
    }
    return reply.value_or(ipc::error_reply("no reply"));
  }
  static std::string error_of(const ipc::Reply& reply) {
    const auto* error = std::get_if<ipc::ErrorReply>(&reply);
    return error ? error->message : "";
  }
  // On an error this returns a string naming it, so a failed check shows the message.
  static json value_of(const ipc::Reply& reply) {
    const auto* value = std::get_if<ipc::JsonReply>(&reply);
    return value ? value->value : json("not a value: " + error_of(reply));
  }
  std::optional<json> end_event() {
    for (const auto& [name, payload] : events_) {
      if (name == kEndEvent)
        return payload;
    }
    return std::nullopt;
  }
  bool wait_for_end() {
    return loop_.run_until([&] { return end_event().has_value(); });
  }

  FileServer server_;
  TempFolder folder_;
  test_support::FakeMainLoop loop_;
  DownloadSettings settings_;
  std::shared_ptr<DownloadFamily> family_;
  scope::UrlScope scope_;
  std::vector<std::pair<std::string, json>> events_;
};

// The start reply gives the target path at once. Headers arrive as pairs and reach the server.
// Progress comes before the end, and nothing is left running afterwards.
TEST_F(DownloadFamilyTest, StartsIntoTheFolderAndReportsProgressAndTheEnd) {
  const json started = value_of(
      call("start", {{"id", "f1"},
                     {"url", server_.url("/film")},
                     {"fileName", "film.mp4"},
                     {"headers", json::array({json::array({"Authorization", "Bearer t"})})}}));
  const fs::path target = settings_.default_folder / "film.mp4";
  EXPECT_EQ(started["path"], target.native());
  ASSERT_TRUE(wait_for_end());
  const json end = *end_event();
  EXPECT_EQ(end["id"], "f1");
  EXPECT_EQ(end["status"], "completed");
  EXPECT_EQ(end["bytesWritten"], kFileSize);
  EXPECT_TRUE(read_all(target) == server_.body());
  EXPECT_EQ(events_.front().first, kProgressEvent);
  EXPECT_EQ(server_.seen()[0].authorization, "Bearer t");
  EXPECT_EQ(family_->running_count(), 0u);
}

// Addresses outside the scope, including file URLs, and names with path parts are refused before
// any request or file.
TEST_F(DownloadFamilyTest, RefusesAddressesOutsideTheScopeAndNamesOutsideTheFolder) {
  struct Case {
    std::string url, name, error_start;
  };
  for (const Case& c : {Case{"https://elsewhere.example/film", "film.mp4", "url not allowed"},
                        Case{"file:///etc/passwd", "film.mp4", "url not allowed"},
                        Case{server_.url("/film"), "../film.mp4", "invalid file name"},
                        Case{server_.url("/film"), "sub/film.mp4", "invalid file name"}}) {
    const std::string error =
        error_of(call("start", {{"id", "x"}, {"url", c.url}, {"fileName", c.name}}));
    EXPECT_TRUE(error.starts_with(c.error_start)) << c.url << " " << c.name << ": " << error;
  }
  EXPECT_TRUE(server_.seen().empty());
  EXPECT_FALSE(fs::exists(folder_.path() / "Documents" / "film.mp4"));
}

TEST_F(DownloadFamilyTest, PauseAnswersTheResumeDataAndStartContinuesFromIt) {
  // The body stops a third of the way in until the pause has been answered.
  server_.hold_from = kFileSize / 3;
  value_of(call("start", {{"id", "f1"}, {"url", server_.url("/film")}, {"fileName", "f.mp4"}}));
  ASSERT_TRUE(loop_.run_until([&] { return !events_.empty(); }));  // bytes are flowing
  const json resume = value_of(call("pause", {{"id", "f1"}}));
  server_.hold_from = kFileSize;
  ASSERT_TRUE(resume.contains("validator")) << resume;
  EXPECT_EQ(resume["status"], "paused");
  EXPECT_EQ(resume["validator"], "\"v1\"");
  const auto kept = resume["bytesWritten"].get<std::uint64_t>();
  EXPECT_GT(kept, 0u);
  ASSERT_TRUE(wait_for_end());
  EXPECT_EQ((*end_event())["status"], "paused");
  // A second pause is an error because no transfer runs any more.
  EXPECT_NE(error_of(call("pause", {{"id", "f1"}})), "");  // nothing runs any more

  events_.clear();
  // Passing the validator back lets the next start continue from the kept bytes, as the Range
  // check below shows.
  value_of(call("start", {{"id", "f1"},
                          {"url", server_.url("/film")},
                          {"fileName", "f.mp4"},
                          {"validator", resume["validator"]}}));
  ASSERT_TRUE(wait_for_end());
  EXPECT_EQ((*end_event())["status"], "completed");
  EXPECT_EQ(server_.seen().back().range, "bytes=" + std::to_string(kept) + "-");
  EXPECT_TRUE(read_all(settings_.default_folder / "f.mp4") == server_.body());
}

// The page may ask for a pause when the file has just been completed: the answer
// says so, whichever of it and the end event the page hears first.
TEST_F(DownloadFamilyTest, APauseAfterTheLastByteAnswersCompleted) {
  // The file system is polled without running the loop, so the family's end notice is still queued
  // when the pause arrives.
  value_of(call("start", {{"id", "f1"}, {"url", server_.url("/film")}, {"fileName", "f.mp4"}}));
  // The main loop is not run meanwhile, so the family has not heard of the end yet.
  const fs::path target = settings_.default_folder / "f.mp4";
  for (int i = 0; i < 1000 && !fs::exists(target); ++i)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fs::exists(target));
  const json answer = value_of(call("pause", {{"id", "f1"}}));
  EXPECT_EQ(answer["status"], "completed") << answer;
  EXPECT_EQ(answer["bytesWritten"], kFileSize);
  EXPECT_EQ(answer["path"], target.native());
  EXPECT_EQ((*end_event())["status"], "completed");
}

TEST_F(DownloadFamilyTest, RemoveStopsTheTransferAndDeletesEveryFile) {
  // The held body keeps the transfer from finishing, so remove must stop it. It then deletes the
  // partial and validator files and emits no end event.
  server_.hold = true;
  value_of(call("start", {{"id", "f1"}, {"url", server_.url("/film")}, {"fileName", "f.mp4"}}));
  const json removed = value_of(call("remove", {{"id", "f1"}, {"fileName", "f.mp4"}}));
  server_.hold = false;
  EXPECT_TRUE(removed.is_null()) << removed;
  EXPECT_TRUE(fs::is_empty(settings_.default_folder));
  EXPECT_FALSE(end_event().has_value());

  write_all(settings_.default_folder / "done.mp4", "done");
  // Without an id, remove deletes a finished file, and a name leaving the folder is refused.
  EXPECT_TRUE(value_of(call("remove", {{"fileName", "done.mp4"}})).is_null());
  EXPECT_FALSE(fs::exists(settings_.default_folder / "done.mp4"));
  EXPECT_NE(error_of(call("remove", {{"fileName", "../data/download-folder"}})), "");
}

TEST_F(DownloadFamilyTest, PlayServesACompletedFileWithRangesFromTheRelay) {
  fs::create_directories(settings_.default_folder);
  const std::string body = pattern(0, 200'000);
  write_all(settings_.default_folder / "film.mp4", body);
  const json played = value_of(call("play", {{"fileName", "film.mp4"}}));
  ASSERT_TRUE(played.contains("url")) << played;
  const std::string url = played["url"];
  const auto slash = url.find('/', 7);
  httplib::Client client(url.substr(0, slash));
  const auto whole = client.Get(url.substr(slash));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_TRUE(whole->body == body);
  EXPECT_EQ(whole->get_header_value("Content-Type"), "video/mp4");
  const auto part = client.Get(url.substr(slash), {{"Range", "bytes=1000-1999"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_TRUE(part->body == body.substr(1000, 1000));
  // The range 1000-1999 is inclusive: 1000 bytes, with a total of 200000.
  EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 1000-1999/200000");

  EXPECT_NE(error_of(call("play", {{"fileName", "absent.mp4"}})), "");
  EXPECT_NE(error_of(call("play", {{"fileName", "../film.mp4"}})), "");
}

TEST_F(DownloadFamilyTest, AChosenFolderIsKeptAndUsed) {
  // The default folder is reported until a setting file names another, and the setting is read
  // again on each call.
  EXPECT_EQ(value_of(call("folder", json::object()))["path"], settings_.default_folder.native());
  ASSERT_TRUE(write_folder_setting(settings_.setting_file, folder_.path() / "Elsewhere"));
  EXPECT_EQ(value_of(call("folder", json::object()))["path"],
            (folder_.path() / "Elsewhere").native());
}

}  // namespace
