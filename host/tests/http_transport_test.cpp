// The HTTP family against a loopback server.
#include "core/http/http_transport.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "fake_main_loop.hpp"

namespace {

namespace fs = std::filesystem;
using namespace noralux;
using nlohmann::json;
using namespace std::chrono_literals;

// Every call claims this origin; the transport must send it as the Origin header in place of any
// value the page supplies.
constexpr std::string_view kPageOrigin = "noralux://app";

// [[name, value], ...] as the page sends headers.
json pairs(const std::vector<std::pair<std::string, std::string>>& list) {
  json out = json::array();
  for (const auto& [name, value] : list)
    out.push_back(json::array({name, value}));
  return out;
}

// Lowercases byte by byte; the cast to unsigned char keeps bytes above 127 from reaching tolower
// as negative values.
std::string to_lower(std::string text) {
  for (auto& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

using noralux::test_support::FakeMainLoop;

// The loopback peer. Counts every request it sees.
class TestServer {
 public:
  // Routes are registered before the server listens. The constructor returns once the server runs
  // or after about one second (500 polls of 2 ms) has passed.
  TestServer() {
    // The logger runs once per handled request on the server thread, so hits is atomic; tests read
    // it to show the transport never connected.
    server_.set_logger([this](const httplib::Request&, const httplib::Response&) { ++hits; });
    server_.Get("/no-content", [](const auto&, auto& res) { res.status = 204; });
    server_.Get("/empty", [](const auto&, auto& res) { res.set_content("", "text/plain"); });
    server_.Get("/json", [](const auto&, auto& res) {
      res.set_content(R"({"ok":true})", "application/json");
    });
    server_.Get("/redirect", [](const auto&, auto& res) { res.set_redirect("/json", 302); });
    // Redirects wherever ?to= says, with the status ?status= gives (302 by default).
    const auto redirect_to = [](const httplib::Request& req, httplib::Response& res) {
      // For example, /redirect-to?status=307&to=%2Fecho answers 307 with Location /echo.
      const auto status = req.has_param("status") ? std::stoi(req.get_param_value("status")) : 302;
      res.set_redirect(req.get_param_value("to"), status);
    };
    server_.Get("/redirect-to", redirect_to);
    // Also registered for POST, so a redirected POST reaches its second hop.
    server_.Post("/redirect-to", redirect_to);
    server_.Get("/loop", [](const auto&, auto& res) { res.set_redirect("/loop", 302); });
    // A body the server compressed itself: "hello, decoded world" in gzip.
    server_.Get("/gzip", [](const auto&, auto& res) {
      // The array is 40 bytes, the length a ranged read must return undecoded.
      static constexpr unsigned char kGzip[] = {
          0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0xcb, 0x48, 0xcd, 0xc9,
          0xc9, 0xd7, 0x51, 0x48, 0x49, 0x4d, 0xce, 0x4f, 0x49, 0x4d, 0x51, 0x28, 0xcf, 0x2f,
          0xca, 0x49, 0x01, 0x00, 0x43, 0xd0, 0xd9, 0xc8, 0x14, 0x00, 0x00, 0x00};
      res.set_header("Content-Encoding", "gzip");
      res.set_content(std::string(std::begin(kGzip), std::end(kGzip)), "text/plain");
    });
    const auto echo = [](const httplib::Request& req, httplib::Response& res) {
      // Replies with every received header, lowercased, plus the method and the body, so a test
      // sees what was sent whatever casing the transport used.
      json seen = json::object();
      for (const auto& [name, value] : req.headers) {
        // Server-side bookkeeping, not request headers.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
            name == "LOCAL_PORT") {
          continue;
        }
        seen[to_lower(name)] = value;
      }
      seen["method"] = req.method;
      seen["body"] = req.body;
      res.set_content(seen.dump(), "application/json");
    };
    server_.Get("/echo", echo);
    server_.Post("/echo", echo);
    server_.Put("/echo", echo);
    server_.Get("/set-cookie", [](const auto&, auto& res) {
      res.set_header("Set-Cookie", "session=abc123; Max-Age=3600; Path=/; HttpOnly");
      res.set_content("set", "text/plain");
    });
    server_.Get("/big", [this](const auto&, auto& res) {
      res.set_content(big, "application/octet-stream");
    });
    server_.Get("/hang", [this](const auto&, auto& res) {
      std::unique_lock lock(mutex_);
      // Holds the request open until the destructor releases it or 20 s pass, so a test can cancel
      // while the head is still pending.
      release_.wait_for(lock, 20s, [&] { return released_; });
      res.set_content("late", "text/plain");
    });
    server_.Get("/broken", [](const auto&, auto& res) {
      // Declares 1000 bytes but delivers 500: at offset 0 the provider writes 500 bytes, then at
      // offset 500 it returns false and the response ends short of its declared length.
      res.set_content_provider(1000, "application/octet-stream",
                               [](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset >= 500)
                                   return false;  // break off mid-way
                                 std::string half(500, 'x');
                                 sink.write(half.data(), half.size());
                                 return true;
                               });
    });
    // Requests that arrive here as a forward proxy (absolute-form targets).
    server_.Get(R"(http://proxied\.test/.*)", [](const httplib::Request& req, auto& res) {
      json seen = {{"target", req.path},
                   {"proxy-authorization", req.get_header_value("Proxy-Authorization")}};
      res.set_content(seen.dump(), "application/json");
    });
    // A position-dependent pattern (i=0 gives 0, i=1 gives 138), so a lost, doubled or reordered
    // chunk changes the comparison, which a constant fill would hide.
    for (std::size_t i = 0; i < big.size(); ++i)
      big[i] = static_cast<char>((i * 7919) % 251);
    // Binding to any port lets the kernel pick a free one, which is stored in port before any URL
    // is built.
    port = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 && !server_.is_running(); ++i)
      std::this_thread::sleep_for(2ms);
  }
  // Releasing /hang before stop lets a blocked handler return; otherwise stop and join could wait
  // the full 20 s.
  ~TestServer() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    release_.notify_all();
    server_.stop();
    thread_.join();
  }
  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
  }

  int port = 0;
  std::atomic<int> hits{0};
  // Just over 3 MiB (3,145,851 bytes), many times the 256 KiB buffer limit that the fixture sets.
  std::string big = std::string(3 * 1024 * 1024 + 123, '\0');

 private:
  httplib::Server server_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable release_;
  bool released_ = false;
};

// Each test gets two fresh servers, a fake main loop, a scope for server_'s port only, and a
// transport. Members are built in declaration order, so the servers exist before the transport;
// they are destroyed in reverse order and outlive it.
class HttpTransportTest : public ::testing::Test {
 protected:
  HttpTransportTest() {
    // The pattern fixes the port, so outside_, on its own port, is out of scope until a test adds
    // it.
    scope_.allow.push_back(
        *scope::UrlPattern::parse("http://127.0.0.1:" + std::to_string(server_.port) + "/**"));
    // The path holds the process id and the test name, so concurrent runs and successive tests
    // never share a jar.
    cookie_file_ = fs::temp_directory_path() /
                   ("noralux-cookies-" + std::to_string(getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name()) /
                   ".cookies";
    start_transport();
  }
  // The transport is destroyed first, so nothing still holds the cookie file when its folder is
  // removed.
  ~HttpTransportTest() override {
    transport_.reset();
    fs::remove_all(cookie_file_.parent_path());
  }
  // Also called mid-test to model a restart: a new transport over the same cookie file.
  void start_transport() {
    http::TransportSettings settings;
    settings.user_agent = "noralux-desktop/1.0.2";
    settings.cookie_file = cookie_file_;
    // 256 KiB caps how much body one read delivers; the large-body test relies on this limit.
    settings.body_buffer_limit = 256 * 1024;
    transport_ = std::make_unique<http::HttpTransport>(loop_.poster(), settings);
  }

  // Sends one command as the given page of the main window and spins the fake loop until the
  // callback fires. A command that never answers fails the test and yields an error reply, so the
  // later checks still run.
  ipc::Reply call(const std::string& command, json args, ipc::PageId page = 1) {
    ipc::Invocation invocation;
    invocation.command = "plugin:http|" + command;
    invocation.args = std::move(args);
    invocation.window_label = "main";
    invocation.page_origin = std::string(kPageOrigin);
    invocation.page = page;
    std::optional<ipc::Reply> reply;
    // The grant points at scope_, so allow entries that a test adds later apply to every following
    // call.
    const acl::CommandGrant grant{invocation.command, &scope_};
    transport_->invoke(command, invocation, grant, [&](ipc::Reply r) { reply = std::move(r); });
    EXPECT_TRUE(loop_.run_until([&] { return reply.has_value(); })) << command << " never answered";
    return reply.value_or(ipc::error_reply("<no reply>"));
  }
  // The text "<not an error>" is the sentinel that EXPECT_NE checks compare against, meaning the
  // reply was an error.
  static std::string error_of(const ipc::Reply& reply) {
    const auto* error = std::get_if<ipc::ErrorReply>(&reply);
    return error ? error->message : "<not an error>";
  }
  static json json_of(const ipc::Reply& reply) {
    const auto* value = std::get_if<ipc::JsonReply>(&reply);
    EXPECT_NE(value, nullptr) << error_of(reply);
    return value ? value->value : json();
  }
  static json config(const std::string& url, json extra = json::object()) {
    json c = {{"method", "GET"}, {"url", url}, {"headers", json::array()}, {"data", nullptr}};
    c.update(extra);
    return c;
  }
  // fetch answers with a numeric request id; send answers with the head, whose rid is a separate
  // id for the body.
  std::uint64_t fetch(json client_config, ipc::PageId page = 1) {
    return json_of(call("fetch", {{"clientConfig", std::move(client_config)}}, page))
        .get<std::uint64_t>();
  }
  json send(std::uint64_t rid, ipc::PageId page = 1) {
    return json_of(call("fetch_send", {{"rid", rid}}, page));
  }
  // Reads the body to its end chunk; checks every chunk's trailer on the way.
  std::string read_all(std::uint64_t body, std::size_t* chunks = nullptr) {
    std::string out;
    // Each data chunk ends in a 0 byte, which is stripped here, and the body ends with a chunk
    // that is exactly the single byte 1. n counts both kinds, so an empty body reports 1 chunk.
    for (std::size_t n = 1;; ++n) {
      const auto reply = call("fetch_read_body", {{"rid", body}});
      const auto* bytes = std::get_if<ipc::BytesReply>(&reply);
      if (!bytes) {
        ADD_FAILURE() << "read failed: " << error_of(reply);
        return out;
      }
      EXPECT_FALSE(bytes->bytes.empty());
      if (bytes->bytes == std::vector<std::uint8_t>{1}) {
        if (chunks)
          *chunks = n;
        return out;
      }
      EXPECT_EQ(bytes->bytes.back(), 0);
      out.append(bytes->bytes.begin(), bytes->bytes.end() - 1);
    }
  }
  // Compares lowercased names against name, so name must be given in lowercase; the first match
  // wins.
  static std::optional<std::string> header(const json& head, std::string_view name) {
    for (const auto& pair : head["headers"]) {
      if (to_lower(pair[0].get<std::string>()) == name) {
        return pair[1].get<std::string>();
      }
    }
    return std::nullopt;
  }

  // The first hop is always in scope, so only the redirect target meets the scope check.
  std::string in_scope_redirect(const std::string& to, int status = 302) {
    return server_.url("/redirect-to?status=" + std::to_string(status) + "&to=" + encode(to));
  }
  // Percent-encodes every non-alphanumeric byte, so "/a?b" becomes "%2Fa%3Fb" and the target
  // travels as one query value; hex has room for "%XX" and its terminator.
  static std::string encode(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(hex);
    }
    return out;
  }

  TestServer server_;
  TestServer outside_;  // any other host: not in the scope unless a test puts it there
  FakeMainLoop loop_;
  scope::UrlScope scope_;
  fs::path cookie_file_;
  std::unique_ptr<http::HttpTransport> transport_;
};

// A 204 and a 200 with an empty body both end with the end chunk alone. That chunk also frees the
// body id, so no resources stay open.
TEST_F(HttpTransportTest, NoContentAndEmptyBodies) {
  const auto head = send(fetch(config(server_.url("/no-content"))));
  EXPECT_EQ(head["status"], 204);
  EXPECT_EQ(head["statusText"], "No Content");
  std::size_t chunks = 0;
  EXPECT_EQ(read_all(head["rid"]), "");

  const auto empty = send(fetch(config(server_.url("/empty"))));
  EXPECT_EQ(empty["status"], 200);
  EXPECT_EQ(read_all(empty["rid"], &chunks), "");
  EXPECT_EQ(chunks, 1u);  // the end chunk alone
  // The end chunk released the body: a read after it is an error reply.
  EXPECT_NE(error_of(call("fetch_read_body", {{"rid", empty["rid"]}})), "<not an error>");
  EXPECT_EQ(transport_->open_resources(), 0u);
}

TEST_F(HttpTransportTest, JsonAnswerWithHeadAndFinalUrl) {
  const auto head = send(fetch(config(server_.url("/json"))));
  EXPECT_EQ(head["status"], 200);
  EXPECT_EQ(head["statusText"], "OK");
  EXPECT_EQ(head["url"], server_.url("/json"));
  EXPECT_EQ(header(head, "content-type"), "application/json");
  EXPECT_EQ(read_all(head["rid"]), R"({"ok":true})");
}

// With the default limit, the final URL is the redirect target; maxRedirections 0 hands back the
// 302 itself with its Location header.
TEST_F(HttpTransportTest, RedirectsFollowedByDefaultAndReturnedWithZeroLimit) {
  const auto followed = send(fetch(config(server_.url("/redirect"))));
  EXPECT_EQ(followed["status"], 200);
  EXPECT_EQ(followed["url"], server_.url("/json"));
  EXPECT_EQ(read_all(followed["rid"]), R"({"ok":true})");

  const auto kept = send(fetch(config(server_.url("/redirect"), {{"maxRedirections", 0}})));
  EXPECT_EQ(kept["status"], 302);
  EXPECT_EQ(kept["statusText"], "Found");
  EXPECT_EQ(header(kept, "location"), "/json");
  read_all(kept["rid"]);
}

// Each target is reached only through an in-scope redirect, and outside_.hits staying 0 shows that
// no hop connected. The error quotes an absolute target as written and the scheme-relative form
// resolved against the redirecting URL.
TEST_F(HttpTransportTest, EveryRedirectHopIsCheckedAgainstTheScope) {
  const std::string outside = outside_.url("/json");
  const std::string port = std::to_string(server_.port);
  const std::string out_port = std::to_string(outside_.port);
  struct Case {
    std::string to;
    std::string error;
  };
  const Case cases[] = {
      {outside, "url not allowed on the configured scope: " + outside},
      // Forms where parsers disagree on the host are refused, not guessed at.
      {"http://127.0.0.1:" + port + "\\@127.0.0.1:" + out_port + "/json",
       "url not allowed on the configured scope: http://127.0.0.1:" + port +
           "\\@127.0.0.1:" + out_port + "/json"},
      {"http://127.0.0.1:" + port + "@127.0.0.1:" + out_port + "/json",
       "url not allowed on the configured scope: http://127.0.0.1:" + port +
           "@127.0.0.1:" + out_port + "/json"},
      {"//127.0.0.1:" + out_port + "/json", "url not allowed on the configured scope: " + outside},
  };
  for (const auto& c : cases) {
    const auto rid = fetch(config(in_scope_redirect(c.to)));
    EXPECT_EQ(error_of(call("fetch_send", {{"rid", rid}})), c.error) << c.to;
  }
  EXPECT_EQ(outside_.hits, 0);
  EXPECT_EQ(transport_->open_resources(), 0u);

  // A self-redirecting URL stops at the limit, which is 10 when the config names none.
  EXPECT_EQ(error_of(call("fetch_send", {{"rid", fetch(config(server_.url("/loop")))}})),
            "Maximum (10) redirects followed");
  EXPECT_EQ(
      error_of(call("fetch_send",
                    {{"rid", fetch(config(server_.url("/loop"), {{"maxRedirections", 2}}))}})),
      "Maximum (2) redirects followed");
}

// outside_ is admitted to the scope here, so its hop is allowed and the credential rule is all
// that differs between the cases.
TEST_F(HttpTransportTest, RedirectsRewriteTheMethodAndKeepCredentialsOnTheirOrigin) {
  scope_.allow.push_back(
      *scope::UrlPattern::parse("http://127.0.0.1:" + std::to_string(outside_.port) + "/**"));
  const json post = {
      {"method", "POST"},
      {"headers", pairs({{"Authorization", "Bearer secret"}, {"Content-Type", "text/plain"}})},
      {"data", {104, 105}}};
  struct Case {
    std::string url;
    std::string method, body;
    bool authorization;
  };
  const Case cases[] = {
      // 303 and a POST answered 302 become a GET without body.
      {in_scope_redirect(server_.url("/echo"), 303), "GET", "", true},
      {in_scope_redirect(server_.url("/echo"), 302), "GET", "", true},
      // 307 and 308 repeat the request as it was.
      {in_scope_redirect(server_.url("/echo"), 307), "POST", "hi", true},
      {in_scope_redirect(server_.url("/echo"), 308), "POST", "hi", true},
      // Another origin never receives the credentials.
      {in_scope_redirect(outside_.url("/echo"), 307), "POST", "hi", false},
  };
  // Content-Type travels with the body: it is present exactly when the echoed body is non-empty.
  for (const auto& c : cases) {
    const auto head = send(fetch(config(c.url, post)));
    const auto seen = json::parse(read_all(head["rid"]));
    EXPECT_EQ(seen["method"], c.method) << c.url;
    EXPECT_EQ(seen["body"], c.body) << c.url;
    EXPECT_EQ(seen.contains("authorization"), c.authorization) << c.url;
    EXPECT_EQ(seen.contains("content-type"), !c.body.empty()) << c.url;
  }
}

// fetch itself refuses each URL and quotes it back whole, and neither server sees a request.
TEST_F(HttpTransportTest, AddressesThatParsersReadTwoWaysNeverConnect) {
  const std::string port = std::to_string(server_.port);
  const std::string out_port = std::to_string(outside_.port);
  for (const std::string url : {
           "http://127.0.0.1:" + port + "\\@127.0.0.1:" + out_port + "/json",
           "http://127.0.0.1:" + port + "@127.0.0.1:" + out_port + "/json",
           "http://127.0.0.1:" + port + ":x@127.0.0.1:" + out_port + "/json",
           "http://127.0.0.1:" + port + "/json\t",
           "http:\\\\127.0.0.1:" + out_port + "/json",
       }) {
    EXPECT_EQ(error_of(call("fetch", {{"clientConfig", config(url)}})),
              "url not allowed on the configured scope: " + url);
  }
  EXPECT_EQ(outside_.hits, 0);
  EXPECT_EQ(server_.hits, 0);
}

// The transport decodes gzip itself, so the head must not claim an encoding or a length that no
// longer matches the delivered bytes.
TEST_F(HttpTransportTest, DecodedBodiesDropTheirCodingAndLength) {
  const auto head = send(fetch(config(server_.url("/gzip"))));
  EXPECT_EQ(read_all(head["rid"]), "hello, decoded world");
  EXPECT_FALSE(header(head, "content-encoding")) << head.dump();
  EXPECT_FALSE(header(head, "content-length")) << head.dump();
  EXPECT_EQ(header(head, "content-type"), "text/plain");

  // A ranged read is not decoded: the coding and the length stay true.
  const auto ranged =
      send(fetch(config(server_.url("/gzip"), {{"headers", pairs({{"Range", "bytes=0-"}})}})));
  // With Range, the body arrives as the server's raw 40 bytes and the gzip header stays.
  EXPECT_EQ(header(ranged, "content-encoding"), "gzip");
  EXPECT_EQ(read_all(ranged["rid"]).size(), 40u);
}

// Once the head is back, cancel returns null and leaves the body readable. A second cancel after
// the body ended still returns null, while an id never issued, 1<<30 (1073741824), is an error.
TEST_F(HttpTransportTest, CancellingARequestWhoseHeadHasArrivedIsANoOp) {
  const auto rid = fetch(config(server_.url("/json")));
  const auto head = send(rid);
  EXPECT_TRUE(json_of(call("fetch_cancel", {{"rid", rid}})).is_null());
  EXPECT_EQ(read_all(head["rid"]), R"({"ok":true})");
  EXPECT_TRUE(json_of(call("fetch_cancel", {{"rid", rid}})).is_null());
  EXPECT_NE(error_of(call("fetch_cancel", {{"rid", 1u << 30}})), "<not an error>");
}

// The 3 MiB body must arrive byte for byte; more than three chunks shows that the 256 KiB limit
// split it.
TEST_F(HttpTransportTest, LargeBodyStreamsInBoundedChunksIntact) {
  const auto head = send(fetch(config(server_.url("/big"))));
  std::size_t chunks = 0;
  const auto body = read_all(head["rid"], &chunks);
  EXPECT_TRUE(body == server_.big) << "body differs, " << body.size() << " bytes";
  EXPECT_GT(chunks, 3u);  // never more than the buffer limit in one piece
}

// The range 1000-1999 yields 206 and exactly those 1000 bytes. The echo shows that the transport
// asked for identity encoding, so the range refers to raw bytes.
TEST_F(HttpTransportTest, RangedReadsGetIdentityBytes) {
  const auto head = send(
      fetch(config(server_.url("/big"), {{"headers", pairs({{"Range", "bytes=1000-1999"}})}})));
  EXPECT_EQ(head["status"], 206);
  EXPECT_EQ(read_all(head["rid"]), server_.big.substr(1000, 1000));

  const auto echo =
      send(fetch(config(server_.url("/echo"), {{"headers", pairs({{"Range", "bytes=0-"}})}})));
  const auto seen = json::parse(read_all(echo["rid"]));
  EXPECT_EQ(seen["accept-encoding"], "identity");
}

// Origin is overwritten with the page origin; Cookie, Sec-Fetch-Mode and Proxy-Authorization are
// dropped; an ordinary header passes, and the configured user agent is added.
TEST_F(HttpTransportTest, ClientOriginCookieAndForbiddenHeadersAreReplaced) {
  const auto head = send(
      fetch(config(server_.url("/echo"), {{"headers", pairs({{"Origin", "https://evil.example"},
                                                             {"Cookie", "stolen=1"},
                                                             {"Sec-Fetch-Mode", "cors"},
                                                             {"Proxy-Authorization", "x"},
                                                             {"X-Custom", "kept"}})}})));
  const auto seen = json::parse(read_all(head["rid"]));
  EXPECT_EQ(seen["origin"], kPageOrigin);
  EXPECT_FALSE(seen.contains("cookie")) << seen.dump();
  EXPECT_FALSE(seen.contains("sec-fetch-mode"));
  EXPECT_FALSE(seen.contains("proxy-authorization"));
  EXPECT_EQ(seen["x-custom"], "kept");
  EXPECT_EQ(seen["user-agent"], "noralux-desktop/1.0.2");
}

// A User-Agent set by the page is kept, and a POST or PUT without data still sends Content-Length
// 0.
TEST_F(HttpTransportTest, BodiesAndContentLength) {
  const auto post = send(
      fetch(config(server_.url("/echo"),
                   {{"method", "POST"},
                    {"headers", pairs({{"Content-Type", "text/plain"}, {"User-Agent", "mine"}})},
                    {"data", {104, 105}}})));
  const auto seen = json::parse(read_all(post["rid"]));
  EXPECT_EQ(seen["method"], "POST");
  EXPECT_EQ(seen["body"], "hi");
  EXPECT_EQ(seen["user-agent"], "mine");

  for (const char* method : {"POST", "PUT"}) {
    const auto empty = send(fetch(config(server_.url("/echo"), {{"method", method}})));
    const auto echoed = json::parse(read_all(empty["rid"]));
    EXPECT_EQ(echoed["method"], method);
    EXPECT_EQ(echoed["content-length"], "0") << method;
  }
}

// The cookie comes back first from the jar in memory, then from the file after shutdown and a new
// transport. Max-Age yields an absolute expiry, and the missing Domain attribute yields a
// host-only entry.
TEST_F(HttpTransportTest, CookiesAreSentAgainAlsoAfterARestart) {
  read_all(send(fetch(config(server_.url("/set-cookie"))))["rid"]);
  auto seen = json::parse(read_all(send(fetch(config(server_.url("/echo"))))["rid"]));
  EXPECT_EQ(seen["cookie"], "session=abc123");

  transport_->shutdown();  // writes the jar
  ASSERT_TRUE(fs::exists(cookie_file_));
  const auto jar = json::parse(std::ifstream(cookie_file_));
  ASSERT_EQ(jar.size(), 1u);
  EXPECT_EQ(jar[0]["domain"], json({{"HostOnly", "127.0.0.1"}}));
  EXPECT_EQ(jar[0]["path"], "/");
  EXPECT_TRUE(jar[0]["expires"].contains("AtUtc"));
  EXPECT_TRUE(jar[0]["raw_cookie"].get<std::string>().starts_with("session=abc123"));

  start_transport();
  seen = json::parse(read_all(send(fetch(config(server_.url("/echo"))))["rid"]));
  EXPECT_EQ(seen["cookie"], "session=abc123");
}

// server_.port + 1 is outside the scope, whose pattern names only server_'s port. fetch refuses
// every case, and the server sees no request.
TEST_F(HttpTransportTest, RefusalsBeforeAnyConnection) {
  struct Case {
    json config;
    std::string text;
  };
  const std::string outside = "http://127.0.0.1:" + std::to_string(server_.port + 1) + "/json";
  const Case cases[] = {
      {config(outside), "url not allowed on the configured scope: " + outside},
      {config("ftp://127.0.0.1/file"), "scheme ftp not supported"},
      {config(server_.url("/json"), {{"danger", {{"acceptInvalidCerts", true}}}}),
       "dangerous settings used but are not enabled"},
      {config("data:text/plain"), "failed to process data url"},
      {config("data:;base64,a"), "failed to decode data url into bytes"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(call("fetch", {{"clientConfig", c.config}})), c.text);
  }
  EXPECT_EQ(server_.hits, 0);
  EXPECT_EQ(transport_->open_resources(), 0u);
}

// Bad shapes and unknown ids come back as error replies; a CRLF in a header value is refused at
// fetch, before any send.
TEST_F(HttpTransportTest, MalformedConfigAndUnknownIdsAreReplies) {
  EXPECT_NE(
      error_of(call("fetch", {{"clientConfig", {{"url", 5}}}})).find("invalid args `clientConfig`"),
      std::string::npos);
  EXPECT_NE(
      error_of(call("fetch", {{"clientConfig",
                               config(server_.url("/json"),
                                      {{"headers", pairs({{"X-A", "1\r\nX-Injected: 1"}})}})}})),
      "<not an error>");
  EXPECT_NE(error_of(call("fetch_send", {{"rid", 999}})), "<not an error>");
  EXPECT_NE(error_of(call("fetch_read_body", {{"rid", 999}})), "<not an error>");
  EXPECT_NE(error_of(call("fetch_cancel_body", {{"rid", 999}})), "<not an error>");
  EXPECT_NE(error_of(call("fetch_send", {{"rid", "x"}})), "<not an error>");
}

// The proxy object, a bare proxy string and acceptInvalidCerts are each refused, and the server
// sees no request.
TEST_F(HttpTransportTest, ProxyAndDangerSettingsAreRefusedBeforeAnythingIsSent) {
  const json proxy = {{"http", {{"url", server_.url("")}}}};
  EXPECT_EQ(
      error_of(call("fetch", {{"clientConfig", config(server_.url("/x"), {{"proxy", proxy}})}})),
      "proxy settings used but are not enabled");
  EXPECT_EQ(error_of(call("fetch", {{"clientConfig", config(server_.url("/x"),
                                                            {{"proxy", "http://127.0.0.1:1"}})}})),
            "proxy settings used but are not enabled");
  EXPECT_EQ(error_of(call(
                "fetch", {{"clientConfig", config(server_.url("/x"),
                                                  {{"danger", {{"acceptInvalidCerts", true}}}})}})),
            "dangerous settings used but are not enabled");
  EXPECT_EQ(server_.hits, 0);
}

// A data URL gets a 200 head built from its media type and its decoded body, with no connection
// made.
TEST_F(HttpTransportTest, DataUrlsAreAnsweredLocally) {
  const auto head = send(fetch(config("data:text/plain;base64,aGVsbG8=")));
  EXPECT_EQ(head["status"], 200);
  EXPECT_EQ(header(head, "content-type"), "text/plain");
  EXPECT_EQ(read_all(head["rid"]), "hello");
  EXPECT_EQ(server_.hits, 0);
}

// invoke is called directly and the loop is not run, so fetch_send stays pending while /hang holds
// the request; the 100 ms pause gives the request time to reach the server before the cancel.
TEST_F(HttpTransportTest, CancelBeforeTheHeadFailsTheSend) {
  const auto rid = fetch(config(server_.url("/hang")));
  ipc::Invocation invocation;
  invocation.command = "plugin:http|fetch_send";
  invocation.args = {{"rid", rid}};
  invocation.page = 1;
  std::optional<ipc::Reply> sent;
  transport_->invoke("fetch_send", invocation, acl::CommandGrant{invocation.command, &scope_},
                     [&](ipc::Reply r) { sent = std::move(r); });
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(json_of(call("fetch_cancel", {{"rid", rid}})).is_null());
  ASSERT_TRUE(loop_.run_until([&] { return sent.has_value(); }));
  EXPECT_EQ(error_of(*sent), "Request canceled");
  EXPECT_EQ(transport_->open_resources(), 0u);
}

// At most ten reads: each must be a data chunk and never the end chunk, until one fails. What
// arrived cannot exceed the 500 bytes sent, and the failed read frees the body.
TEST_F(HttpTransportTest, ABodyThatBreaksOffFailsTheRead) {
  const auto head = send(fetch(config(server_.url("/broken"))));
  EXPECT_EQ(head["status"], 200);
  std::string received;
  std::string failure;
  for (int i = 0; i < 10 && failure.empty(); ++i) {
    const auto reply = call("fetch_read_body", {{"rid", head["rid"]}});
    if (const auto* bytes = std::get_if<ipc::BytesReply>(&reply)) {
      ASSERT_NE(bytes->bytes, std::vector<std::uint8_t>{1}) << "ended as if complete";
      received.append(bytes->bytes.begin(), bytes->bytes.end() - 1);
    } else {
      failure = error_of(reply);
    }
  }
  EXPECT_LE(received.size(), 500u);
  EXPECT_FALSE(failure.empty());
  EXPECT_EQ(transport_->open_resources(), 0u);
}

// Page 2 can neither read page 1's body nor send its request. The unread body and the unsent
// request count as two resources until page_gone(1) frees both.
TEST_F(HttpTransportTest, IdsBelongToTheirPageAndDieWithIt) {
  const auto head = send(fetch(config(server_.url("/big")), 1), 1);
  const auto pending = fetch(config(server_.url("/json")), 1);
  EXPECT_NE(error_of(call("fetch_read_body", {{"rid", head["rid"]}}, 2)), "<not an error>");
  EXPECT_NE(error_of(call("fetch_send", {{"rid", pending}}, 2)), "<not an error>");
  EXPECT_EQ(transport_->open_resources(), 2u);
  transport_->page_gone(1);
  EXPECT_EQ(transport_->open_resources(), 0u);
}

// After one chunk, cancel_body returns null and frees the body while the stream still has more to
// give; a later read is an error.
TEST_F(HttpTransportTest, CancelBodyReleasesAStreamingBody) {
  const auto head = send(fetch(config(server_.url("/big"))));
  const auto first = call("fetch_read_body", {{"rid", head["rid"]}});
  ASSERT_TRUE(std::holds_alternative<ipc::BytesReply>(first));
  EXPECT_TRUE(json_of(call("fetch_cancel_body", {{"rid", head["rid"]}})).is_null());
  EXPECT_NE(error_of(call("fetch_read_body", {{"rid", head["rid"]}})), "<not an error>");
  EXPECT_EQ(transport_->open_resources(), 0u);
}

}  // namespace

namespace {

// A peer that answers every connection with bytes that are not HTTP.
class GarbagePeer {
 public:
  // Binds port 0 on loopback and reads the chosen port back with getsockname.
  GarbagePeer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 4);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    // Serves a single connection: it reads whatever request arrives, answers with bytes that
    // cannot parse as an HTTP status line, and closes.
    thread_ = std::thread([this] {
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0)
        return;
      char request[4096];
      (void)recv(client, request, sizeof request, 0);
      // sizeof garbage - 1 leaves out the literal's terminating NUL; MSG_NOSIGNAL turns a write to
      // a closed peer into an error instead of SIGPIPE.
      const char garbage[] = "\x16\x03 not http at all\r\n\r\n\xff\xfe";
      (void)send(client, garbage, sizeof garbage - 1, MSG_NOSIGNAL);
      close(client);
    });
  }
  // Shutting the listener down makes an accept that is still blocked return an error, so join does
  // not hang when no client came.
  ~GarbagePeer() {
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  int port = 0;

 private:
  int listener_ = -1;
  std::thread thread_;
};

// The peer is admitted to the scope, so the failure comes from its reply and not from the scope
// check.
TEST_F(HttpTransportTest, GarbageFromThePeerIsAFailureText) {
  GarbagePeer peer;
  const std::string url = "http://127.0.0.1:" + std::to_string(peer.port) + "/";
  scope_.allow.push_back(*scope::UrlPattern::parse(url + "**"));
  const auto rid = fetch(config(url));
  const auto reply = call("fetch_send", {{"rid", rid}});
  EXPECT_NE(error_of(reply), "<not an error>");
  EXPECT_EQ(transport_->open_resources(), 0u);
}

// A listener whose accept queue is full: the kernel drops every further SYN, so a
// connect attempt neither succeeds nor is refused; it waits until the caller gives up.
class UnansweringPeer {
 public:
  UnansweringPeer()
      : listener_(socket(AF_INET, SOCK_STREAM, 0)), filler_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(listener_.get(), 0), 0);
    socklen_t length = sizeof address;
    getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    // A backlog of 0 still queues one connection; this one, never accepted, fills it.
    EXPECT_EQ(connect(filler_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  int port = 0;

 private:
  // Closes its descriptor on destruction; copying is deleted, so a descriptor is never closed
  // twice.
  struct Socket {
    explicit Socket(int fd) : fd(fd) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
      if (fd >= 0)
        close(fd);
    }
    int get() const { return fd; }
    int fd;
  };
  Socket listener_;
  Socket filler_;
};

TEST_F(HttpTransportTest, ConnectTimeoutEndsAConnectThatIsNeverAnswered) {
  UnansweringPeer peer;
  const std::string url = "http://127.0.0.1:" + std::to_string(peer.port) + "/";
  scope_.allow.push_back(*scope::UrlPattern::parse(url + "**"));
  // Without the limit the attempt would outlast the test loop's patience (curl waits minutes).
  const auto reply = call("fetch_send", {{"rid", fetch(config(url, {{"connectTimeout", 300}}))}});
  // The match is case-insensitive: the lowercased error text must mention timeout.
  EXPECT_NE(to_lower(error_of(reply)).find("timeout"), std::string::npos) << error_of(reply);
  EXPECT_EQ(transport_->open_resources(), 0u);
}

// TLS is verified against the built-in roots: a self-signed peer is refused.
TEST_F(HttpTransportTest, UntrustedCertificateIsRefused) {
  // The certificate and key go into the test's cookie folder, which the fixture destructor
  // removes.
  const auto dir = cookie_file_.parent_path();
  fs::create_directories(dir);
  const auto cert = (dir / "cert.pem").string();
  const auto key = (dir / "key.pem").string();
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
      " -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      key + "' -out '" + cert + "' >/dev/null 2>&1";
  // If openssl is missing or fails, the test stops here.
  ASSERT_EQ(std::system(command.c_str()), 0);
  httplib::SSLServer tls(cert.c_str(), key.c_str());
  tls.Get("/", [](const auto&, auto& res) { res.set_content("secret", "text/plain"); });
  const int port = tls.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { tls.listen_after_bind(); });
  for (int i = 0; i < 500 && !tls.is_running(); ++i)
    std::this_thread::sleep_for(2ms);

  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/";
  scope_.allow.push_back(*scope::UrlPattern::parse(url + "**"));
  const auto reply = call("fetch_send", {{"rid", fetch(config(url))}});
  // The refusal text is only required to mention certificate.
  EXPECT_NE(error_of(reply).find("certificate"), std::string::npos) << error_of(reply);
  tls.stop();
  serving.join();
}

}  // namespace
