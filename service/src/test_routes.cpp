// The control API for tests; registered only with --test-mode.
#include <charconv>
#include <regex>
#include <type_traits>

#include "context.hpp"
#include "schema.hpp"
#include "text.hpp"

namespace noralux::service {

namespace {
// None when email is absent or not text, or when no user has that address.
std::optional<std::int64_t> user_by_email(Context& ctx, const json& body) {
  if (!body.contains("email") || !body["email"].is_string()) {
    return std::nullopt;
  }
  return ctx.db.scalar_int("SELECT id FROM users WHERE email = ?",
                           body["email"].get<std::string>());
}

// A text or boolean member: `fallback` when absent or null, none when of another type.
template <typename T>
std::optional<T> member_or(const json& body, const char* name, T fallback) {
  // An explicit null counts as absent, so "status": null gets the fallback.
  if (!body.contains(name) || body[name].is_null()) {
    return fallback;
  }
  const auto& value = body[name];
  // Text and booleans are the only kinds checked here. A number given for a text member yields
  // none.
  if (std::is_same_v<T, bool> ? !value.is_boolean() : !value.is_string()) {
    return std::nullopt;
  }
  return value.get<T>();
}

// Adds `count` plain films to the drama genre, after every demo title in the default
// order, so a category's catalogue can be paged through a thousand titles. They carry no
// files; their posters are the generated artwork of their slugs.
void add_bulk_films(Database& db, std::int64_t count) {
  const auto now = unix_now();
  // Numbering continues after the count of existing bulk titles, so a second call adds new slugs
  // rather than repeating the first ones.
  const auto first =
      db.scalar_int("SELECT COUNT(*) FROM titles WHERE slug LIKE 'bulk-%'").value_or(0);
  const char* countries[] = {"ایران", "فرانسه", "آمریکا", "ژاپن"};
  // All inserts commit together; an exception rolls the whole batch back.
  Transaction transaction(db);
  for (std::int64_t n = first + 1; n <= first + count; ++n) {
    const auto number = std::to_string(n);
    // Pads to four digits: n=7 gives "bulk-0007", while n=12345 stays "bulk-12345".
    const auto slug =
        "bulk-" + std::string(number.size() < 4 ? 4 - number.size() : 0, '0') + number;
    const auto name = "فیلم نمونه " + number;
    const auto original = "Sample Film " + number;
    // For n=7: year 1967, rating 5.7 and 259 votes. It has a dub (7 is odd, so no) and subtitles
    // (7 % 3 != 0, so yes).
    const auto year = 1960 + n % 65;
    db.run(
        "INSERT INTO titles (slug, type, title, persian_title, original_title, overview, "
        "release_date, year, duration_minutes, imdb_rating, imdb_votes, age_rating, has_dub, "
        "has_sub, published_at, search_text) VALUES (?, 'movie', ?, ?, ?, ?, ?, ?, 95, ?, ?, "
        "'PG-13', ?, ?, ?, ?)",
        slug, name, name, original,
        "فیلمی برای آزمودن فهرست‌های بلند.",
        std::to_string(year) + "-06-15", year, 5.0 + static_cast<double>(n % 40) / 10.0, n * 37,
        n % 2 == 0, n % 3 != 0, now - 400LL * 86400 - n * 60,
        fold_for_search(name + " " + original));
    const auto id = db.last_insert_id();
    db.run("INSERT INTO title_genres (title_id, genre_slug, position) VALUES (?, 'drama', 0)", id);
    db.run("INSERT INTO title_countries (title_id, country, position) VALUES (?, ?, 0)", id,
           std::string(countries[n % 4]));
  }
  transaction.commit();
}
}  // namespace

void add_test_routes(httplib::Server& server, Context& ctx) {
  server.Post("/api/v1/test/reset", [&ctx](const httplib::Request&, httplib::Response& res) {
    // Reseeds under the shared lock with no stop token. The result of the seed is not used.
    auto lock = ctx.lock();
    seed_demo_data(ctx.db);
    send_ok(res, nullptr, json::object(), "داده‌های نمونه بازنشانی شد.");
  });

  server.Post("/api/v1/test/catalog/bulk", [&ctx](const httplib::Request& req,
                                                  httplib::Response& res) {
    auto body = read_json_object(req, res);
    if (!body) {
      return;
    }
    // count must be an integer from 1 to 5000; a float or string is refused.
    if (!body->contains("count") || !(*body)["count"].is_number_integer() ||
        (*body)["count"].get<std::int64_t>() < 1 || (*body)["count"].get<std::int64_t>() > 5000) {
      return send_invalid(res, "count", "تعداد باید عددی بین ۱ و ۵۰۰۰ باشد.");
    }
    auto lock = ctx.lock();
    add_bulk_films(ctx.db, (*body)["count"].get<std::int64_t>());
    send_ok(res, {{"total", ctx.db.scalar_int("SELECT COUNT(*) FROM titles").value_or(0)}});
  });

  server.Post("/api/v1/test/free-access",
              [&ctx](const httplib::Request& req, httplib::Response& res) {
                auto body = read_json_object(req, res);
                if (!body) {
                  return;
                }
                if (!body->contains("enabled") || !(*body)["enabled"].is_boolean()) {
                  return send_invalid(res, "enabled", "مقدار enabled باید true یا false باشد.");
                }
                auto lock = ctx.lock();
                // Stored as "1" or "0" text under the free_access key.
                write_setting(ctx.db, "free_access", (*body)["enabled"].get<bool>() ? "1" : "0");
                send_ok(res, {{"is_free_access_enabled", (*body)["enabled"].get<bool>()}});
              });

  server.Post(R"(/api/v1/test/payments/([0-9a-f]{1,64})/settle)",
              [&ctx](const httplib::Request& req, httplib::Response& res) {
                auto body = read_json_object(req, res);
                if (!body) {
                  return;
                }
                // An absent status falls back to "", and a non-text status gives none; both differ
                // from the two allowed words and are refused.
                const auto status = member_or(*body, "status", std::string());
                if (status != "paid" && status != "failed") {
                  return send_invalid(res, "status", "وضعیت باید paid یا failed باشد.");
                }
                auto lock = ctx.lock();
                // The id is 1 to 64 lowercase hex characters. A false result from settle_payment
                // is reported as 404.
                if (!settle_payment(ctx, req.matches[1].str(), *status == "paid")) {
                  return send_error(res, 404, "پرداخت در انتظاری با این شناسه نیست.", "not_found");
                }
                send_ok(res, {{"id", req.matches[1].str()}, {"status", *status}});
              });

  server.Post(R"(/api/v1/test/comments/([0-9]{1,15})/approve)",
              [&ctx](const httplib::Request& req, httplib::Response& res) {
                auto body = read_json_object(req, res);
                if (!body) {
                  return;
                }
                // An absent status means approval.
                const auto status = member_or(*body, "status", std::string("approved"));
                if (status != "approved" && status != "rejected") {
                  return send_invalid(res, "status", "وضعیت باید approved یا rejected باشد.");
                }
                auto lock = ctx.lock();
                // The route's pattern allows at most 15 digits, which fit in a 64-bit integer.
                ctx.db.run("UPDATE comments SET status = ?, moderated_at = ? WHERE id = ?", *status,
                           unix_now(), *parse_integer(req.matches[1].str()));
                // No changed row means no comment with that id.
                if (ctx.db.changes() == 0) {
                  return send_error(res, 404, "نظر پیدا نشد.", "not_found");
                }
                send_ok(res, {{"id", req.matches[1].str()}, {"status", *status}});
              });

  server.Post("/api/v1/test/users/role",
              [&ctx](const httplib::Request& req, httplib::Response& res) {
                auto body = read_json_object(req, res);
                if (!body) {
                  return;
                }
                const auto role = member_or(*body, "role", std::string());
                // Up to 40 bytes of UTF-8 text. The role is stored as given, so any such text is
                // accepted, not only known roles.
                if (!role || role->empty() || role->size() > 40 || !is_clean_utf8(*role)) {
                  return send_invalid(res, "role", "نقش معتبر نیست.");
                }
                auto lock = ctx.lock();
                const auto user = user_by_email(ctx, *body);
                if (!user) {
                  return send_error(res, 404, "کاربر پیدا نشد.", "not_found");
                }
                ctx.db.run("UPDATE users SET role = ? WHERE id = ?", *role, *user);
                send_ok(res, {{"role", *role}});
              });

  server.Post("/api/v1/test/users/subscription", [&ctx](const httplib::Request& req,
                                                        httplib::Response& res) {
    auto body = read_json_object(req, res);
    if (!body) {
      return;
    }
    if (!body->contains("days") || !(*body)["days"].is_number_integer() ||
        (*body)["days"].get<std::int64_t>() < 0 || (*body)["days"].get<std::int64_t>() > 3650) {
      return send_invalid(res, "days", "تعداد روزها باید عددی بین ۰ و ۳۶۵۰ باشد.");
    }
    const auto days = (*body)["days"].get<std::int64_t>();
    auto lock = ctx.lock();
    const auto user = user_by_email(ctx, *body);
    if (!user) {
      return send_error(res, 404, "کاربر پیدا نشد.", "not_found");
    }
    // Every existing subscription is removed first. days=0 then leaves the user with none, and
    // days=30 sets an end 2,592,000 seconds after now.
    ctx.db.run("DELETE FROM subscriptions WHERE user_id = ?", *user);
    if (days > 0) {
      const auto now = unix_now();
      ctx.db.run("INSERT INTO subscriptions (user_id, starts_at, ends_at) VALUES (?, ?, ?)", *user,
                 now, now + days * 86400);
    }
    send_ok(res, {{"is_active", days > 0}, {"remaining_days", days}});
  });

  // Deterministic bytes ((i * 31 + 7) mod 256) for transport tests that check a large body
  // end to end. Streamed, so a large size never sits in memory.
  server.Get(R"(/api/v1/test/bytes/([0-9]{1,9}))", [](const httplib::Request& req,
                                                      httplib::Response& res) {
    // At most nine digits, so the value fits before the size limit is checked.
    const std::size_t size = std::stoul(req.matches[1].str());
    constexpr std::size_t kLimit = 512u * 1024 * 1024;
    if (size > kLimit) {
      return send_invalid(res, "size", "اندازهٔ درخواستی بیش از حد مجاز است.");
    }
    res.set_content_provider(size, "application/octet-stream",
                             [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               std::string chunk(std::min<std::size_t>(length, 64 * 1024), '\0');
                               for (std::size_t i = 0; i < chunk.size(); ++i) {
                                 // Byte i is (i*31+7) mod 256: offset 0 gives 7 and offset 1 gives
                                 // 38.
                                 chunk[i] = static_cast<char>(((offset + i) * 31 + 7) & 0xff);
                               }
                               return sink.write(chunk.data(), chunk.size());
                             });
  });

  // An open redirect, as a misconfigured server might have one: the host's
  // transport must check where it leads before following it.
  server.Get("/api/v1/test/redirect", [](const httplib::Request& req, httplib::Response& res) {
    int status = 302;
    if (req.has_param("status")) {
      const std::string text = req.get_param_value("status");
      // The whole text must parse. "301x" or an out-of-range number sets 0, which the range check
      // below refuses.
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), status);
      if (error != std::errc() || end != text.data() + text.size())
        status = 0;
    }
    // Only 3xx codes are used, and the target from "to" is passed on unchecked.
    if (status < 300 || status > 399 || !req.has_param("to"))
      return send_invalid(res, "to", "مقصد نامعتبر است.");
    res.set_redirect(req.get_param_value("to"), status);
  });

  server.Post("/api/v1/test/releases", [&ctx](const httplib::Request& req, httplib::Response& res) {
    auto body = read_json_object(req, res);
    if (!body) {
      return;
    }
    // Three dot-separated numbers of up to six digits with no leading zero: "1.20.3" passes,
    // "01.2.3" does not.
    static const std::regex version_pattern(R"(^(0|[1-9][0-9]{0,5})(\.(0|[1-9][0-9]{0,5})){2}$)");
    const auto version = member_or(*body, "version", std::string()).value_or("");
    if (!std::regex_match(version, version_pattern)) {
      return send_invalid(res, "version", "نسخه باید سه عدد جداشده با نقطه باشد.");
    }
    // notes that are absent or not text become empty instead of being refused.
    const auto notes = body->contains("notes") && (*body)["notes"].is_string()
                           ? (*body)["notes"].get<std::string>()
                           : std::string();
    // An absent draft or prerelease defaults to false; a value that is not boolean is refused.
    const auto draft = member_or(*body, "draft", false);
    if (!draft) {
      return send_invalid(res, "draft", "مقدار draft باید true یا false باشد.");
    }
    const auto prerelease = member_or(*body, "prerelease", false);
    if (!prerelease) {
      return send_invalid(res, "prerelease", "مقدار prerelease باید true یا false باشد.");
    }
    auto lock = ctx.lock();
    ctx.db.run(
        "INSERT INTO releases (version, name, notes, draft, prerelease, published_at) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        version, "نورالوکس " + version, notes, *draft, *prerelease, unix_now());
    // Answers 201 with only the version; the release's other fields are not returned.
    send_ok(res, {{"version", version}}, json::object(), std::nullopt, 201);
  });
}

}  // namespace noralux::service
