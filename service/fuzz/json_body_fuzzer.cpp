// Request bodies as the service's routes read them. Input: a byte choosing a route that
// reads a JSON body, a byte that may retype one member of the body (below), then the body.
// The routes run in this process on a loopback port over
// the demo data (in memory), and every body must be answered with a JSON envelope and a
// status below 500: a server error means an exception escaped a route's reading of the body
// (a member of an unexpected type, say), which a client's mistake must never cause.
#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "context.hpp"
#include "crypto.hpp"
#include "schema.hpp"

namespace {

using namespace noralux::service;

// Every route that reads a body, signed in as the demo user where that matters.
constexpr const char* kRoutes[] = {
    "/api/v1/auth/token",
    "/api/v1/auth/register-token",
    "/api/v1/movies/orbit/comments",
    "/api/v1/subscription-payments",
    "/api/v1/test/free-access",
    "/api/v1/test/payments/00ff/settle",
    "/api/v1/test/comments/1/approve",
    "/api/v1/test/users/role",
    "/api/v1/test/users/subscription",
    "/api/v1/test/releases",
};

class Harness {
 public:
  Harness() {
    if (!crypto::initialize()) {
      __builtin_trap();
    }
    create_schema(db_);
    seed_demo_data(db_);
    add_auth_routes(server_, context_);
    add_comment_routes(server_, context_);
    add_catalog_routes(server_, context_);
    add_access_routes(server_, context_);
    add_test_routes(server_, context_);
    server_.set_payload_max_length(1024 * 1024);
    server_.set_keep_alive_max_count(1u << 30);
    server_.set_tcp_nodelay(true);
    server_.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
          try {
            std::rethrow_exception(error);
          } catch (const std::exception& e) {
            res.set_header("X-Exception", e.what());
          } catch (...) {
          }
          res.status = 500;
        });
    const int port = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) {
      std::this_thread::yield();
    }
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port);
    client_->set_keep_alive(true);
    client_->set_tcp_nodelay(true);
    const auto login = client_->Post("/api/v1/auth/token",
                                     R"({"email":"demo@noralux.local","password":"noralux-demo"})",
                                     "application/json");
    if (!login || login->status != 200) {
      __builtin_trap();
    }
    headers_ = {{"Authorization", "Bearer " + nlohmann::json::parse(login->body)["data"].value(
                                                  "access_token", std::string())}};
  }
  ~Harness() {
    client_.reset();  // its open connection would hold a worker, and the stop, for seconds
    server_.stop();
    thread_.join();
  }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  void post(const char* path, const std::string& body) {
    const auto reply = client_->Post(path, headers_, body, "application/json");
    if (!reply) {
      std::fprintf(stderr, "no answer from %s\n", path);
      __builtin_trap();
    }
    const auto envelope = nlohmann::json::parse(reply->body, nullptr, false);
    if (reply->status >= 500 || !envelope.is_object() || !envelope.contains("success")) {
      std::fprintf(stderr, "%s answered %d: %s (%s)\n", path, reply->status, reply->body.c_str(),
                   reply->get_header_value("X-Exception").c_str());
      __builtin_trap();
    }
  }

 private:
  Database db_{":memory:"};
  std::mutex db_mutex_;
  std::atomic<int> gateway_port_{9};
  Context context_{db_, db_mutex_, "/nonexistent", "/nonexistent", true, 0, gateway_port_, {},
                   {},  0};
  httplib::Server server_;
  std::thread thread_;
  std::unique_ptr<httplib::Client> client_;
  httplib::Headers headers_;
};

// A member of the wrong type is the mistake a client makes most, and the one byte-level
// mutation finds least (a string never loses both quotes at once). The low three bits choose
// a value of another type, the rest which member of an object body gets it.
std::string retyped(const std::string& body, std::uint8_t choice) {
  static const nlohmann::json kValues[] = {
      nullptr, false, 7, -1, "x", nlohmann::json::array(), nlohmann::json::object()};
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  if ((choice & 7) == 0 || !parsed.is_object() || parsed.empty()) {
    return body;
  }
  auto member = parsed.begin();
  std::advance(member, (choice >> 3) % parsed.size());
  *member = kValues[(choice & 7) - 1];
  return parsed.dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness harness;
  if (size < 2) {
    return 0;
  }
  const auto* route = kRoutes[data[0] % std::size(kRoutes)];
  const std::string body(reinterpret_cast<const char*>(data) + 2, size - 2);
  harness.post(route, retyped(body, data[1]));
  return 0;
}
