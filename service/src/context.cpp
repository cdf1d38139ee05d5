/*
 * Provides the helpers every route shares. Each answer goes out in one JSON envelope with success,
 * data, meta and errors. Successful answers go through send_ok; failures go through send_error,
 * which send_invalid narrows to a 422 for a single field. read_json_object and require_user write
 * their own error answer and return nothing, so a route only has to return when they come back
 * empty. A bearer token is resolved by hashing it and looking the digest up in the tokens table,
 * so the raw token is never used in a query.
 */
#include "context.hpp"

#include "crypto.hpp"
#include "text.hpp"

namespace noralux::service {

std::string request_origin(const Context& ctx, const httplib::Request& req) {
  return origin_from_host(req.get_header_value("Host"),
                          "127.0.0.1:" + std::to_string(ctx.api_port));
}

void send_ok(httplib::Response& res, json data, json meta, std::optional<std::string> message,
             int status) {
  json body = {
      {"success", true}, {"data", std::move(data)}, {"meta", std::move(meta)}, {"errors", nullptr}};
  if (message) {
    body["message"] = *message;
  }
  res.status = status;
  // The replace handler substitutes U+FFFD for invalid UTF-8 instead of throwing, so a bad byte
  // read from the database cannot abort the answer.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace),
                  "application/json; charset=utf-8");
}

void send_error(httplib::Response& res, int status, const std::string& message,
                const std::string& code, json errors) {
  // A null errors value becomes {}, so clients always receive an object.
  json body = {
      {"success", false},       {"data", nullptr},
      {"meta", json::object()}, {"errors", errors.is_null() ? json::object() : std::move(errors)},
      {"message", message},     {"error_code", code}};
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace),
                  "application/json; charset=utf-8");
}

// For example, field "body" with message m yields errors {"body": [m]}, status 422 and code
// validation_failed.
void send_invalid(httplib::Response& res, const std::string& field, const std::string& message) {
  send_error(res, 422, message, "validation_failed", {{field, json::array({message})}});
}

std::optional<json> read_json_object(const httplib::Request& req, httplib::Response& res) {
  // An empty body reads as {}, so routes whose fields are all optional accept a request with no
  // body.
  if (req.body.empty()) {
    return json::object();
  }
  // With exceptions disabled, malformed JSON comes back as a discarded value instead of throwing.
  auto parsed = json::parse(req.body, nullptr, false);
  if (parsed.is_discarded()) {
    send_error(res, 400, "بدنه‌ی درخواست JSON معتبر نیست.", "invalid_json");
    return std::nullopt;
  }
  if (!parsed.is_object()) {
    send_error(res, 422, "بدنه‌ی درخواست باید یک شیء JSON باشد.",
               "validation_failed");
    return std::nullopt;
  }
  return parsed;
}

std::optional<AuthUser> find_bearer_user(Context& ctx, const httplib::Request& req) {
  const auto header = req.get_header_value("Authorization");
  constexpr std::string_view scheme = "Bearer ";
  // The header must start with "Bearer " exactly, case included, and have at least one character
  // after it. Tokens longer than 512 characters are rejected before hashing.
  if (header.size() <= scheme.size() || header.compare(0, scheme.size(), scheme) != 0) {
    return std::nullopt;
  }
  const auto token = header.substr(scheme.size());
  if (token.size() > 512) {
    return std::nullopt;
  }
  const auto digest = crypto::token_digest(token);
  auto statement = ctx.db.prepare(
      "SELECT u.id, u.name, u.email, u.role, u.created_at, u.email_verified_at "
      "FROM tokens t JOIN users u ON u.id = t.user_id WHERE t.digest = ?");
  statement.bind_all(digest);
  if (!statement.step()) {
    return std::nullopt;
  }
  // The fields follow AuthUser's declaration order. The digest is kept so later calls can address
  // this same token row.
  return AuthUser{statement.get_int(0),
                  statement.get_text(1),
                  statement.get_text(2),
                  statement.get_text(3),
                  statement.get_int(4),
                  statement.get_optional_int(5),
                  digest};
}

// On failure it writes the 401 itself and still returns the empty optional, so the caller only
// needs to return.
std::optional<AuthUser> require_user(Context& ctx, const httplib::Request& req,
                                     httplib::Response& res) {
  auto user = find_bearer_user(ctx, req);
  if (!user) {
    send_error(res, 401, kMsgUnauthenticated, "unauthenticated");
  }
  return user;
}

// Ids become strings and times become ISO text; email_verified_at is null for an unverified user.
json user_json(const AuthUser& user) {
  return {{"id", std::to_string(user.id)},
          {"name", user.name},
          {"email", user.email},
          {"role", user.role},
          {"email_verified_at",
           user.email_verified_at ? json(iso_time(*user.email_verified_at)) : json(nullptr)},
          {"created_at", iso_time(user.created_at)}};
}

}  // namespace noralux::service
