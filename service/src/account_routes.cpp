// The signed-in user's collections and favourites.
#include "catalog.hpp"
#include "text.hpp"

namespace noralux::service {

namespace {
// Builds one collection with its items in position order. items_count is the number of rows read
// here, not a stored figure. It queries ctx.db, so the caller must already hold the lock.
json collection_json(Context& ctx, const std::string& origin, std::int64_t id,
                     const std::string& name, const std::string& kind) {
  json items = json::array();
  auto rows = ctx.db.prepare(
      "SELECT t.id, t.title, t.type, t.slug, ci.note FROM collection_items ci "
      "JOIN titles t ON t.id = ci.title_id WHERE ci.collection_id = ? ORDER BY ci.position");
  rows.bind_all(id);
  while (rows.step()) {
    // The poster URL comes from the request origin and the title's slug.
    items.push_back({{"id", std::to_string(rows.get_int(0))},
                     {"title", rows.get_text(1)},
                     {"type", rows.get_text(2)},
                     {"slug", rows.get_text(3)},
                     {"poster_url", image_url(origin, "poster", rows.get_text(3))},
                     {"note", nullable(rows.get_optional_text(4))}});
  }
  return {{"id", std::to_string(id)},
          {"name", name},
          {"kind", kind},
          {"items_count", items.size()},
          {"items", items}};
}

// Shared by GET, POST and DELETE, so all three accept the same slug of 1 to 120 URL-safe
// characters.
constexpr const char* kFavoritePath = R"(/api/v1/favorites/([A-Za-z0-9._~-]{1,120}))";

// Answers the favourite state of a title for the user, after `change` ran.
template <typename Change>
void favorite_route(Context& ctx, const httplib::Request& req, httplib::Response& res,
                    Change change) {
  auto lock = ctx.lock();
  auto user = require_user(ctx, req, res);
  if (!user) {
    return;
  }
  // An unknown slug answers 404 before change runs, so the change only ever receives an existing
  // title id.
  const auto title =
      ctx.db.scalar_int("SELECT id FROM titles WHERE slug = ?", req.matches[1].str());
  if (!title) {
    return send_error(res, 404, "فیلم یا سریال درخواستی پیدا نشد.", "not_found");
  }
  change(user->id, *title);
  // The state is read after the change. POST therefore answers true and DELETE false, and
  // repeating either gives the same answer.
  const bool on = ctx.db
                      .scalar_int("SELECT 1 FROM favorites WHERE user_id = ? AND title_id = ?",
                                  user->id, *title)
                      .has_value();
  send_ok(res, {{"is_favorite", on}});
}
}  // namespace

void add_account_routes(httplib::Server& server, Context& ctx) {
  server.Get("/api/v1/collections", [&ctx](const httplib::Request& req, httplib::Response& res) {
    // The origin is computed before the lock, so that work does not hold up other requests.
    const auto origin = request_origin(ctx, req);
    auto lock = ctx.lock();
    auto user = require_user(ctx, req, res);
    if (!user) {
      return;
    }
    json collections = json::array();
    auto rows =
        ctx.db.prepare("SELECT id, name, kind FROM collections WHERE user_id = ? ORDER BY id");
    rows.bind_all(user->id);
    while (rows.step()) {
      collections.push_back(
          collection_json(ctx, origin, rows.get_int(0), rows.get_text(1), rows.get_text(2)));
    }
    send_ok(res, collections);
  });

  server.Get(R"(/api/v1/collections/([A-Za-z0-9._~-]{1,40}))", [&ctx](const httplib::Request& req,
                                                                      httplib::Response& res) {
    const auto origin = request_origin(ctx, req);
    auto lock = ctx.lock();
    auto user = require_user(ctx, req, res);
    if (!user) {
      return;
    }
    // A non-numeric id binds -1 so the statement can still be prepared and bound. The !id test
    // then answers 404, just as for a collection owned by someone else.
    const auto id = parse_integer(req.matches[1].str());
    auto rows =
        ctx.db.prepare("SELECT id, name, kind FROM collections WHERE id = ? AND user_id = ?");
    rows.bind_all(id.value_or(-1), user->id);
    if (!id || !rows.step()) {
      return send_error(res, 404, "مجموعه‌ی درخواستی پیدا نشد.",
                        "not_found");
    }
    send_ok(res, collection_json(ctx, origin, rows.get_int(0), rows.get_text(1), rows.get_text(2)));
  });

  server.Get("/api/v1/favorites", [&ctx](const httplib::Request& req, httplib::Response& res) {
    const auto origin = request_origin(ctx, req);
    auto lock = ctx.lock();
    auto user = require_user(ctx, req, res);
    if (!user) {
      return;
    }
    json titles = json::array();
    // Newest favourites come first, and title_id orders those that share a created_at.
    auto rows = ctx.db.prepare(
        "SELECT title_id FROM favorites WHERE user_id = ? ORDER BY created_at DESC, title_id");
    rows.bind_all(user->id);
    while (rows.step()) {
      // title_json runs once per favourite, so a long list means one title lookup per entry.
      titles.push_back(title_json(ctx, origin, rows.get_int(0), false));
    }
    send_ok(res, titles);
  });

  server.Get(kFavoritePath, [&ctx](const httplib::Request& req, httplib::Response& res) {
    favorite_route(ctx, req, res, [](std::int64_t, std::int64_t) {});
  });
  server.Post(kFavoritePath, [&ctx](const httplib::Request& req, httplib::Response& res) {
    favorite_route(ctx, req, res, [&ctx](std::int64_t user, std::int64_t title) {
      // OR IGNORE turns a constraint clash into a no-op, so a repeated POST does not fail.
      ctx.db.run("INSERT OR IGNORE INTO favorites (user_id, title_id, created_at) VALUES (?, ?, ?)",
                 user, title, unix_now());
    });
  });
  server.Delete(kFavoritePath, [&ctx](const httplib::Request& req, httplib::Response& res) {
    favorite_route(ctx, req, res, [&ctx](std::int64_t user, std::int64_t title) {
      // Deleting a favourite that is absent changes nothing, and the route still answers
      // is_favorite false.
      ctx.db.run("DELETE FROM favorites WHERE user_id = ? AND title_id = ?", user, title);
    });
  });
}

}  // namespace noralux::service
