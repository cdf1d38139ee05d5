// Catalogue, filter options, single titles, home slides and browse categories.
#include "catalog.hpp"
#include "text.hpp"

namespace noralux::service {

namespace {
// Slugs, keys and ids in paths: letters, digits and a few marks; anything else
// (a traversal, a quote, a blank) cannot name a record.
constexpr const char* kSlug = R"(([A-Za-z0-9._~-]{1,120}))";

// Builds the catalogue query string from columns 4 to 9 of the categories row, so the row must
// come from the categories SELECT below. Values are appended as stored: type movie, genre drama,
// year_from 2000, sort -imdb_rating give
// "type=movie&genres%5B%5D=drama&year_from=2000&sort=-imdb_rating".
std::string category_query(Statement& row) {
  // Brackets are written encoded, as an HTML form would send them.
  std::string query = "type=" + row.get_text(4);
  if (auto collection = row.get_optional_text(5)) {
    query += "&collection=" + *collection;
  }
  if (auto genre = row.get_optional_text(6)) {
    query += "&genres%5B%5D=" + *genre;
  }
  if (auto from = row.get_optional_int(7)) {
    query += "&year_from=" + std::to_string(*from);
  }
  if (auto to = row.get_optional_int(8)) {
    query += "&year_to=" + std::to_string(*to);
  }
  return query + "&sort=" + row.get_text(9);
}
}  // namespace

// Every handler works out the origin before taking ctx.lock() and holds the lock for all database
// access until it replies.
void add_catalog_routes(httplib::Server& server, Context& ctx) {
  server.Get("/api/v1/movies", [&ctx](const httplib::Request& req, httplib::Response& res) {
    CatalogFilter filter;
    std::int64_t page = 1;
    std::int64_t per_page = 20;
    // Parameters are checked before the lock is taken, so a bad request never touches the
    // database.
    if (auto error = read_catalog_filter(req, filter)) {
      return send_invalid(res, error->field, error->message);
    }
    if (auto error = read_paging(req, page, per_page)) {
      return send_invalid(res, error->field, error->message);
    }
    const auto origin = request_origin(ctx, req);
    auto lock = ctx.lock();
    const auto total = count_titles(ctx.db, filter);
    json items = json::array();
    // Titles on the page are sent in summary form, without people or downloads.
    for (auto id : find_titles(ctx.db, filter, page, per_page)) {
      items.push_back(title_json(ctx, origin, id, false));
    }
    send_ok(res, items, {{"pagination", pagination_json(page, per_page, total)}});
  });

  server.Get("/api/v1/movies/filter-options", [&ctx](const httplib::Request&,
                                                     httplib::Response& res) {
    auto lock = ctx.lock();
    json genres = json::array();
    auto rows = ctx.db.prepare("SELECT slug, name FROM genres ORDER BY position");
    while (rows.step()) {
      genres.push_back({{"slug", rows.get_text(0)}, {"name", rows.get_text(1)}});
    }
    json countries = json::array();
    auto country_rows = ctx.db.prepare(
        "SELECT country FROM title_countries GROUP BY country ORDER BY COUNT(*) DESC, country");
    while (country_rows.step()) {
      countries.push_back(country_rows.get_text(0));
    }
    json ages = json::array();
    for (const char* age : {"G", "PG", "PG-13", "R"}) {
      ages.push_back(age);
    }
    send_ok(res, {{"genres", genres},
                  {"countries", countries},
                  {"age_ratings", ages},
                  {"year_min", ctx.db.scalar_int("SELECT MIN(year) FROM titles").value_or(1900)},
                  {"year_max", ctx.db.scalar_int("SELECT MAX(year) FROM titles").value_or(2030)}});
  });

  // "filter-options" also matches the slug pattern; cpp-httplib tries handlers in the order they
  // were added, so this route must stay after it.
  server.Get(std::string("/api/v1/movies/") + kSlug, [&ctx](const httplib::Request& req,
                                                            httplib::Response& res) {
    const auto origin = request_origin(ctx, req);
    auto lock = ctx.lock();
    const auto id = ctx.db.scalar_int("SELECT id FROM titles WHERE slug = ?", req.matches[1].str());
    if (!id) {
      return send_error(res, 404, "فیلم یا سریال درخواستی پیدا نشد.", "not_found");
    }
    // The detail record is never cached, so its download tree is always fetched fresh.
    res.set_header("Cache-Control", "no-store");
    send_ok(res, title_json(ctx, origin, *id, true));
  });

  server.Get("/api/v1/homepage-slides",
             [&ctx](const httplib::Request& req, httplib::Response& res) {
               const auto origin = request_origin(ctx, req);
               auto lock = ctx.lock();
               json slides = json::array();
               auto rows = ctx.db.prepare(
                   "SELECT s.id, t.id, t.slug FROM slides s JOIN titles t ON t.id = s.title_id "
                   "ORDER BY s.position");
               while (rows.step()) {
                 slides.push_back({{"id", std::to_string(rows.get_int(0))},
                                   {"banner_url", image_url(origin, "banner", rows.get_text(2))},
                                   {"movie", title_json(ctx, origin, rows.get_int(1), false)}});
               }
               send_ok(res, slides);
             });

  server.Get("/api/v1/categories", [&ctx](const httplib::Request& req, httplib::Response& res) {
    const auto origin = request_origin(ctx, req);
    auto lock = ctx.lock();
    json categories = json::array();
    auto rows = ctx.db.prepare(
        "SELECT key, title, default_title, kind, type, collection, genre, year_from, year_to, "
        "sort, with_image FROM categories ORDER BY position");
    while (rows.step()) {
      // The filter mirrors the columns category_query puts in the URL, so items_count matches what
      // that URL lists; each category runs its own count query.
      CatalogFilter filter;
      filter.type = rows.get_text(4);
      if (!rows.is_null(5)) {
        filter.collection = rows.get_text(5);
      }
      if (!rows.is_null(6)) {
        filter.genres.push_back(rows.get_text(6));
      }
      filter.year_from = rows.get_optional_int(7);
      filter.year_to = rows.get_optional_int(8);
      const auto key = rows.get_text(0);
      categories.push_back(
          {{"key", key},
           {"title", rows.get_text(1)},
           {"default_title", rows.get_text(2)},
           {"kind", rows.get_text(3)},
           {"url", origin + "/api/v1/movies?" + category_query(rows)},
           {"image_url", rows.get_int(10) ? json(image_url(origin, "category", key)) : json()},
           {"items_count", count_titles(ctx.db, filter)}});
    }
    send_ok(res, categories);
  });
}

}  // namespace noralux::service
