#include "core/media/relay_server.hpp"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "core/text/ascii.hpp"

namespace noralux::media {
namespace {

constexpr std::string_view kLoopback = "127.0.0.1";
constexpr std::string_view kSourcePath = R"(/([0-9a-f]{32}))";
constexpr std::string_view kOctetStream = "application/octet-stream";

// A CR, LF or NUL would let a value start a header of its own.
bool is_safe_value(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The relayed request of one player connection. Detaches from the registry
// before the transfer (a member) is destroyed, so a release never stops a
// transfer that is already gone.
struct Relayed {
  Relayed(SourceRegistry& registry, std::string id, std::unique_ptr<UpstreamTransfer> transfer)
      : registry(registry), id(std::move(id)), transfer(std::move(transfer)) {}
  ~Relayed() {
    if (attached)
      registry.detach(id, *transfer);
  }
  Relayed(const Relayed&) = delete;
  Relayed& operator=(const Relayed&) = delete;

  SourceRegistry& registry;
  std::string id;
  std::unique_ptr<UpstreamTransfer> transfer;
  bool attached = false;
};

enum class Step { more, end, cut };

// Hands the player the next bytes of the upstream body.
Step pass_on(Relayed& relayed, httplib::DataSink& sink) {
  const auto data = relayed.transfer->wait_for_data();
  if (!data)
    return Step::cut;  // the upstream broke off, or the source was forgotten
  if (data.value().empty())
    return Step::end;
  if (!sink.write(data.value().data(), data.value().size()))
    return Step::cut;  // the player went away: the transfer ends with its answer
  relayed.transfer->consume();
  return Step::more;
}

}  // namespace

struct RelayServer::Impl {
  std::shared_ptr<SourceRegistry> registry;
  RelaySettings settings;
  BufferGauge* gauge = nullptr;
  httplib::Server server;
  std::thread listener;
  std::mutex mutex;
  std::condition_variable listener_ended;
  bool listening_done = false;
  bool stopped = false;

  void allow_own_origin(const httplib::Request& req, httplib::Response& res) const {
    res.set_header("Vary", "Origin");
    if (settings.own_origin.empty() || req.get_header_value("Origin") != settings.own_origin)
      return;
    res.set_header("Access-Control-Allow-Origin", settings.own_origin);
    res.set_header("Access-Control-Expose-Headers",
                   "Content-Range, Content-Length, Accept-Ranges, ETag, Last-Modified");
  }

  void preflight(const httplib::Request& req, httplib::Response& res) const {
    if (!registry->find(req.matches[1].str())) {
      res.status = 404;
      return;
    }
    allow_own_origin(req, res);
    if (res.has_header("Access-Control-Allow-Origin")) {
      res.set_header("Access-Control-Allow-Methods", "GET, HEAD");
      res.set_header("Access-Control-Allow-Headers", "Range, If-Range");
      res.set_header("Access-Control-Max-Age", "600");
    }
    res.status = 204;
  }

  UpstreamRequest upstream_request(const httplib::Request& req, const Source& source) const {
    UpstreamRequest request;
    request.url = source.target->handle();
    request.head_only = req.method == "HEAD";
    request.headers = source.headers;
    request.buffer_limit = settings.buffer_limit;
    const bool names_agent =
        std::any_of(source.headers.begin(), source.headers.end(), [](const http::Header& h) {
          return text::equals_ignoring_ascii_case(h.first, "user-agent");
        });
    if (!names_agent)
      request.user_agent = settings.user_agent;
    for (const std::string name : {"Range", "If-Range"}) {
      if (!req.has_header(name))
        continue;
      std::string value = req.get_header_value(name);
      if (is_safe_value(value))
        request.headers.emplace_back(name, std::move(value));
    }
    return request;
  }

  // A completed download: the server library cuts the asked range itself.
  static void serve_file(const std::filesystem::path& path, httplib::Response& res) {
    auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (!*file || error) {
      res.status = 404;
      return;
    }
    const std::string extension = text::lower_ascii(path.extension().native());
    const char* type = extension == ".mkv"    ? "video/x-matroska"
                       : extension == ".webm" ? "video/webm"
                                              : "video/mp4";
    res.set_header("Accept-Ranges", "bytes");
    res.set_content_provider(
        static_cast<std::size_t>(size), type,
        [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          char buffer[64 * 1024];
          file->clear();
          file->seekg(static_cast<std::streamoff>(offset));
          while (length > 0) {
            const std::size_t want = std::min(length, sizeof buffer);
            file->read(buffer, static_cast<std::streamsize>(want));
            const auto got = static_cast<std::size_t>(file->gcount());
            if (got == 0 || !sink.write(buffer, got))
              return false;
            length -= got;
          }
          return true;
        });
  }

  void relay(const httplib::Request& req, httplib::Response& res) {
    if (const auto source = registry->find(req.matches[1].str());
        source && !source->local_file.empty()) {
      allow_own_origin(req, res);
      return serve_file(source->local_file, res);
    }
    // Ranges go to the upstream and its answer comes back as it is: the server
    // library must not cut the body a second time. (The request object is the
    // library's own mutable one; the handler just sees it as const.)
    const_cast<httplib::Request&>(req).ranges.clear();
    allow_own_origin(req, res);

    const std::string id = req.matches[1].str();
    const auto source = registry->find(id);
    if (!source) {
      res.status = 404;
      return;
    }
    auto started = UpstreamTransfer::start(upstream_request(req, *source), *gauge);
    if (!started) {
      res.status = 502;
      return;
    }
    auto relayed = std::make_shared<Relayed>(*registry, id, std::move(started).value());
    relayed->attached = registry->attach(id, *relayed->transfer);
    if (!relayed->attached) {
      res.status = 404;  // released meanwhile
      return;
    }
    const auto head = relayed->transfer->wait_for_head();
    // No redirect is followed, and none is handed to the player either.
    if (!head || head.value().status < 200 ||
        (head.value().status >= 300 && head.value().status < 400)) {
      res.status = 502;
      return;
    }

    res.status = static_cast<int>(head.value().status);
    std::optional<std::string> content_type;
    for (const auto& [name, value] : head.value().headers) {
      if (name == "Content-Type") {
        content_type = value;
      } else {
        res.set_header(name, value);
      }
    }
    const auto& length = head.value().content_length;
    if (length && *length == 0) {
      if (content_type)
        res.set_header("Content-Type", *content_type);
      return;
    }
    const std::string type = content_type.value_or(std::string(kOctetStream));
    if (length) {
      // A body that ends before its length cuts the player's answer short.
      res.set_content_provider(static_cast<std::size_t>(*length), type,
                               [relayed](std::size_t, std::size_t, httplib::DataSink& sink) {
                                 return pass_on(*relayed, sink) == Step::more;
                               });
      return;
    }
    res.set_chunked_content_provider(type, [relayed](std::size_t, httplib::DataSink& sink) {
      const Step step = pass_on(*relayed, sink);
      if (step == Step::end)
        sink.done();
      return step != Step::cut;
    });
  }
};

RelayServer::RelayServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

RelayServer::~RelayServer() {
  stop();
}

Result<std::unique_ptr<RelayServer>> RelayServer::start(std::shared_ptr<SourceRegistry> registry,
                                                        RelaySettings settings,
                                                        BufferGauge& gauge) {
  auto impl = std::make_unique<Impl>();
  impl->registry = std::move(registry);
  impl->settings = std::move(settings);
  impl->gauge = &gauge;
  Impl* raw = impl.get();
  // Bytes go on as soon as they arrive: no waiting to fill a segment.
  raw->server.set_tcp_nodelay(true);
  const std::string path(kSourcePath);
  raw->server.Get(path, [raw](const auto& req, auto& res) { raw->relay(req, res); });
  raw->server.Options(path, [raw](const auto& req, auto& res) { raw->preflight(req, res); });
  const int port = raw->server.bind_to_any_port(std::string(kLoopback));
  if (port <= 0)
    return Failure{"the media relay could not listen on " + std::string(kLoopback)};
  auto server = std::make_unique<RelayServer>(std::move(impl));
  server->port_ = static_cast<std::uint16_t>(port);
  raw->listener = std::thread([raw] {
    raw->server.listen_after_bind();
    std::lock_guard lock(raw->mutex);
    raw->listening_done = true;
    raw->listener_ended.notify_all();
  });
  return server;
}

std::string RelayServer::address_of(const std::string& id) const {
  return "http://" + std::string(kLoopback) + ":" + std::to_string(port_) + "/" + id;
}

void RelayServer::stop() {
  if (!impl_ || impl_->stopped)
    return;
  impl_->stopped = true;
  impl_->registry->close();
  // A stop that comes before the listener has started serving is not seen by
  // it: ask again until it has ended.
  std::unique_lock lock(impl_->mutex);
  while (!impl_->listening_done) {
    lock.unlock();
    impl_->server.stop();
    lock.lock();
    impl_->listener_ended.wait_for(lock, std::chrono::milliseconds(50),
                                   [&] { return impl_->listening_done; });
  }
  lock.unlock();
  impl_->listener.join();
}

}  // namespace noralux::media
