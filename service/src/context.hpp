// What every route needs: the database behind its lock, the folders, the
// settings, and the helpers that write the JSON envelope.
#pragma once

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "sqlite.hpp"

namespace noralux::service {

using nlohmann::json;

// A JSON value, or null when the optional is empty.
template <typename T>
json nullable(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

struct Context {
  Database& db;
  std::mutex& db_mutex;
  std::filesystem::path media_dir;
  std::filesystem::path client_dir;
  bool test_mode = false;
  int api_port = 0;
  std::atomic<int>& gateway_port;
  std::map<std::string, std::uint64_t> clip_sizes;
  std::map<std::string, std::int64_t> live_segments;  // source -> segment count
  std::int64_t live_epoch_ms = 0;

  std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(db_mutex); }
};

// "http://host:port" of this service as the request named it.
std::string request_origin(const Context& ctx, const httplib::Request& req);

void send_ok(httplib::Response& res, json data, json meta = json::object(),
             std::optional<std::string> message = std::nullopt, int status = 200);
void send_error(httplib::Response& res, int status, const std::string& message,
                const std::string& code, json errors = nullptr);
// 422 with one field's message.
void send_invalid(httplib::Response& res, const std::string& field, const std::string& message);

// The request body as a JSON object (an empty body reads as {}); on failure the
// error answer is written and none is returned.
std::optional<json> read_json_object(const httplib::Request& req, httplib::Response& res);

struct AuthUser {
  std::int64_t id = 0;
  std::string name;
  std::string email;
  std::string role;
  std::int64_t created_at = 0;
  std::optional<std::int64_t> email_verified_at;
  std::string token_digest;
};

// The user of the bearer token, if it names a live token. Caller holds the lock.
std::optional<AuthUser> find_bearer_user(Context& ctx, const httplib::Request& req);
// As above, but answers 401 when there is none.
std::optional<AuthUser> require_user(Context& ctx, const httplib::Request& req,
                                     httplib::Response& res);
json user_json(const AuthUser& user);

// Route groups.
void add_auth_routes(httplib::Server& server, Context& ctx);
void add_catalog_routes(httplib::Server& server, Context& ctx);
void add_account_routes(httplib::Server& server, Context& ctx);
void add_access_routes(httplib::Server& server, Context& ctx);
void add_live_routes(httplib::Server& server, Context& ctx);
void add_comment_routes(httplib::Server& server, Context& ctx);
void add_playback_routes(httplib::Server& server, Context& ctx);
void add_release_routes(httplib::Server& server, Context& ctx);
void add_image_routes(httplib::Server& server, Context& ctx);
void add_test_routes(httplib::Server& server, Context& ctx);
void add_client_routes(httplib::Server& server, Context& ctx);
void add_gateway_routes(httplib::Server& gateway, Context& ctx);

// Settles a pending payment as "paid" or "failed"; false when it is not pending.
// Caller holds the lock.
bool settle_payment(Context& ctx, const std::string& payment_id, bool paid);

// Common Persian messages.
inline constexpr const char* kMsgUnauthenticated = "ابتدا وارد حساب کاربری شوید.";
inline constexpr const char* kMsgNotFound = "مورد درخواستی پیدا نشد.";
inline constexpr const char* kMsgRouteNotFound = "مسیر درخواستی پیدا نشد.";
inline constexpr const char* kMsgInvalidInput =
    "اطلاعات ارسال‌شده معتبر نیست.";

}  // namespace noralux::service
