/*
 * Turns catalogue query parameters into a CatalogFilter, then into one parameterised WHERE clause
 * that both count_titles and find_titles use, so a page and its total always come from the same
 * conditions. Sorting goes through a fixed table of keys and ORDER BY fragments. title_json builds
 * a title record from the titles row and its genre, country and people rows; in detail mode it
 * also walks the title's stored downloads JSON and replaces each file id with that file's row,
 * subtitles and known size. Handlers call read_catalog_filter and read_paging before querying.
 */
#include "catalog.hpp"

#include <cmath>

#include "text.hpp"

namespace noralux::service {

namespace {
// Each row pairs the public sort key with its ORDER BY text; request text reaches ORDER BY only
// through these fragments. Every order ends on t.id so rows with equal values keep a fixed order
// across pages, and the first row is the default that find_titles falls back to.
constexpr const char* kSortKeys[][2] = {
    {"-published_at", "t.published_at DESC, t.id DESC"},
    {"-release_date", "t.release_date DESC, t.id DESC"},
    {"release_date", "t.release_date ASC, t.id ASC"},
    {"-imdb_rating", "t.imdb_rating DESC, t.imdb_votes DESC, t.id DESC"},
    {"-imdb_votes", "t.imdb_votes DESC, t.id DESC"},
    {"title", "t.title ASC, t.id ASC"},
    {"-title", "t.title DESC, t.id DESC"},
};

// Accepts both the bracketed form "name[]" and the bare form, bracketed values first:
// "genres[]=a&genres=b" gives {a, b}.
std::vector<std::string> list_param(const httplib::Request& req, const std::string& name) {
  std::vector<std::string> values;
  for (const auto& key : {name + "[]", name}) {
    const auto count = req.get_param_value_count(key.c_str());
    for (std::size_t i = 0; i < count; ++i) {
      values.push_back(req.get_param_value(key.c_str(), i));
    }
  }
  return values;
}

// An absent parameter leaves `out` as it was and succeeds. "true"/"1" set it, "false"/"0"/empty
// clear it, and any other text gives nullopt, the only failing result.
std::optional<bool> read_flag(const httplib::Request& req, const char* name, bool& out) {
  if (!req.has_param(name)) {
    return true;
  }
  const auto value = req.get_param_value(name);
  if (value == "true" || value == "1") {
    out = true;
  } else if (value == "false" || value == "0" || value.empty()) {
    out = false;
  } else {
    return std::nullopt;
  }
  return true;
}

struct WhereClause {
  std::string sql;
  std::vector<SqlValue> params;
};

WhereClause build_where(const CatalogFilter& filter) {
  // Starting from an always-true condition lets every filter append " AND ..." the same way.
  WhereClause where{" WHERE 1 = 1", {}};
  // Writes one placeholder per value and pushes the value in the same step, so params stay in
  // placeholder order: {drama, crime} gives "(?, ?)" and two params.
  auto in_list = [&](const std::vector<std::string>& values) {
    std::string sql = "(";
    for (std::size_t i = 0; i < values.size(); ++i) {
      sql += i ? ", ?" : "?";
      where.params.emplace_back(values[i]);
    }
    return sql + ")";
  };
  if (filter.type) {
    where.sql += " AND t.type = ?";
    where.params.emplace_back(*filter.type);
  }
  // Only "top-250" gets past read_catalog_filter, and it becomes the top250 flag.
  if (filter.collection) {
    where.sql += " AND t.top250 = 1";
  }
  if (!filter.genres.empty()) {
    where.sql += " AND t.id IN (SELECT title_id FROM title_genres WHERE genre_slug IN " +
                 in_list(filter.genres) + ")";
  }
  if (!filter.countries.empty()) {
    where.sql += " AND t.id IN (SELECT title_id FROM title_countries WHERE country IN " +
                 in_list(filter.countries) + ")";
  }
  if (!filter.age_ratings.empty()) {
    where.sql += " AND t.age_rating IN " + in_list(filter.age_ratings);
  }
  if (filter.year_from) {
    where.sql += " AND t.year >= ?";
    where.params.emplace_back(*filter.year_from);
  }
  if (filter.year_to) {
    where.sql += " AND t.year <= ?";
    where.params.emplace_back(*filter.year_to);
  }
  if (filter.min_rating) {
    where.sql += " AND t.imdb_rating >= ?";
    where.params.emplace_back(*filter.min_rating);
  }
  // A false flag adds no condition, so titles with and without a dub both match.
  if (filter.has_dub) {
    where.sql += " AND t.has_dub = 1";
  }
  if (filter.has_subtitle) {
    where.sql += " AND t.has_sub = 1";
  }
  const auto folded = fold_for_search(filter.search);
  // The search text is folded by fold_for_search and made into a LIKE pattern by like_containing,
  // then matched against search_text with backslash as the escape character; an empty folded text
  // adds nothing.
  if (!folded.empty()) {
    where.sql += " AND t.search_text LIKE ? ESCAPE '\\'";
    where.params.emplace_back(like_containing(folded));
  }
  return where;
}
}  // namespace

std::optional<FieldError> read_paging(const httplib::Request& req, std::int64_t& page,
                                      std::int64_t& per_page, std::int64_t default_per_page) {
  // Both outputs are set to their defaults first, so they hold defined values even when an error
  // is returned.
  page = 1;
  per_page = default_per_page;
  if (req.has_param("page")) {
    const auto value = parse_integer(req.get_param_value("page"));
    // The caps bound the offset: page 100000 with per_page 100 gives an offset of 9,999,900.
    if (!value || *value < 1 || *value > 100000) {
      return FieldError{"page", "شماره صفحه معتبر نیست."};
    }
    page = *value;
  }
  if (req.has_param("per_page")) {
    const auto value = parse_integer(req.get_param_value("per_page"));
    if (!value || *value < 1 || *value > 100) {
      return FieldError{"per_page", "تعداد موارد هر صفحه باید بین ۱ و ۱۰۰ باشد."};
    }
    per_page = *value;
  }
  return std::nullopt;
}

std::optional<FieldError> read_catalog_filter(const httplib::Request& req, CatalogFilter& filter) {
  // For most parameters an empty value counts as absent; checks run in this order and the first
  // failure is returned, leaving later fields unread.
  if (req.has_param("type") && !req.get_param_value("type").empty()) {
    const auto type = req.get_param_value("type");
    if (type != "movie" && type != "series") {
      return FieldError{"type", "نوع محتوا باید movie یا series باشد."};
    }
    filter.type = type;
  }
  if (req.has_param("collection") && !req.get_param_value("collection").empty()) {
    if (req.get_param_value("collection") != "top-250") {
      return FieldError{"collection", "مجموعه‌ی درخواستی وجود ندارد."};
    }
    filter.collection = "top-250";
  }
  filter.genres = list_param(req, "genres");
  filter.countries = list_param(req, "countries");
  filter.age_ratings = list_param(req, "age_ratings");
  for (const auto* list : {&filter.genres, &filter.countries, &filter.age_ratings}) {
    if (list->size() > 50) {
      return FieldError{"genres", "تعداد فیلترها بیش از حد است."};
    }
  }
  // year_from and year_to share one check, each taking 0..9999; the pair gives the field name for
  // the error.
  for (const auto& [name, target] :
       {std::pair{"year_from", &filter.year_from}, std::pair{"year_to", &filter.year_to}}) {
    if (req.has_param(name) && !req.get_param_value(name).empty()) {
      const auto value = parse_integer(req.get_param_value(name));
      if (!value || *value < 0 || *value > 9999) {
        return FieldError{name, "سال وارد‌شده معتبر نیست."};
      }
      *target = *value;
    }
  }
  if (req.has_param("min_imdb_rating") && !req.get_param_value("min_imdb_rating").empty()) {
    const auto value = parse_decimal(req.get_param_value("min_imdb_rating"));
    if (!value || *value < 0 || *value > 10) {
      return FieldError{"min_imdb_rating", "حداقل امتیاز باید بین ۰ و ۱۰ باشد."};
    }
    filter.min_rating = *value;
  }
  if (!read_flag(req, "has_dub", filter.has_dub)) {
    return FieldError{"has_dub", "مقدار has_dub معتبر نیست."};
  }
  if (!read_flag(req, "has_subtitle", filter.has_subtitle)) {
    return FieldError{"has_subtitle", "مقدار has_subtitle معتبر نیست."};
  }
  if (req.has_param("sort") && !req.get_param_value("sort").empty()) {
    const auto sort = req.get_param_value("sort");
    bool known = false;
    // The sort value is accepted only if it equals one of the table's keys.
    for (const auto& key : kSortKeys) {
      known = known || sort == key[0];
    }
    if (!known) {
      return FieldError{"sort",
                        "ترتیب نمایش درخواستی پشتیبانی نمی‌شود."};
    }
    filter.sort = sort;
  }
  filter.search = req.has_param("search") ? req.get_param_value("search") : "";
  // The search text must be well-formed UTF-8 and at most 200 characters as counted by
  // utf8_length.
  if (!is_clean_utf8(filter.search) || utf8_length(filter.search) > 200) {
    return FieldError{"search", "عبارت جست‌وجو معتبر نیست."};
  }
  return std::nullopt;
}

std::int64_t count_titles(Database& db, const CatalogFilter& filter) {
  const auto where = build_where(filter);
  auto statement = db.prepare("SELECT COUNT(*) FROM titles t" + where.sql);
  for (std::size_t i = 0; i < where.params.size(); ++i) {
    // Placeholders are numbered from 1, so param i goes to position i + 1.
    statement.bind(static_cast<int>(i + 1), where.params[i]);
  }
  // COUNT(*) always yields one row, so the result is read without checking step().
  statement.step();
  return statement.get_int(0);
}

std::vector<std::int64_t> find_titles(Database& db, const CatalogFilter& filter, std::int64_t page,
                                      std::int64_t per_page) {
  const auto where = build_where(filter);
  std::string order = kSortKeys[0][1];
  for (const auto& key : kSortKeys) {
    if (filter.sort == key[0]) {
      order = key[1];
    }
  }
  // LIMIT and OFFSET are bound after the WHERE params, matching their order in the text.
  auto statement = db.prepare("SELECT t.id FROM titles t" + where.sql + " ORDER BY " + order +
                              " LIMIT ? OFFSET ?");
  int index = 1;
  for (const auto& param : where.params) {
    statement.bind(index++, param);
  }
  statement.bind(index++, per_page);
  // Page 3 with 20 per page skips 40 rows.
  statement.bind(index, (page - 1) * per_page);
  std::vector<std::int64_t> ids;
  while (statement.step()) {
    ids.push_back(statement.get_int(0));
  }
  return ids;
}

json pagination_json(std::int64_t page, std::int64_t per_page, std::int64_t total) {
  // Ceiling division, at least 1: 45 titles at 20 per page give 3 pages, and 0 titles give 1 page
  // with has_more false. per_page must be non-zero, which read_paging ensures.
  const auto last = std::max<std::int64_t>(1, (total + per_page - 1) / per_page);
  return {{"current_page", page},
          {"per_page", per_page},
          {"last_page", last},
          {"total", total},
          {"has_more", page < last}};
}

std::string image_url(const std::string& origin, const std::string& kind, const std::string& key) {
  // The key is encoded as a single path segment, so a slash in it cannot add a level to the path.
  return origin + "/media/images/" + kind + "/" + encode_path_segment(key) + ".svg";
}

std::string file_url(const std::string& origin, const std::string& id, const std::string& name,
                     bool archive) {
  return origin + (archive ? "/media/archive/" : "/media/files/") + encode_path_segment(id) + "/" +
         encode_path_segment(name);
}

namespace {
// An unknown file id yields an empty object rather than an error.
json expand_file(Context& ctx, const std::string& origin, const std::string& file_id) {
  auto statement = ctx.db.prepare("SELECT clip, file_name, archive FROM files WHERE id = ?");
  statement.bind_all(file_id);
  if (!statement.step()) {
    return json::object();
  }
  const auto clip = statement.get_text(0);
  const auto name = statement.get_text(1);
  const bool archive = statement.get_int(2) != 0;
  json subtitles = json::array();
  auto subs = ctx.db.prepare(
      "SELECT id, language, label, is_default, offset_ms FROM subtitles WHERE file_id = ? "
      "ORDER BY position");
  subs.bind_all(file_id);
  while (subs.step()) {
    const auto id = subs.get_text(0);
    // The same address is sent for playback and download.
    const auto url = origin + "/api/v1/playback/subtitles/" + encode_path_segment(id);
    subtitles.push_back({{"id", id},
                         {"language", subs.get_text(1)},
                         {"label", subs.get_text(2)},
                         {"is_default", subs.get_int(3) != 0},
                         {"offset_ms", subs.get_int(4)},
                         {"format", "vtt"},
                         {"playback_url", url},
                         {"download_url", url}});
  }
  // size_bytes is null when ctx.clip_sizes holds no entry for the file's clip.
  const auto size = ctx.clip_sizes.find(clip);
  return {{"id", file_id},
          {"name", name},
          {"download_url", file_url(origin, file_id, name, archive)},
          {"size_bytes", size == ctx.clip_sizes.end() ? json(nullptr) : json(size->second)},
          {"is_archive", archive},
          {"subtitles", subtitles}};
}

// Walks variants, then qualities, then title groups, then file ids, copying each level's label and
// replacing every file id with its expand_file object.
json expand_variants(Context& ctx, const std::string& origin, const json& variants) {
  json out = json::array();
  for (const auto& variant : variants) {
    json qualities = json::array();
    for (const auto& quality : variant["qualities"]) {
      json groups = json::array();
      for (const auto& group : quality["titles"]) {
        json files = json::array();
        for (const auto& id : group["files"]) {
          files.push_back(expand_file(ctx, origin, id.get<std::string>()));
        }
        groups.push_back({{"title", group["title"]}, {"files", files}});
      }
      qualities.push_back({{"quality", quality["quality"]}, {"titles", groups}});
    }
    out.push_back({{"audio_type", variant["audio_type"]}, {"qualities", qualities}});
  }
  return out;
}
}  // namespace

json title_json(Context& ctx, const std::string& origin, std::int64_t title_id, bool detail) {
  auto statement = ctx.db.prepare(
      "SELECT slug, type, title, persian_title, original_title, tagline, overview, release_date, "
      "duration_minutes, imdb_rating, imdb_votes, age_rating, has_dub, has_sub, published_at, "
      "downloads, year FROM titles WHERE id = ?");
  statement.bind_all(title_id);
  // A title id with no row yields JSON null.
  if (!statement.step()) {
    return nullptr;
  }
  const auto slug = statement.get_text(0);
  const auto type = statement.get_text(1);
  json title = {{"id", std::to_string(title_id)},
                {"slug", slug},
                {"type", type},
                {"title", statement.get_text(2)},
                {"persian_title", nullable(statement.get_optional_text(3))},
                {"original_title", nullable(statement.get_optional_text(4))},
                {"tagline", nullable(statement.get_optional_text(5))},
                {"overview", nullable(statement.get_optional_text(6))},
                {"release_date", nullable(statement.get_optional_text(7))},
                {"year", statement.get_int(16)},
                {"duration_minutes", nullable(statement.get_optional_int(8))},
                {"imdb_rating", std::round(statement.get_double(9) * 10) / 10},
                {"imdb_votes", nullable(statement.get_optional_int(10))},
                {"age_rating", nullable(statement.get_optional_text(11))},
                {"has_persian_dub", statement.get_int(12) != 0},
                {"has_persian_subtitle", statement.get_int(13) != 0},
                {"published_at", iso_time(statement.get_int(14))},
                {"poster_url", image_url(origin, "poster", slug)},
                {"backdrop_url", image_url(origin, "backdrop", slug)}};
  // The downloads tree text is read from the same row, before the other queries run.
  const auto downloads = statement.get_text(15);

  json genres = json::array();
  auto genre_rows = ctx.db.prepare(
      "SELECT g.slug, g.name FROM title_genres tg JOIN genres g ON g.slug = tg.genre_slug "
      "WHERE tg.title_id = ? ORDER BY tg.position");
  genre_rows.bind_all(title_id);
  while (genre_rows.step()) {
    genres.push_back({{"slug", genre_rows.get_text(0)}, {"name", genre_rows.get_text(1)}});
  }
  title["genres"] = genres;
  json countries = json::array();
  auto country_rows =
      ctx.db.prepare("SELECT country FROM title_countries WHERE title_id = ? ORDER BY position");
  country_rows.bind_all(title_id);
  while (country_rows.step()) {
    countries.push_back(country_rows.get_text(0));
  }
  title["countries"] = countries;
  if (!detail) {
    return title;
  }

  // The three role arrays exist up front so a title with no writers still sends an empty list.
  json people = {{"actor", json::array()}, {"director", json::array()}, {"writer", json::array()}};
  auto people_rows = ctx.db.prepare(
      "SELECT p.id, p.slug, p.name, p.original_name, tp.role, tp.character_name "
      "FROM title_people tp JOIN people p ON p.id = tp.person_id WHERE tp.title_id = ? "
      "ORDER BY tp.role, tp.position");
  people_rows.bind_all(title_id);
  const std::map<std::string, std::string> role_names = {
      {"actor", "بازیگر"}, {"director", "کارگردان"}, {"writer", "نویسنده"}};
  while (people_rows.step()) {
    const auto role = people_rows.get_text(4);
    const auto person_slug = people_rows.get_text(1);
    people[role].push_back({{"id", std::to_string(people_rows.get_int(0))},
                            {"slug", person_slug},
                            {"name", people_rows.get_text(2)},
                            {"original_name", nullable(people_rows.get_optional_text(3))},
                            {"image_url", image_url(origin, "person", person_slug)},
                            {"role", role_names.at(role)},
                            {"character_name", nullable(people_rows.get_optional_text(5))}});
  }
  title["actors"] = people["actor"];
  title["directors"] = people["director"];
  title["writers"] = people["writer"];

  // Parsed without exceptions; series trees are seasons holding episodes holding audio variants,
  // while movie trees are the variant list itself.
  const auto tree = json::parse(downloads, nullptr, false);
  json expanded = json::array();
  if (type == "series") {
    for (const auto& season : tree) {
      json episodes = json::array();
      for (const auto& episode : season["episodes"]) {
        episodes.push_back(
            {{"episode", episode["episode"]},
             {"audio_variants", expand_variants(ctx, origin, episode["audio_variants"])}});
      }
      expanded.push_back({{"season", season["season"]}, {"episodes", episodes}});
    }
  } else {
    expanded = expand_variants(ctx, origin, tree);
  }
  title["downloads"] = expanded;
  return title;
}

}  // namespace noralux::service
