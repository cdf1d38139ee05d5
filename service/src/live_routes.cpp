// Live channels, their categories, and each stream as a sliding HLS playlist.
#include <fstream>
#include <sstream>

#include "catalog.hpp"
#include "live_playlist.hpp"
#include "live_segment.hpp"
#include "media_files.hpp"
#include "text.hpp"

namespace noralux::service {

namespace {
// Builds the JSON for one channel from the current row of `row`, which must hold the columns of
// kChannelColumns in that order. It runs two more queries per channel, for its categories and its
// streams, so the caller must hold the context lock while it runs. Ids go out as strings.
json channel_json(Context& ctx, const std::string& origin, Statement& row) {
  // Columns: id, slug, name, country_code, is_featured.
  const auto id = row.get_int(0);
  const auto slug = row.get_text(1);
  json categories = json::array();
  auto category_rows = ctx.db.prepare(
      "SELECT c.id, c.slug, c.name FROM live_channel_categories lc "
      "JOIN live_categories c ON c.id = lc.category_id WHERE lc.channel_id = ? ORDER BY "
      "c.position");
  category_rows.bind_all(id);
  while (category_rows.step()) {
    categories.push_back({{"id", std::to_string(category_rows.get_int(0))},
                          {"slug", category_rows.get_text(1)},
                          {"name", category_rows.get_text(2)}});
  }
  json streams = json::array();
  auto stream_rows = ctx.db.prepare(
      "SELECT id, quality, label, is_primary FROM live_streams WHERE channel_id = ? "
      "ORDER BY position");
  stream_rows.bind_all(id);
  while (stream_rows.step()) {
    streams.push_back({{"id", stream_rows.get_text(0)},
                       {"quality", nullable(stream_rows.get_optional_text(1))},
                       {"label", nullable(stream_rows.get_optional_text(2))},
                       {"is_primary", stream_rows.get_int(3) != 0}});
  }
  return {{"id", std::to_string(id)},
          {"slug", slug},
          {"name", row.get_text(2)},
          {"logo_url", image_url(origin, "logo", slug)},
          {"country_code", nullable(row.get_optional_text(3))},
          {"is_featured", row.get_int(4) != 0},
          {"categories", categories},
          {"streams", streams}};
}

// Shared by the list route and the single-channel route so that both feed channel_json the same
// column order.
constexpr const char* kChannelColumns =
    "SELECT ch.id, ch.slug, ch.name, ch.country_code, ch.is_featured FROM live_channels ch";

// The loop behind a stream, if the stream exists.
std::optional<std::pair<std::string, LiveLoop>> stream_loop(Context& ctx, const std::string& id) {
  // A stream counts only when its source has a known, non-zero segment count in ctx.live_segments.
  // Every stream gets a window of 6 and the same epoch, so all channels run on one clock.
  const auto source = ctx.db.scalar_text("SELECT source FROM live_streams WHERE id = ?", id);
  if (!source) {
    return std::nullopt;
  }
  const auto count = ctx.live_segments.find(*source);
  if (count == ctx.live_segments.end() || count->second == 0) {
    return std::nullopt;
  }
  return std::pair{*source, LiveLoop{count->second, kLiveSegmentMs, 6, ctx.live_epoch_ms}};
}

// Only sets no-cache, because the playlist changes with every new segment.
void add_cors_for_media(httplib::Response& res) {
  res.set_header("Cache-Control", "no-cache");
}
}  // namespace

void add_live_routes(httplib::Server& server, Context& ctx) {
  server.Get("/api/v1/live-channels", [&ctx](const httplib::Request& req, httplib::Response& res) {
    std::int64_t page = 1;
    std::int64_t per_page = 48;
    // read_paging fills page and per_page, with 48 as the default, and returns an error naming the
    // bad field.
    if (auto error = read_paging(req, page, per_page, 48)) {
      return send_invalid(res, error->field, error->message);
    }
    const auto category = req.has_param("category") ? req.get_param_value("category") : "";
    const auto q = req.has_param("q") ? req.get_param_value("q") : "";
    // Empty parameters mean no filter. The search text must be valid UTF-8 of at most 200
    // characters, and the category at most 120 bytes.
    if (!is_clean_utf8(q) || utf8_length(q) > 200 || category.size() > 120) {
      return send_invalid(res, "q", "عبارت جست‌وجو معتبر نیست.");
    }
    // The base condition is always true, so every filter can be appended with AND. Values go only
    // into params, never into the SQL text.
    std::string where = " WHERE 1 = 1";
    std::vector<SqlValue> params;
    if (!category.empty()) {
      // A category is named by its slug or its id.
      where +=
          " AND ch.id IN (SELECT lc.channel_id FROM live_channel_categories lc JOIN "
          "live_categories c ON c.id = lc.category_id WHERE c.slug = ? OR CAST(c.id AS TEXT) = ?)";
      // The same value is bound twice, once for the slug match and once for the id match.
      params.emplace_back(category);
      params.emplace_back(category);
    }
    const auto folded = fold_for_search(q);
    if (!folded.empty()) {
      where += " AND ch.search_text LIKE ? ESCAPE '\\'";
      params.emplace_back(like_containing(folded));
    }
    // The origin is taken before the lock because it needs only the request. The lock then covers
    // the count, the page query and every channel_json call.
    const auto origin = request_origin(ctx, req);
    auto lock = ctx.lock();
    // The count query and the page query share `where`, so the same params are bound to both, in
    // the same order.
    auto count = ctx.db.prepare("SELECT COUNT(*) FROM live_channels ch" + where);
    for (std::size_t i = 0; i < params.size(); ++i) {
      count.bind(static_cast<int>(i + 1), params[i]);
    }
    count.step();
    const auto total = count.get_int(0);
    auto rows = ctx.db.prepare(std::string(kChannelColumns) + where +
                               " ORDER BY ch.is_featured DESC, ch.position LIMIT ? OFFSET ?");
    int index = 1;
    for (const auto& param : params) {
      rows.bind(index++, param);
    }
    // LIMIT and OFFSET come after the filter placeholders. Example: page 3 with 48 per page gives
    // OFFSET 96.
    rows.bind(index++, per_page);
    rows.bind(index, (page - 1) * per_page);
    json channels = json::array();
    while (rows.step()) {
      channels.push_back(channel_json(ctx, origin, rows));
    }
    // Rounds up and never goes below 1: a total of 0 gives 1, and a total of 97 with 48 per page
    // gives 3.
    const auto last = std::max<std::int64_t>(1, (total + per_page - 1) / per_page);
    send_ok(
        res, channels,
        {{"current_page", page}, {"last_page", last}, {"per_page", per_page}, {"total", total}});
  });

  server.Get(
      "/api/v1/live-channels/categories", [&ctx](const httplib::Request&, httplib::Response& res) {
        auto lock = ctx.lock();
        json categories = json::array();
        auto rows = ctx.db.prepare("SELECT id, slug, name FROM live_categories ORDER BY position");
        while (rows.step()) {
          categories.push_back({{"id", std::to_string(rows.get_int(0))},
                                {"slug", rows.get_text(1)},
                                {"name", rows.get_text(2)}});
        }
        send_ok(res, categories);
      });

  // Looks a channel up by slug only, not by id.
  server.Get(R"(/api/v1/live-channels/([A-Za-z0-9._~-]{1,120}))",
             [&ctx](const httplib::Request& req, httplib::Response& res) {
               const auto origin = request_origin(ctx, req);
               auto lock = ctx.lock();
               auto row = ctx.db.prepare(std::string(kChannelColumns) + " WHERE ch.slug = ?");
               row.bind_all(req.matches[1].str());
               if (!row.step()) {
                 return send_error(res, 404, "شبکه‌ی درخواستی پیدا نشد.",
                                   "not_found");
               }
               send_ok(res, channel_json(ctx, origin, row));
             });

  server.Get(R"(/api/v1/live-streams/([A-Za-z0-9._~-]{1,120})/proxy)",
             [&ctx](const httplib::Request& req, httplib::Response& res) {
               // The lock covers only the database lookup. The playlist is built from the current
               // time after the lock is released.
               std::optional<std::pair<std::string, LiveLoop>> loop;
               {
                 auto lock = ctx.lock();
                 loop = stream_loop(ctx, req.matches[1].str());
               }
               if (!loop) {
                 return send_error(res, 404, "پخش درخواستی پیدا نشد.", "not_found");
               }
               add_cors_for_media(res);
               res.set_content(live_playlist(loop->second, unix_now_ms()),
                               "application/vnd.apple.mpegurl");
             });

  server.Get(
      R"(/api/v1/live-streams/([A-Za-z0-9._~-]{1,120})/segments/([0-9]{1,15})\.ts)",
      [&ctx](const httplib::Request& req, httplib::Response& res) {
        std::optional<std::pair<std::string, LiveLoop>> loop;
        {
          auto lock = ctx.lock();
          loop = stream_loop(ctx, req.matches[1].str());
        }
        // The path allows up to 15 digits. A sequence that fails to parse, or a stream with no
        // loop, ends in the same 404.
        const auto sequence = parse_integer(req.matches[2].str());
        const auto file = loop && sequence
                              ? live_segment_file(loop->second, *sequence, unix_now_ms())
                              : std::nullopt;
        if (!file) {
          return send_error(res, 404, "قطعه‌ی پخش زنده در دسترس نیست.",
                            "not_found");
        }
        std::ifstream in(live_segment_path(ctx.media_dir, loop->first, *file), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // Moving the string out of the stream avoids copying the segment bytes again.
        auto body = std::move(bytes).str();
        // Each pass of the loop continues the clock of the one before.
        shift_transport_timestamps(body, live_timestamp_shift(loop->second, *sequence));
        // A sequence number always yields the same shifted bytes, because the shift depends only
        // on the sequence and the loop, so caching for a minute is harmless.
        res.set_header("Cache-Control", "public, max-age=60");
        res.set_content(body, "video/mp2t");
      });
}

}  // namespace noralux::service
