#include "service.hpp"

#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "context.hpp"
#include "crypto.hpp"
#include "media_files.hpp"
#include "schema.hpp"
#include "text.hpp"
#include "tls_certificate.hpp"

namespace noralux::service {

namespace fs = std::filesystem;

namespace {
// Largest API request body, 1 MiB; the gateway has its own limit of 64 KiB below.
constexpr std::size_t kMaxBody = 1024 * 1024;
constexpr std::size_t kWorkerThreads = 256;
// The system's largest listen backlog, applied to the API socket after binding.
constexpr int kListenBacklog = SOMAXCONN;

// Port 0 is accepted; it means any free port, because the bind step below calls bind_to_any_port
// for it.
std::optional<int> parse_port(const std::string& text) {
  const auto value = parse_integer(text);
  if (!value || *value < 0 || *value > 65535) {
    return std::nullopt;
  }
  return static_cast<int>(*value);
}

// Text for the JSON or plain error bodies the handlers add. Any 4xx not listed, such as 418, gets
// the generic failure text, and every 5xx gets the server-error text.
const char* status_message(int status) {
  switch (status) {
    case 400:
      return "درخواست نامعتبر است.";
    case 401:
      return kMsgUnauthenticated;
    case 403:
      return "اجازه‌ی دسترسی به این بخش را ندارید.";
    case 404:
      return kMsgRouteNotFound;
    case 405:
      return "این روش درخواست پشتیبانی نمی‌شود.";
    case 413:
      return "حجم درخواست بیش از حد مجاز است.";
    case 414:
      return "نشانی درخواست بیش از حد طولانی است.";
    case 416:
      return "بازه‌ی درخواستی خارج از اندازه‌ی فایل است.";
    default:
      return status >= 500 ? "خطای داخلی سرور رخ داد." : "درخواست انجام نشد.";
  }
}
}  // namespace

std::string usage_text() {
  return "Usage: noralux-service [--port N] [--data DIR] [--media DIR] [--client DIR]\n"
         "                       [--gateway-port N] [--test-mode]\n"
         "  --port N          API port on 127.0.0.1 (default 8080)\n"
         "  --data DIR        data folder (default $XDG_DATA_HOME/noralux-service)\n"
         "  --media DIR       generated media folder (default DATA/media)\n"
         "  --client DIR      built client served at / (default the repository's build/client)\n"
         "  --gateway-port N  HTTPS port of the payment gateway page (default: any free port)\n"
         "  --test-mode       adds the control API under /api/v1/test/\n";
}

fs::path default_data_dir() {
  // An empty variable counts as unset, so XDG_DATA_HOME="" falls through to HOME.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    return fs::path(xdg) / "noralux-service";
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return fs::path(home) / ".local" / "share" / "noralux-service";
  }
  return fs::current_path() / "noralux-service-data";
}

// A later occurrence of an option overwrites an earlier one. The defaults for data and media are
// applied only after the loop, so the media default follows --data wherever it appears. For
// example, "--data /tmp/x" gives /tmp/x/media.
ParsedOptions parse_options(const std::vector<std::string>& args) {
  Options options;
  options.client_dir = NORALUX_DEFAULT_CLIENT_DIR;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto& arg = args[i];
    // Consumes the next argument by advancing i, so the loop skips over the value. It gives none
    // when the option is the last argument.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        return std::nullopt;
      }
      return args[++i];
    };
    if (arg == "--help" || arg == "-h") {
      // Help ends parsing at once; arguments after it are not checked, even invalid ones.
      return {std::nullopt, "", true};
    }
    if (arg == "--test-mode") {
      options.test_mode = true;
      continue;
    }
    if (arg != "--port" && arg != "--data" && arg != "--media" && arg != "--client" &&
        arg != "--gateway-port") {
      return {std::nullopt, "unknown option: " + arg};
    }
    const auto text = value();
    // An empty value such as --data "" is refused here, so it cannot reach the defaults below.
    if (!text || text->empty()) {
      return {std::nullopt, arg + " needs a value"};
    }
    if (arg == "--port" || arg == "--gateway-port") {
      const auto port = parse_port(*text);
      if (!port) {
        return {std::nullopt, arg + " needs a port number from 0 to 65535"};
      }
      (arg == "--port" ? options.port : options.gateway_port) = *port;
    } else if (arg == "--data") {
      options.data_dir = *text;
    } else if (arg == "--media") {
      options.media_dir = *text;
    } else {
      options.client_dir = *text;
    }
  }
  if (options.data_dir.empty()) {
    options.data_dir = default_data_dir();
  }
  if (options.media_dir.empty()) {
    options.media_dir = options.data_dir / "media";
  }
  return {options, ""};
}

std::optional<std::string> ensure_database(const fs::path& path, std::stop_token stop) {
  try {
    Database db(path.string());
    create_schema(db);
    // Seeds only an empty users table, so an existing database keeps its data. A seed that was
    // stopped writes nothing, and the next start seeds again.
    if (db.scalar_int("SELECT COUNT(*) FROM users").value_or(0) == 0 && !seed_demo_data(db, stop)) {
      return "stopped while writing the demo data";
    }
  } catch (const std::exception& error) {
    return std::string("database: ") + error.what();
  }
  return std::nullopt;
}

namespace {
// A bound server's accept loop on its own thread. Once constructed the loop is running,
// so stop() always takes effect (the HTTP library ignores a stop before its loop has begun).
// The destructor stops the loop and waits for it.
class Listener {
 public:
  explicit Listener(httplib::Server& server)
      : server_(server), thread_([this] {
          // ended_ lets the constructor stop waiting when the loop returns without ever running,
          // for example when it fails.
          server_.listen_after_bind();
          ended_ = true;
        }) {
    // Polls every millisecond until the library reports its loop running or the thread has
    // finished. After that, a stop() is certain to be seen.
    while (!server_.is_running() && !ended_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener() {
    stop();
    wait();
  }

  void stop() { server_.stop(); }
  // Joinable is false after a first join, so wait() may be called again, as the destructor does
  // after Service::wait().
  void wait() {
    if (thread_.joinable()) {
      thread_.join();
    }
  }

 private:
  // server_ and ended_ are declared before thread_, so they are initialized before the thread
  // starts using them.
  httplib::Server& server_;
  std::atomic<bool> ended_{false};
  std::thread thread_;
};
}  // namespace

// db_mutex serializes handler use of db through Context. gateway_port is atomic because Context
// holds a reference to it and other threads read it through gateway_port().
struct Service::State {
  Options options;
  std::unique_ptr<Database> db;
  std::mutex db_mutex;
  std::atomic<int> gateway_port{0};
  std::unique_ptr<Context> context;
  httplib::Server api;
  std::unique_ptr<httplib::SSLServer> gateway;
  int api_port = 0;
  // Filled in by the API's socket-options callback when the library creates its socket, and used
  // to call listen() again with a larger backlog.
  socket_t api_socket = INVALID_SOCKET;
  std::stop_source stop_source;
  // Taken by start() while it begins serving and by stop(), so a stop is never lost
  // between the two.
  std::mutex listeners_mutex;
  std::optional<Listener> gateway_listener;
  std::optional<Listener> api_listener;
};

// Only stores the options; all preparation waits for start().
Service::Service(Options options) : state_(std::make_unique<State>()) {
  state_->options = std::move(options);
}

Service::~Service() {
  stop();
  wait();
}

int Service::port() const {
  return state_->api_port;
}
int Service::gateway_port() const {
  return state_->gateway_port.load();
}

std::optional<std::string> Service::start() {
  auto& s = *state_;
  // The token reports a stop() from another thread while start() is still running. It is checked
  // between the long steps.
  const auto stop = s.stop_source.get_token();
  constexpr const char* kStopped = "stopped while starting";
  if (!crypto::initialize()) {
    return "libsodium could not start";
  }
  std::error_code ec;
  // Checked before create_directories so the mode is tightened only on a folder this call creates.
  // A folder that already exists keeps its mode.
  const bool fresh = !fs::exists(s.options.data_dir);
  fs::create_directories(s.options.data_dir, ec);
  if (ec) {
    return "cannot create " + s.options.data_dir.string() + ": " + ec.message();
  }
  if (fresh) {
    ::chmod(s.options.data_dir.c_str(), 0700);  // holds the database and the gateway key
  }
  if (auto error = ensure_media(s.options.media_dir, stop)) {
    return error;
  }
  if (stop.stop_requested()) {
    return kStopped;
  }
  const auto cert = s.options.data_dir / "gateway" / "cert.pem";
  const auto key = s.options.data_dir / "gateway" / "key.pem";
  if (auto error = ensure_certificate(cert, key)) {
    return error;
  }
  const auto db_path = s.options.data_dir / "noralux.sqlite";
  if (auto error = ensure_database(db_path, stop)) {
    return error;
  }
  if (stop.stop_requested()) {
    return kStopped;
  }
  try {
    // A second connection, kept open for the whole life of the service and shared by every
    // handler.
    s.db = std::make_unique<Database>(db_path.string());
  } catch (const std::exception& error) {
    return std::string("database: ") + error.what();
  }

  // The zero and empty members are filled in below: the API port once bound, the clip sizes, the
  // live segment counts and the live epoch.
  s.context = std::make_unique<Context>(Context{*s.db,
                                                s.db_mutex,
                                                s.options.media_dir,
                                                s.options.client_dir,
                                                s.options.test_mode,
                                                0,
                                                s.gateway_port,
                                                {},
                                                {},
                                                0});
  auto& ctx = *s.context;
  for (const auto& clip : media_clips()) {
    // With an error code, file_size returns (uintmax_t)-1 for a missing clip instead of throwing.
    ctx.clip_sizes[clip.name] = fs::file_size(s.options.media_dir / clip.name, ec);
  }
  for (const auto& source : live_sources()) {
    ctx.live_segments[source] = live_segment_count(s.options.media_dir, source);
  }
  // Places the live start 60,000 ms in the past, so the stream looks as if it has been on air for
  // a minute.
  ctx.live_epoch_ms = unix_now_ms() - 60'000;  // "on air" for a minute already

  auto& api = s.api;
  // Address reuse lets a restart bind at once, but never port sharing: a second
  // service on a taken port must fail instead of splitting the requests.
  const auto socket_options = [](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  };
  api.set_socket_options([&s, socket_options](socket_t sock) {
    socket_options(sock);
    s.api_socket = sock;  // the socket the library binds and listens on
  });
  // A keep-alive connection holds its worker between requests, and a connection without
  // one waits in the queue until some connection ends: enough workers for every connection
  // of a busy run (200 clients, players reading ranges) so none waits behind another.
  // The HTTP library takes ownership of the queue it is handed.
  api.new_task_queue = [] {
    return std::make_unique<httplib::ThreadPool>(kWorkerThreads).release();
  };
  api.set_payload_max_length(kMaxBody);
  // Timeouts are in seconds: 5 idle on keep-alive, 10 to read a request and 30 to write a
  // response.
  api.set_keep_alive_timeout(5);
  api.set_read_timeout(10);
  api.set_write_timeout(30);
  // Bearer tokens, never cookies: any page may call the API and read media.
  api.set_default_headers(
      {{"Access-Control-Allow-Origin", "*"},
       {"Access-Control-Expose-Headers", "Content-Range, Content-Length, Accept-Ranges, ETag"},
       {"X-Content-Type-Options", "nosniff"}});
  // Answers every CORS preflight with 204 and no body. Max-Age 600 lets a browser reuse the answer
  // for ten minutes.
  api.Options(".*", [](const httplib::Request&, httplib::Response& res) {
    res.status = 204;
    res.set_header("Access-Control-Allow-Methods", "GET, HEAD, POST, DELETE, OPTIONS");
    res.set_header("Access-Control-Allow-Headers",
                   "Authorization, Content-Type, Accept, Accept-Language, Range, If-None-Match, "
                   "X-GitHub-Api-Version");
    res.set_header("Access-Control-Max-Age", "600");
  });
  // A route that already wrote a body keeps its own response. Otherwise a JSON error is added,
  // with code "route_not_found" for 404 and "http_<status>" for the rest, for example "http_413".
  api.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) {
          return httplib::Server::HandlerResponse::Unhandled;
        }
        send_error(res, res.status, status_message(res.status),
                   res.status == 404 ? "route_not_found" : "http_" + std::to_string(res.status));
        return httplib::Server::HandlerResponse::Handled;
      }));
  // Any exception escaping a handler becomes a JSON 500; the exception itself is not inspected.
  api.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        send_error(res, 500, status_message(500), "server_error");
      });

  add_auth_routes(api, ctx);
  add_comment_routes(api, ctx);  // before the single-title route it shares a prefix with
  add_catalog_routes(api, ctx);
  add_account_routes(api, ctx);
  add_access_routes(api, ctx);
  add_live_routes(api, ctx);
  add_playback_routes(api, ctx);
  add_release_routes(api, ctx);
  add_image_routes(api, ctx);
  if (s.options.test_mode) {
    add_test_routes(api, ctx);
  }
  // Registered last, because the library tries routes in registration order, so every API route
  // above is matched before these.
  add_client_routes(api, ctx);

  // Loads the certificate and key that ensure_certificate prepared; is_valid() is false when they
  // cannot be loaded.
  s.gateway = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
  if (!s.gateway->is_valid()) {
    return "the gateway's certificate could not be loaded";
  }
  s.gateway->set_payload_max_length(64 * 1024);
  s.gateway->set_socket_options(socket_options);
  // The gateway's errors are plain text, not the JSON the API uses.
  s.gateway->set_error_handler(
      httplib::Server::Handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
          res.set_content(status_message(res.status), "text/plain; charset=utf-8");
        }
      }));
  add_gateway_routes(*s.gateway, ctx);

  // The gateway is bound first, and its port is stored before the API exists, so the API's routes
  // can read it through Context. Both bind calls yield -1 on failure.
  const int gateway_port =
      s.options.gateway_port == 0
          ? s.gateway->bind_to_any_port("127.0.0.1")
          : (s.gateway->bind_to_port("127.0.0.1", s.options.gateway_port) ? s.options.gateway_port
                                                                          : -1);
  if (gateway_port <= 0) {
    return "cannot listen on the gateway port";
  }
  s.gateway_port = gateway_port;
  const int api_port = s.options.port == 0
                           ? api.bind_to_any_port("127.0.0.1")
                           : (api.bind_to_port("127.0.0.1", s.options.port) ? s.options.port : -1);
  if (api_port <= 0) {
    // The temporary listener's destructor stops and joins its loop when this return leaves the
    // scope.
    Listener closing(*s.gateway);  // the only way to close its bound socket
    return "cannot listen on 127.0.0.1:" + std::to_string(s.options.port);
  }
  // The library listens with a backlog of 5: a burst of new connections (many clients, or a
  // player and the page opening several at once) overflows it, and the connects left over
  // wait for SYN retransmits (1 s, 3 s, 7 s...). listen() again on the bound socket raises it.
  ::listen(s.api_socket, kListenBacklog);
  // Published before the listeners start, so no handler runs before the port is known.
  s.api_port = api_port;
  ctx.api_port = api_port;
  // The lock is held until return, across the check below. A stop() that comes first is caught by
  // the token check; a stop() that comes later finds both listeners.
  std::lock_guard lock(s.listeners_mutex);
  s.gateway_listener.emplace(*s.gateway);
  s.api_listener.emplace(s.api);
  if (stop.stop_requested()) {
    s.api_listener->stop();
    s.gateway_listener->stop();
    return kStopped;
  }
  return std::nullopt;
}

// The stop is requested before taking the lock, so the checks in start() see it even while start()
// holds the mutex. This returns without waiting for the loops to end.
void Service::stop() {
  auto& s = *state_;
  s.stop_source.request_stop();
  std::lock_guard lock(s.listeners_mutex);
  if (s.api_listener) {
    s.api_listener->stop();
  }
  if (s.gateway_listener) {
    s.gateway_listener->stop();
  }
}

bool Service::stop_requested() const {
  return state_->stop_source.stop_requested();
}

// Does not take listeners_mutex. If start() never created the listeners, it returns at once.
void Service::wait() {
  auto& s = *state_;
  if (s.api_listener) {
    s.api_listener->wait();
  }
  if (s.gateway_listener) {
    s.gateway_listener->wait();
  }
}

}  // namespace noralux::service
