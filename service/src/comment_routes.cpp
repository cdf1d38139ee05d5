// Comments of a title: approved pages, reply threads and posting for moderation.
#include "catalog.hpp"
#include "text.hpp"

namespace noralux::service {

namespace {
// Group 1 captures the title slug: 1 to 120 letters, digits or "._~-". Both GET and POST use this
// pattern.
constexpr const char* kCommentsPath = R"(/api/v1/movies/([A-Za-z0-9._~-]{1,120})/comments)";
// The limit counts UTF-8 characters as utf8_length measures them, not bytes.
constexpr std::size_t kMaxBody = 2000;

// The column order must match the indexes comment_json reads. Column 8 counts only approved direct
// replies, so pending replies do not raise replies_count. Callers append their own WHERE, ORDER BY
// and LIMIT.
constexpr const char* kCommentColumns =
    "SELECT c.id, c.body, c.is_spoiler, c.is_anonymous, c.status, c.user_id, u.name, "
    "c.parent_id, (SELECT COUNT(*) FROM comments r WHERE r.parent_id = c.id AND "
    "r.status = 'approved'), c.created_at, c.moderated_at FROM comments c "
    "JOIN users u ON u.id = c.user_id";

// Ids become strings. For an anonymous comment the author id is null and the name is a fixed
// label, so the stored user_id is never sent.
json comment_json(Statement& row) {
  const bool anonymous = row.get_int(3) != 0;
  return {{"id", std::to_string(row.get_int(0))},
          {"body", row.get_text(1)},
          {"is_spoiler", row.get_int(2) != 0},
          {"is_anonymous", anonymous},
          {"status", row.get_text(4)},
          {"author",
           {{"id", anonymous ? json(nullptr) : json(std::to_string(row.get_int(5)))},
            {"name", anonymous ? std::string("کاربر ناشناس") : row.get_text(6)}}},
          {"parent_id", row.is_null(7) ? json(nullptr) : json(std::to_string(row.get_int(7)))},
          {"replies_count", row.get_int(8)},
          {"created_at", iso_time(row.get_int(9))},
          {"moderated_at", row.is_null(10) ? json(nullptr) : json(iso_time(row.get_int(10)))}};
}

// A boolean member: absent or null is false; any other non-boolean is an error.
std::optional<bool> bool_member(const json& body, const char* name) {
  if (!body.contains(name) || body[name].is_null()) {
    return false;
  }
  if (!body[name].is_boolean()) {
    return std::nullopt;
  }
  return body[name].get<bool>();
}
}  // namespace

void add_comment_routes(httplib::Server& server, Context& ctx) {
  server.Get(kCommentsPath, [&ctx](const httplib::Request& req, httplib::Response& res) {
    // These defaults apply when the query names no paging; read_paging may replace them or report
    // a field error.
    std::int64_t page = 1;
    std::int64_t per_page = 20;
    if (auto error = read_paging(req, page, per_page)) {
      return send_invalid(res, error->field, error->message);
    }
    std::optional<std::int64_t> parent;
    // An empty parent_id means none and lists top-level comments. Values such as "0", "-3" or "x"
    // answer 422.
    if (req.has_param("parent_id") && !req.get_param_value("parent_id").empty()) {
      parent = parse_integer(req.get_param_value("parent_id"));
      if (!parent || *parent < 1) {
        return send_invalid(res, "parent_id", "شناسه‌ی نظر معتبر نیست.");
      }
    }
    // The lock is held across the title lookup, the count and the page query, so the total and the
    // page see the same rows.
    auto lock = ctx.lock();
    const auto title =
        ctx.db.scalar_int("SELECT id FROM titles WHERE slug = ?", req.matches[1].str());
    if (!title) {
      return send_error(res, 404, "فیلم یا سریال درخواستی پیدا نشد.", "not_found");
    }
    // With a parent, the filter has two placeholders; without one it has a single placeholder. The
    // count statement therefore binds the parent only when it is set.
    const std::string where = " WHERE c.title_id = ? AND c.status = 'approved' AND " +
                              std::string(parent ? "c.parent_id = ?" : "c.parent_id IS NULL");
    auto count = ctx.db.prepare("SELECT COUNT(*) FROM comments c" + where);
    count.bind(1, *title);
    if (parent) {
      count.bind(2, *parent);
    }
    count.step();
    const auto total = count.get_int(0);
    // Top-level comments newest first; replies in the order they were written.
    auto rows = ctx.db.prepare(std::string(kCommentColumns) + where + " ORDER BY c.created_at " +
                               (parent ? "ASC" : "DESC") + ", c.id LIMIT ? OFFSET ?");
    // Placeholders are numbered in order: title, optional parent, limit, then offset. For example,
    // page 3 at 20 per page binds offset 40.
    int index = 1;
    rows.bind(index++, *title);
    if (parent) {
      rows.bind(index++, *parent);
    }
    rows.bind(index++, per_page);
    rows.bind(index, (page - 1) * per_page);
    json comments = json::array();
    while (rows.step()) {
      comments.push_back(comment_json(rows));
    }
    send_ok(res, comments, {{"pagination", pagination_json(page, per_page, total)}});
  });

  server.Post(kCommentsPath, [&ctx](const httplib::Request& req, httplib::Response& res) {
    // The body is parsed before the lock is taken, so malformed JSON is answered without touching
    // the database or checking the token.
    auto body = read_json_object(req, res);
    if (!body) {
      return;
    }
    auto lock = ctx.lock();
    auto user = require_user(ctx, req, res);
    if (!user) {
      return;
    }
    const auto title =
        ctx.db.scalar_int("SELECT id FROM titles WHERE slug = ?", req.matches[1].str());
    if (!title) {
      return send_error(res, 404, "فیلم یا سریال درخواستی پیدا نشد.", "not_found");
    }
    if (!body->contains("body") || !(*body)["body"].is_string()) {
      return send_invalid(res, "body", "متن نظر را بنویسید.");
    }
    // Trimming happens before the empty check, so a body made only of blanks counts as missing.
    const auto text = trim_blanks((*body)["body"].get<std::string>());
    if (text.empty()) {
      return send_invalid(res, "body", "متن نظر را بنویسید.");
    }
    if (!is_clean_utf8(text) || utf8_length(text) > kMaxBody) {
      return send_invalid(res, "body", "متن نظر حداکثر ۲۰۰۰ نویسه است.");
    }
    const auto spoiler = bool_member(*body, "is_spoiler");
    const auto anonymous = bool_member(*body, "is_anonymous");
    if (!spoiler) {
      return send_invalid(res, "is_spoiler", "مقدار is_spoiler باید true یا false باشد.");
    }
    if (!anonymous) {
      return send_invalid(res, "is_anonymous", "مقدار is_anonymous باید true یا false باشد.");
    }
    std::optional<std::int64_t> parent;
    // parent_id may be a numeric string or a JSON integer. Any other type, such as a float or a
    // boolean, leaves parent empty and gets the 422 below.
    if (body->contains("parent_id") && !(*body)["parent_id"].is_null()) {
      const auto& value = (*body)["parent_id"];
      if (value.is_string()) {
        parent = parse_integer(value.get<std::string>());
      } else if (value.is_number_integer()) {
        parent = value.get<std::int64_t>();
      }
      // Replies go to an approved top-level comment of the same title.
      if (!parent || !ctx.db.scalar_int("SELECT id FROM comments WHERE id = ? AND title_id = ? "
                                        "AND status = 'approved' AND parent_id IS NULL",
                                        *parent, *title)) {
        return send_invalid(res, "parent_id",
                            "نظری که به آن پاسخ می‌دهید پیدا نشد.");
      }
    }
    // New comments are stored as pending with no moderated_at, so the GET listing shows them only
    // after their status becomes approved.
    ctx.db.run(
        "INSERT INTO comments (title_id, user_id, parent_id, body, is_spoiler, "
        "is_anonymous, status, created_at) VALUES (?, ?, ?, ?, ?, ?, 'pending', ?)",
        *title, user->id, parent, text, *spoiler, *anonymous, unix_now());
    // The new row is read back through the same column list, still under the lock, so
    // last_insert_id is this insert and the 201 answer has the listing's shape.
    auto row = ctx.db.prepare(std::string(kCommentColumns) + " WHERE c.id = ?");
    row.bind_all(ctx.db.last_insert_id());
    row.step();
    send_ok(res, comment_json(row), json::object(),
            "نظر شما ثبت شد و پس از تأیید نمایش داده میشود.", 201);
  });
}

}  // namespace noralux::service
