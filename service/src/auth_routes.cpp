// Sign-in, registration, the signed-in user and sign-out.
#include <regex>

#include "context.hpp"
#include "crypto.hpp"
#include "text.hpp"

namespace noralux::service {

namespace {
// Limit in bytes. Registration refuses a longer password, and sign-in answers 401 without
// verifying one.
constexpr std::size_t kMaxPassword = 512;

// A text member: absent or null reads as none; any other type is a type error.
struct TextField {
  std::optional<std::string> value;
  bool wrong_type = false;
};
// Reads the member without throwing: get<std::string> runs only after is_string, so a number or
// object sets wrong_type instead of raising a JSON type error.
TextField text_member(const json& body, const char* name) {
  if (!body.contains(name) || body[name].is_null()) {
    return {};
  }
  if (!body[name].is_string()) {
    return {std::nullopt, true};
  }
  return {body[name].get<std::string>(), false};
}

// Requires dotted word parts before the @, one or more domain labels that start with a letter or
// digit, and a final part of at least two letters. Addresses over 254 bytes are refused before the
// regex runs.
bool valid_email(const std::string& email) {
  static const std::regex pattern(
      R"(^[A-Za-z0-9_'+\-]+(\.[A-Za-z0-9_'+\-]+)*@([A-Za-z0-9][A-Za-z0-9\-]*\.)+[A-Za-z]{2,}$)");
  return email.size() <= 254 && std::regex_match(email, pattern);
}

// Only ASCII A to Z are lowered. Other bytes, UTF-8 sequences included, pass through unchanged.
std::string lower_ascii(std::string text) {
  for (auto& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

std::string device_name(const json& body) {
  auto device = text_member(body, "device_name");
  // A missing, wrong-type, malformed, empty or over-120-character device name all fall back to
  // "device".
  std::string name = device.value && is_clean_utf8(*device.value) ? *device.value : "device";
  if (utf8_length(name) > 120 || name.empty()) {
    name = "device";
  }
  return name;
}

// Issues a token for the user and answers with it; only its digest is kept.
void answer_with_token(Context& ctx, httplib::Response& res, std::int64_t user_id,
                       const std::string& device, int status) {
  // Callers must hold the lock, since this writes a token and reads the user from ctx.db. The
  // plain token appears only in the answer.
  const auto token = crypto::random_hex(32);
  ctx.db.run("INSERT INTO tokens (digest, user_id, device_name, created_at) VALUES (?, ?, ?, ?)",
             crypto::token_digest(token), user_id, device, unix_now());
  auto statement = ctx.db.prepare(
      "SELECT id, name, email, role, created_at, email_verified_at FROM users WHERE id = ?");
  statement.bind_all(user_id);
  statement.step();
  AuthUser user{statement.get_int(0),
                statement.get_text(1),
                statement.get_text(2),
                statement.get_text(3),
                statement.get_int(4),
                statement.get_optional_int(5),
                ""};
  send_ok(res, {{"access_token", token}, {"token_type", "Bearer"}, {"user", user_json(user)}},
          json::object(), std::nullopt, status);
}
}  // namespace

void add_auth_routes(httplib::Server& server, Context& ctx) {
  server.Post("/api/v1/auth/token", [&ctx](const httplib::Request& req, httplib::Response& res) {
    auto body = read_json_object(req, res);
    if (!body) {
      return;
    }
    const auto email = text_member(*body, "email");
    const auto password = text_member(*body, "password");
    // A missing, null, wrong-type or blank email gets one message. The password only has to be a
    // non-empty string here.
    if (email.wrong_type || !email.value || trim_blanks(*email.value).empty()) {
      return send_invalid(res, "email", "ایمیل را وارد کنید.");
    }
    if (password.wrong_type || !password.value || password.value->empty()) {
      return send_invalid(res, "password", "رمز عبور را وارد کنید.");
    }
    // Normalised exactly as at registration, so the lookup matches the stored trimmed, lowercased
    // address.
    const auto address = lower_ascii(trim_blanks(*email.value));
    std::optional<std::string> hash;
    std::int64_t user_id = 0;
    {
      auto lock = ctx.lock();
      auto statement = ctx.db.prepare("SELECT id, password_hash FROM users WHERE email = ?");
      statement.bind_all(address);
      // An unknown email leaves hash empty, and so does a NULL password_hash. Both end in the same
      // 401 as a wrong password.
      if (statement.step()) {
        user_id = statement.get_int(0);
        hash = statement.get_optional_text(1);
      }
    }
    // Verified outside the lock: Argon2id is deliberately slow.
    const bool ok = hash && password.value->size() <= kMaxPassword &&
                    crypto::verify_password(*hash, *password.value);
    if (!ok) {
      return send_error(res, 401, "ایمیل یا رمز عبور نادرست است.", "invalid_credentials");
    }
    // A fresh lock is taken for the token insert, because the scoped lock above was released
    // before verification.
    auto lock = ctx.lock();
    answer_with_token(ctx, res, user_id, device_name(*body), 200);
  });

  server.Post(
      "/api/v1/auth/register-token", [&ctx](const httplib::Request& req, httplib::Response& res) {
        auto body = read_json_object(req, res);
        if (!body) {
          return;
        }
        const auto name = text_member(*body, "name");
        const auto email = text_member(*body, "email");
        const auto password = text_member(*body, "password");
        const auto confirmation = text_member(*body, "password_confirmation");
        // Errors are collected per field. first_message keeps the first failure, checked in the
        // order name, email, password, confirmation, as the top-level message.
        json errors = json::object();
        std::string first_message;
        auto fail = [&](const char* field, const char* message) {
          errors[field] = json::array({message});
          if (first_message.empty()) {
            first_message = message;
          }
        };
        const auto trimmed_name = name.value ? trim_blanks(*name.value) : std::string();
        // Length is counted in UTF-8 characters, not bytes. Malformed UTF-8 gets the same
        // too-short message. 100 characters pass and 101 fail.
        if (name.wrong_type || utf8_length(trimmed_name) < 2 || !is_clean_utf8(trimmed_name)) {
          fail("name", "نام باید حداقل ۲ نویسه باشد.");
        } else if (utf8_length(trimmed_name) > 100) {
          fail("name", "نام نباید بیشتر از ۱۰۰ نویسه باشد.");
        }
        const auto address = email.value ? lower_ascii(trim_blanks(*email.value)) : std::string();
        if (email.wrong_type || !valid_email(address)) {
          fail("email", "ایمیل معتبر وارد کنید.");
        }
        // The minimum counts characters but the maximum counts bytes. Eight two-byte letters pass
        // the minimum at 16 bytes.
        if (password.wrong_type || !password.value || utf8_length(*password.value) < 8) {
          fail("password", "رمز عبور حداقل ۸ نویسه است.");
        } else if (password.value->size() > kMaxPassword) {
          fail("password", "رمز عبور بیش از حد طولانی است.");
        }
        // When password is absent, any confirmation string passes this check, and only the
        // password error is reported.
        if (confirmation.wrong_type || !confirmation.value ||
            (password.value && *confirmation.value != *password.value)) {
          fail("password_confirmation", "تکرار رمز عبور مطابقت ندارد.");
        }
        if (!errors.empty()) {
          return send_error(res, 422, first_message, "validation_failed", errors);
        }
        {
          // This first duplicate check refuses a taken address before the slow hash runs.
          auto lock = ctx.lock();
          if (ctx.db.scalar_int("SELECT id FROM users WHERE email = ?", address)) {
            return send_invalid(res, "email", "این ایمیل قبلاً ثبت شده است.");
          }
        }
        // Hashing runs with no lock held, and a hashing failure answers 500.
        const auto hash = crypto::hash_password(*password.value);
        if (!hash) {
          return send_error(res, 500, "ثبت‌نام انجام نشد.", "server_error");
        }
        auto lock = ctx.lock();
        // Checked again: another registration may have taken the address meanwhile.
        if (ctx.db.scalar_int("SELECT id FROM users WHERE email = ?", address)) {
          return send_invalid(res, "email", "این ایمیل قبلاً ثبت شده است.");
        }
        ctx.db.run(
            "INSERT INTO users (name, email, password_hash, role, created_at) "
            "VALUES (?, ?, ?, 'user', ?)",
            trimmed_name, address, *hash, unix_now());
        // last_insert_id is read under the same lock as the insert, so it is this user's id.
        answer_with_token(ctx, res, ctx.db.last_insert_id(), device_name(*body), 201);
      });

  server.Get("/api/v1/auth/me", [&ctx](const httplib::Request& req, httplib::Response& res) {
    auto lock = ctx.lock();
    if (auto user = require_user(ctx, req, res)) {
      send_ok(res, user_json(*user));
    }
  });

  server.Post("/api/v1/auth/logout", [&ctx](const httplib::Request& req, httplib::Response& res) {
    auto lock = ctx.lock();
    if (auto user = require_user(ctx, req, res)) {
      // Only the presented token's row is deleted; tokens issued to other devices remain.
      ctx.db.run("DELETE FROM tokens WHERE digest = ?", user->token_digest);
      send_ok(res, nullptr, json::object(), "از حساب کاربری خارج شدید.");
    }
  });
}

}  // namespace noralux::service
