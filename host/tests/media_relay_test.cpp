// The media relay against a loopback upstream, played by a plain HTTP client.
#include "core/media/media_relay.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <thread>
#include <utility>

#include "core/acl/permissions.hpp"

namespace {

namespace fs = std::filesystem;
using namespace noralux;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr std::string_view kOwnOrigin = "noralux://localhost";
constexpr std::string_view kToken = "Bearer s3cr3t-t0ken";
// The buffer limit given to the relay; the large-body test checks that peak buffering never
// exceeds it.
constexpr std::size_t kBufferLimit = 256 * 1024;
// 50 MiB, far more than kBufferLimit, so the whole body can never sit in the relay's buffer at
// once.
constexpr std::size_t kLargeSize = 50 * 1024 * 1024;

// [[name, value], ...] as the page sends headers.
json pairs(const std::vector<std::pair<std::string, std::string>>& list) {
  json out = json::array();
  for (const auto& [name, value] : list)
    out.push_back(json::array({name, value}));
  return out;
}

// The byte at `offset` of every generated body.
char pattern_byte(std::size_t offset) {
  // Every generated body is this function of the absolute offset, so any received slice can be
  // checked against pattern(first, length) without keeping the whole body.
  return static_cast<char>((offset * 7919) % 251);
}

std::string pattern(std::size_t offset, std::size_t length) {
  std::string out(length, '\0');
  for (std::size_t i = 0; i < length; ++i)
    out[i] = pattern_byte(offset + i);
  return out;
}

// Waits for a condition another thread makes true; false after ten seconds.
class Signal {
 public:
  void set() {
    std::lock_guard lock(mutex_);
    set_ = true;
    changed_.notify_all();
  }
  // Returns false if set() was not called within ten seconds. The predicate also catches a set()
  // that happened before wait().
  bool wait() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return set_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

// The registered address's server. Records what every request carried.
class Upstream {
 public:
  // The size of the /media body. The range cases are computed from it; for example the suffix
  // bytes=-10 becomes 99990-99999.
  static constexpr std::size_t kMediaSize = 100'000;

  // Starts a loopback server on a free port with one handler for each upstream behaviour the relay
  // must cope with, and listens on its own thread. The loop then waits up to about one second (500
  // × 2 ms) for the server to run.
  Upstream() {
    const std::string media = pattern(0, kMediaSize);
    server_.Get("/media", [this, media](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.set_header("Accept-Ranges", "bytes");
      res.set_header("ETag", "\"v1\"");
      res.set_header("Set-Cookie", "session=upstream");
      res.set_header("X-Upstream-Only", "1");
      // Without a Range header the whole body is sent with 200; otherwise only the first range is
      // honoured.
      if (req.ranges.empty()) {
        res.set_content(media, "video/mp4");
        return;
      }
      auto [first, last] = req.ranges.front();
      // This peer answers ranges itself; the library must not cut the body again.
      const_cast<httplib::Request&>(req).ranges.clear();
      const auto size = static_cast<ssize_t>(media.size());
      if (first < 0) {  // a suffix: the last `last` bytes
        first = std::max<ssize_t>(0, size - last);
        last = size - 1;
      }
      // An open end or an end past the body is clamped to the last byte, so bytes=99000- gives
      // 99000-99999.
      if (last < 0 || last >= size)
        last = size - 1;
      // A start at or beyond the size, such as bytes=100000-, gets 416 with the total size and no
      // body.
      if (first >= size) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
      }
      res.status = 206;
      res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                          std::to_string(last) + "/" + std::to_string(size));
      res.set_content(media.substr(first, last - first + 1), "video/mp4");
    });
    server_.Get("/redirect", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      // The relay test expects this 302 to become a 502 and expects /media never to be requested.
      res.set_redirect("/media", 302);
    });
    server_.Get("/large", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      // Streams kLargeSize bytes in 64 KiB chunks. large_written counts what the socket accepted,
      // so the test can see how far the upstream ran ahead of a stalled player.
      res.set_content_provider(
          kLargeSize, "video/mp4",
          [this](std::size_t offset, std::size_t left, httplib::DataSink& sink) {
            const std::string chunk = pattern(offset, std::min<std::size_t>(left, 64 * 1024));
            if (!sink.write(chunk.data(), chunk.size()))
              return false;
            large_written += chunk.size();
            return true;
          });
    });
    // A body far longer than any test reads; notes when writing it fails.
    server_.Get("/endless", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      // Announces 2^40 bytes so the body never ends on its own. write_failed fires on the first
      // failed write, which shows the relay closed the upstream connection.
      res.set_content_provider(std::size_t{1} << 40, "video/mp4",
                               [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 const std::string chunk = pattern(offset, 64 * 1024);
                                 if (sink.write(chunk.data(), chunk.size()))
                                   return true;
                                 write_failed.set();
                                 return false;
                               });
    });
    // A body of no announced length, and one that breaks off half-way.
    server_.Get("/chunked", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      // No length is announced; three 1000-byte chunks and then done() make 3000 bytes.
      res.set_chunked_content_provider("video/webm",
                                       [](std::size_t offset, httplib::DataSink& sink) {
                                         if (offset >= 3000) {
                                           sink.done();
                                           return true;
                                         }
                                         const std::string chunk = pattern(offset, 1000);
                                         return sink.write(chunk.data(), chunk.size());
                                       });
    });
    server_.Get("/broken", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      // Announces 1000 bytes but returns false once 500 are written, so the connection drops short
      // of the announced length.
      res.set_content_provider(1000, "video/mp4",
                               [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset >= 500)
                                   return false;
                                 const std::string half = pattern(0, 500);
                                 return sink.write(half.data(), half.size());
                               });
    });
    // Binding before listening means port is known when the constructor returns, before any test
    // builds a URL.
    port = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 && !server_.is_running(); ++i)
      std::this_thread::sleep_for(2ms);
  }
  // stop() makes listen_after_bind return, so the thread can be joined.
  ~Upstream() {
    server_.stop();
    thread_.join();
  }

  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
  }
  // Method, path and lower-cased headers of every request, in order.
  std::vector<std::map<std::string, std::string>> requests() {
    // Returns a copy taken under the lock, because the server thread appends while tests read.
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Returns an empty map when nothing was requested, so lookups in it read as absent.
  std::map<std::string, std::string> last_request() {
    auto all = requests();
    return all.empty() ? std::map<std::string, std::string>{} : all.back();
  }

  int port = 0;
  // Written on the server thread and polled on the test thread, hence atomic.
  std::atomic<std::size_t> large_written{0};
  Signal write_failed;

 private:
  // Header names are lower-cased so tests can look them up whatever case the relay sent; a
  // repeated header keeps its last value.
  void record(const httplib::Request& req) {
    std::map<std::string, std::string> seen = {{":method", req.method}, {":path", req.path}};
    for (const auto& [name, value] : req.headers) {
      std::string lower = name;
      std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
      seen[lower] = value;
    }
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(seen));
  }

  httplib::Server server_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::map<std::string, std::string>> requests_;
};

// Each test gets a fresh upstream, a scope that allows every path on it, and a relay set up with
// the own origin, a fixed user agent and kBufferLimit. upstream_ is declared first, so it is built
// before the relay and destroyed after it.
class MediaRelayTest : public ::testing::Test {
 protected:
  MediaRelayTest() {
    scope_.allow.push_back(*scope::UrlPattern::parse(upstream_.url("/**")));
    media::RelaySettings settings;
    settings.own_origin = std::string(kOwnOrigin);
    settings.user_agent = "noralux-desktop/1.0.2";
    settings.buffer_limit = kBufferLimit;
    relay_ = std::make_unique<media::MediaRelay>(settings);
  }

  // Calls the relay with the command name stripped of "plugin:media|", an invocation from the own
  // origin in main, and a grant pointing at scope_. The reply must arrive before invoke returns.
  ipc::Reply call(const std::string& command, json args, ipc::PageId page = 1) {
    ipc::Invocation invocation;
    invocation.command = "plugin:media|" + command;
    invocation.args = std::move(args);
    invocation.window_label = "main";
    invocation.page_origin = std::string(kOwnOrigin);
    invocation.page = page;
    std::optional<ipc::Reply> reply;
    relay_->invoke(command, invocation, acl::CommandGrant{invocation.command, &scope_},
                   [&](ipc::Reply r) { reply = std::move(r); });
    EXPECT_TRUE(reply.has_value()) << command << " never answered";
    return reply.value_or(ipc::error_reply("<no reply>"));
  }
  static std::string error_of(const ipc::Reply& reply) {
    const auto* error = std::get_if<ipc::ErrorReply>(&reply);
    return error ? error->message : "<not an error>";
  }
  static json json_of(const ipc::Reply& reply) {
    const auto* value = std::get_if<ipc::JsonReply>(&reply);
    EXPECT_NE(value, nullptr) << error_of(reply);
    return value ? value->value : json();
  }

  // Registers `path` of the upstream with the bearer header; the relay address.
  std::string source(std::string_view path, ipc::PageId page = 1) {
    // Registers the URL with a bearer Authorization header and returns the relay address from the
    // reply, or an empty string if the reply has none.
    const json reply = json_of(call("register_source",
                                    {{"url", upstream_.url(path)},
                                     {"headers", pairs({{"Authorization", std::string(kToken)}})}},
                                    page));
    return reply.value("url", "");
  }
  void release(const std::string& address, ipc::PageId page = 1) {
    EXPECT_EQ(json_of(call("release_source", {{"id", id_of(address)}}, page)), nullptr);
  }
  static std::string id_of(const std::string& address) {
    return address.substr(address.rfind('/') + 1);
  }

  // The player: a plain client of the relay address.
  static httplib::Client player(const std::string& address) {
    const auto path = address.find('/', std::string_view("http://").size());
    httplib::Client client(address.substr(0, path));
    client.set_read_timeout(10s);
    return client;
  }
  static httplib::Result get(const std::string& address, httplib::Headers headers = {}) {
    // Asks for '/' plus the id on a fresh client each time.
    return player(address).Get(address.substr(address.rfind('/')), headers);
  }

  Upstream upstream_;
  scope::UrlScope scope_;
  std::unique_ptr<media::MediaRelay> relay_;
};

// Both media commands are granted only to the main window on the own origin, and their grant
// carries the table's http_scope, so a source URL is held to that scope.
TEST(MediaGrant, BothCommandsAreHeldToTheHttpScope) {
  const auto table = acl::PermissionTable::shipped(
      {"https://api.noralux.example/api/v1", "https://api.github.example", "larklabs"});
  for (std::string_view command : {"plugin:media|register_source", "plugin:media|release_source"}) {
    const auto grant = table.check("main", true, command);
    ASSERT_TRUE(grant) << command;
    EXPECT_EQ(grant->scope, &table.http_scope()) << command;
    EXPECT_FALSE(table.check("main", false, command)) << command;
    EXPECT_FALSE(table.check("popup", true, command)) << command;
  }
}

TEST_F(MediaRelayTest, RegisterGivesALoopbackAddressWithoutTheToken) {
  const json reply = json_of(
      call("register_source", {{"url", upstream_.url("/media")},
                               {"headers", pairs({{"Authorization", std::string(kToken)}})}}));
  const std::string id = reply["id"];
  const std::string url = reply["url"];
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
  EXPECT_TRUE(std::regex_match(url, std::regex(R"(http://127\.0\.0\.1:[0-9]+/[0-9a-f]{32})")))
      << url;
  EXPECT_EQ(id_of(url), id);
  EXPECT_EQ(url.find("s3cr3t"), std::string::npos);
  // A second registration of the same address is another id on the same server.
  const json again = json_of(call("register_source", {{"url", upstream_.url("/media")}}));
  EXPECT_NE(again["id"], id);
  EXPECT_EQ(std::string(again["url"]).substr(0, url.rfind('/')), url.substr(0, url.rfind('/')));
  EXPECT_EQ(relay_->source_count(), 2u);
}

// Each case maps a player Range to what the upstream answers and the relay must pass back
// unchanged: status, Content-Range, Content-Length and body. For example, bytes=-10 on the
// 100000-byte body is 99990-99999, ten bytes. Validator headers pass through, cookies and other
// upstream-only headers do not, and the player's Range reaches the upstream exactly as sent.
TEST_F(MediaRelayTest, RangesAndHeadersPassThrough) {
  const std::string address = source("/media");
  struct Case {
    std::string range;  // "" for none
    int status;
    std::string content_range;
    std::size_t first, length;
  };
  const std::string size = std::to_string(Upstream::kMediaSize);
  const Case cases[] = {
      {"", 200, "", 0, Upstream::kMediaSize},
      {"bytes=100-199", 206, "bytes 100-199/" + size, 100, 100},
      {"bytes=99000-", 206, "bytes 99000-99999/" + size, 99000, 1000},
      {"bytes=-10", 206, "bytes 99990-99999/" + size, 99990, 10},
      {"bytes=" + size + "-", 416, "bytes */" + size, 0, 0},
  };
  for (const auto& c : cases) {
    httplib::Headers headers;
    if (!c.range.empty())
      headers.emplace("Range", c.range);
    const auto res = get(address, headers);
    ASSERT_TRUE(res) << c.range << ": " << httplib::to_string(res.error());
    EXPECT_EQ(res->status, c.status) << c.range;
    EXPECT_EQ(res->get_header_value("Content-Range"), c.content_range) << c.range;
    EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(c.length)) << c.range;
    EXPECT_EQ(res->body, c.length ? pattern(c.first, c.length) : "") << c.range;
    if (c.status != 416) {
      EXPECT_EQ(res->get_header_value("Content-Type"), "video/mp4") << c.range;
      EXPECT_EQ(res->get_header_value("Accept-Ranges"), "bytes") << c.range;
      EXPECT_EQ(res->get_header_value("ETag"), "\"v1\"") << c.range;
    }
    // What belongs to the upstream stays there.
    EXPECT_FALSE(res->has_header("Set-Cookie")) << c.range;
    EXPECT_FALSE(res->has_header("X-Upstream-Only")) << c.range;
    const auto seen = upstream_.last_request();
    EXPECT_EQ(seen.count("range") ? seen.at("range") : "", c.range);
  }
}

// Registered headers go upstream except the ones the relay controls. Range and If-Range come from
// the player, Host names the real upstream, Accept-Encoding is forced to identity, and User-Agent
// is the relay setting.
TEST_F(MediaRelayTest, RegisteredHeadersAndThePlayersConditionsGoUpstream) {
  const json reply = json_of(
      call("register_source", {{"url", upstream_.url("/media")},
                               {"headers", pairs({{"Authorization", std::string(kToken)},
                                                  {"X-Client", "desktop"},
                                                  {"Range", "bytes=0-0"},  // the player's to send
                                                  {"Host", "elsewhere.test"},
                                                  {"Accept-Encoding", "gzip"}})}}));
  const auto res = get(reply["url"], {{"Range", "bytes=10-19"}, {"If-Range", "\"v1\""}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 206);
  EXPECT_EQ(res->body, pattern(10, 10));
  auto seen = upstream_.last_request();
  EXPECT_EQ(seen["authorization"], kToken);
  EXPECT_EQ(seen["x-client"], "desktop");
  EXPECT_EQ(seen["range"], "bytes=10-19");
  EXPECT_EQ(seen["if-range"], "\"v1\"");
  EXPECT_EQ(seen["host"], "127.0.0.1:" + std::to_string(upstream_.port));
  EXPECT_EQ(seen["accept-encoding"], "identity");
  EXPECT_EQ(seen["user-agent"], "noralux-desktop/1.0.2");

  // The token is in no address the player or the page sees.
  for (const auto& request : upstream_.requests())
    EXPECT_EQ(request.at(":path").find("s3cr3t"), std::string::npos);
  EXPECT_EQ(std::string(reply["url"]).find("s3cr3t"), std::string::npos);
}

// A HEAD is forwarded as HEAD, so the headers (here a Content-Length of 100000) come back with an
// empty body.
TEST_F(MediaRelayTest, HeadAsksTheUpstreamForTheHeadOnly) {
  const std::string address = source("/media");
  const auto res = player(address).Head(address.substr(address.rfind('/')));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(Upstream::kMediaSize));
  EXPECT_EQ(res->get_header_value("Content-Type"), "video/mp4");
  EXPECT_EQ(res->body, "");
  EXPECT_EQ(upstream_.last_request()[":method"], "HEAD");
}

// Only the exact issued id is served. All zeros, a shortened id, an extra segment, the upper-cased
// id, the root and the upstream's own path all give 404 without touching the upstream, which sees
// just one request (the 200). After release the id is 404, and a second release still answers
// null.
TEST_F(MediaRelayTest, OnlyIssuedIdsAreServed) {
  const std::string address = source("/media");
  const std::string base = address.substr(0, address.rfind('/'));
  const std::string id = id_of(address);
  std::string upper = id;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  for (const std::string& path :
       std::vector<std::string>{"/" + std::string(32, '0'), "/" + id.substr(1), "/" + id + "/x",
                                "/" + upper, "/", "/media"}) {
    const auto res = httplib::Client(base).Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
  }
  EXPECT_EQ(get(address)->status, 200);
  release(address);
  EXPECT_EQ(get(address)->status, 404);
  release(address);  // twice is no error
  EXPECT_EQ(upstream_.requests().size(), 1u);
}

// Refused URLs are a port outside the pattern, another host, a URL with user info and the app's
// own scheme. A header name with a space, a value containing CR LF, and a headers value that is
// not a list are argument errors. None of these calls registers anything.
TEST_F(MediaRelayTest, RegistrationRefusals) {
  const std::string outside = "http://127.0.0.1:" + std::to_string(upstream_.port + 1) + "/media";
  struct Case {
    json args;
    std::string error;
  };
  const Case cases[] = {
      {{{"url", outside}}, "url not allowed on the configured scope: " + outside},
      {{{"url", "https://elsewhere.test/media"}},
       "url not allowed on the configured scope: https://elsewhere.test/media"},
      {{{"url", "http://me@127.0.0.1:" + std::to_string(upstream_.port) + "/media"}},
       "url not allowed on the configured scope: http://me@127.0.0.1:" +
           std::to_string(upstream_.port) + "/media"},
      {{{"url", "noralux://localhost/media"}},
       "url not allowed on the configured scope: noralux://localhost/media"},
      {{{"url", upstream_.url("/media")}, {"headers", pairs({{"Bad Name", "x"}})}},
       "invalid args `headers` for command `plugin:media|register_source`: invalid header"},
      {{{"url", upstream_.url("/media")}, {"headers", pairs({{"X-A", "1\r\nX-B: 2"}})}},
       "invalid args `headers` for command `plugin:media|register_source`: invalid header"},
      {{{"url", upstream_.url("/media")}, {"headers", "Authorization: x"}},
       "invalid args `headers` for command `plugin:media|register_source`: `headers` must be a "
       "list of [name, value] pairs"},
      {{{"url", 7}},
       "invalid args `url` for command `plugin:media|register_source`: invalid type: integer "
       "`7`, expected a string"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_of(call("register_source", c.args)), c.error) << c.args.dump();
  EXPECT_NE(error_of(call("register_source", json::object())), "<not an error>");
  EXPECT_NE(error_of(call("release_source", json::object())), "<not an error>");
  EXPECT_EQ(error_of(call("play", json::object())), "Command plugin:media|play not found");
  EXPECT_EQ(relay_->source_count(), 0u);
}

// The relay neither follows a redirect nor passes Location on; both a redirect and an unreachable
// upstream become 502. Port 1 is added to the scope first, so the refusal comes from the failed
// connection and not from the scope.
TEST_F(MediaRelayTest, RedirectsAndBrokenUpstreamsAreBadGateways) {
  const auto redirected = get(source("/redirect"));
  ASSERT_TRUE(redirected);
  EXPECT_EQ(redirected->status, 502);
  EXPECT_FALSE(redirected->has_header("Location"));
  ASSERT_EQ(upstream_.requests().size(), 1u);  // /media never asked for

  // An address in the scope where nothing listens.
  const std::string closed = "http://127.0.0.1:1/media";
  scope_.allow.push_back(*scope::UrlPattern::parse("http://127.0.0.1:1/**"));
  const json reply = json_of(call("register_source", {{"url", closed}}));
  EXPECT_EQ(get(reply["url"])->status, 502);
}

// A chunked upstream body is relayed without a Content-Length. The broken body announces 1000
// bytes but stops at 500, and the relay must drop the connection so the client call fails instead
// of returning 500 bytes as a success.
TEST_F(MediaRelayTest, BodiesWithoutLengthStreamAndBrokenBodiesAreCutShort) {
  const auto chunked = get(source("/chunked"));
  ASSERT_TRUE(chunked);
  EXPECT_EQ(chunked->status, 200);
  EXPECT_EQ(chunked->get_header_value("Content-Type"), "video/webm");
  EXPECT_FALSE(chunked->has_header("Content-Length"));
  EXPECT_EQ(chunked->body, pattern(0, 3000));

  // The player must see the break, not a shorter body that looks complete.
  std::size_t received = 0;
  const std::string broken = source("/broken");
  const auto res =
      player(broken).Get(broken.substr(broken.rfind('/')), [&](const char*, std::size_t length) {
        received += length;
        return true;
      });
  EXPECT_FALSE(res);
  EXPECT_LT(received, 1000u);
}

TEST_F(MediaRelayTest, UpstreamTlsIsVerifiedAgainstTheBuiltInRoots) {
  const fs::path dir =
      fs::temp_directory_path() / ("noralux-relay-tls-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const auto cert = (dir / "cert.pem").string();
  const auto key = (dir / "key.pem").string();
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
      " -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      key + "' -out '" + cert + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  httplib::SSLServer tls(cert.c_str(), key.c_str());
  std::atomic<int> served{0};
  tls.Get("/media", [&](const auto&, auto& res) {
    ++served;
    res.set_content("secret", "video/mp4");
  });
  const int port = tls.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { tls.listen_after_bind(); });
  for (int i = 0; i < 500 && !tls.is_running(); ++i)
    std::this_thread::sleep_for(2ms);

  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/media";
  scope_.allow.push_back(
      *scope::UrlPattern::parse("https://127.0.0.1:" + std::to_string(port) + "/**"));
  const json reply = json_of(call("register_source", {{"url", url}}));
  EXPECT_EQ(get(reply["url"])->status, 502);
  EXPECT_EQ(served, 0);
  tls.stop();
  serving.join();
  fs::remove_all(dir);
}

// CORS headers, with Content-Range among the exposed headers, are added only when Origin is the
// own origin. A preflight OPTIONS from the own origin gets 204 allowing Range; one from another
// origin gets no allow header.
TEST_F(MediaRelayTest, CorsForTheOwnOriginOnly) {
  const std::string address = source("/media");
  const std::string path = address.substr(address.rfind('/'));
  const auto own = get(address, {{"Origin", std::string(kOwnOrigin)}, {"Range", "bytes=0-9"}});
  ASSERT_TRUE(own);
  EXPECT_EQ(own->get_header_value("Access-Control-Allow-Origin"), kOwnOrigin);
  EXPECT_NE(own->get_header_value("Access-Control-Expose-Headers").find("Content-Range"),
            std::string::npos);
  const auto other = get(address, {{"Origin", "https://elsewhere.test"}});
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->has_header("Access-Control-Allow-Origin"));

  httplib::Client client = player(address);
  const auto preflight = client.Options(path, {{"Origin", std::string(kOwnOrigin)},
                                               {"Access-Control-Request-Method", "GET"},
                                               {"Access-Control-Request-Headers", "range"}});
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 204);
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), kOwnOrigin);
  EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Headers").find("Range"),
            std::string::npos);
  const auto foreign = client.Options(path, {{"Origin", "https://elsewhere.test"}});
  ASSERT_TRUE(foreign);
  EXPECT_FALSE(foreign->has_header("Access-Control-Allow-Origin"));
}

// The player stops after about 1 MiB by returning false. The relay must then close its upstream
// connection (write_failed fires) and hold no buffered bytes.
TEST_F(MediaRelayTest, PlayerLeavingMidBodyEndsTheUpstreamTransfer) {
  const std::string address = source("/endless");
  std::size_t received = 0;
  const auto res =
      player(address).Get(address.substr(address.rfind('/')), [&](const char*, std::size_t length) {
        received += length;
        return received < 1024 * 1024;  // then hang up
      });
  EXPECT_FALSE(res);
  EXPECT_TRUE(upstream_.write_failed.wait()) << "the upstream kept sending";
  EXPECT_EQ(relay_->buffered_bytes(), 0u);
}

// Releasing a source or its page going away ends the bodies still playing from it.
TEST_F(MediaRelayTest, ForgettingASourceEndsItsRunningTransfers) {
  // Runs once by releasing the source and once by reporting page 7 gone, each time with its own
  // upstream so write_failed starts unset. Either way the player's response must end while the
  // player still wants data, the upstream must stop writing, and the address must then give 404.
  for (const bool by_page : {false, true}) {
    Upstream upstream;
    scope_.allow.push_back(*scope::UrlPattern::parse(upstream.url("/**")));
    const std::string address =
        json_of(call("register_source", {{"url", upstream.url("/endless")}}, 7))["url"];
    Signal playing, ended;
    std::atomic<bool> hang_up = false;
    std::thread player_thread([&] {
      bool first = true;
      // A player that would read until the test gives up on it.
      player(address).Get(address.substr(address.rfind('/')), [&](const char*, std::size_t) {
        if (std::exchange(first, false))
          playing.set();
        // Keeps reading until hang_up is set after the checks, so until then only the relay can
        // end the response.
        return !hang_up;
      });
      ended.set();
    });
    ASSERT_TRUE(playing.wait());
    if (by_page) {
      relay_->page_gone(7);
    } else {
      release(address, 7);
    }
    EXPECT_TRUE(ended.wait()) << "the player's answer went on";
    EXPECT_TRUE(upstream.write_failed.wait()) << "the upstream kept sending";
    hang_up = true;
    player_thread.join();
    EXPECT_EQ(get(address)->status, 404);
  }
}

// Sources belong to the page that registered them. release_source from another page leaves them
// alone, and page_gone removes only that page's sources.
TEST_F(MediaRelayTest, PagesKeepTheirSourcesApart) {
  const std::string mine = source("/media", 1);
  const std::string theirs = source("/media", 2);
  // Another page's id is unknown to release_source: it stays.
  release(theirs, 1);
  release(mine, 2);
  EXPECT_EQ(get(mine)->status, 200);
  EXPECT_EQ(get(theirs)->status, 200);

  relay_->page_gone(1);
  EXPECT_EQ(get(mine)->status, 404);
  EXPECT_EQ(get(theirs)->status, 200);
  EXPECT_EQ(relay_->source_count(), 1u);
  relay_->page_gone(2);
  EXPECT_EQ(get(theirs)->status, 404);
  EXPECT_EQ(relay_->source_count(), 0u);
}

// The first chunk callback stalls for up to about one second, until the upstream has written eight
// times the buffer limit, so the relay must hold back the upstream rather than buffer everything.
// Every byte is checked against the pattern, and the peak buffered amount must be above zero and
// at most kBufferLimit.
TEST_F(MediaRelayTest, LargeBodyStreamsIntactWithinTheBufferLimit) {
  const std::string address = source("/large");
  std::size_t received = 0;
  std::size_t mismatches = 0;
  bool stalled = false;
  const auto res = player(address).Get(
      address.substr(address.rfind('/')), [&](const char* data, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i)
          mismatches += data[i] != pattern_byte(received + i);
        received += length;
        if (!stalled) {
          // A player that falls behind once: the upstream runs ahead into the relay.
          stalled = true;
          for (int i = 0; i < 500 && upstream_.large_written < 8 * kBufferLimit; ++i)
            std::this_thread::sleep_for(2ms);
        }
        return true;
      });
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(kLargeSize));
  EXPECT_EQ(received, kLargeSize);
  EXPECT_EQ(mismatches, 0u);
  EXPECT_GT(relay_->peak_buffered_bytes(), 0u);
  EXPECT_LE(relay_->peak_buffered_bytes(), kBufferLimit);
}

// shutdown ends the running response and stops the relay's listener, so a later GET gets no
// connection. After it, register_source answers "the media relay has stopped", and a second
// shutdown is allowed.
TEST_F(MediaRelayTest, ShutdownEndsPlayingBodiesAndRefusesCommands) {
  const std::string address = source("/endless");
  Signal playing;
  std::thread player_thread([&] {
    bool first = true;
    player(address).Get(address.substr(address.rfind('/')), [&](const char*, std::size_t) {
      if (std::exchange(first, false))
        playing.set();
      return true;
    });
  });
  ASSERT_TRUE(playing.wait());
  relay_->shutdown();  // returns: every server thread joined
  player_thread.join();
  EXPECT_TRUE(upstream_.write_failed.wait());
  EXPECT_FALSE(get(address));  // nothing listens any more
  EXPECT_EQ(error_of(call("register_source", {{"url", upstream_.url("/media")}})),
            "the media relay has stopped");
  relay_->shutdown();  // idempotent
}

}  // namespace
