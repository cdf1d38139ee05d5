// Access policy, plans and gateways, payments, the current subscription and purchases.
#include <cstring>

#include "catalog.hpp"
#include "crypto.hpp"
#include "schema.hpp"
#include "text.hpp"

namespace noralux::service {

namespace {
// Stored as the payment's return address when the body has no return_url or has it as null.
constexpr const char* kReturnUrl = "noralux://subscription/result";

// Builds the payment object from a row selected with kPaymentColumns, so the column order here
// must match that SELECT. NULL in amount_usd_cents, reference_id or paid_at becomes JSON null.
json payment_json(Statement& row) {
  // Columns: id, plan_name, duration_months, amount_irr, amount_usd_cents, currency,
  // status, reference_id, paid_at, gateway, created_at.
  return {{"id", row.get_text(0)},
          {"plan_name", row.get_text(1)},
          {"duration_months", row.get_int(2)},
          {"amount_irr", row.get_int(3)},
          {"amount_usd_cents", nullable(row.get_optional_int(4))},
          {"currency", row.get_text(5)},
          {"status", row.get_text(6)},
          {"reference_id", nullable(row.get_optional_text(7))},
          {"paid_at", row.is_null(8) ? json(nullptr) : json(iso_time(row.get_int(8)))},
          {"gateway", row.get_text(9)},
          {"created_at", iso_time(row.get_int(10))}};
}

// Used by both the create and the lookup route, so both hand payment_json the same columns in the
// same order.
constexpr const char* kPaymentColumns =
    "SELECT id, plan_name, duration_months, amount_irr, amount_usd_cents, currency, status, "
    "reference_id, paid_at, gateway, created_at FROM payments";

// Only addresses a person's browser may be sent back to: the app's own scheme or the web.
bool acceptable_return_url(const std::string& url) {
  // Refuses anything over 500 bytes, malformed UTF-8, and any URL holding a space, either quote,
  // an angle bracket or a backslash, all before any scheme is tried.
  if (url.size() > 500 || !is_clean_utf8(url) ||
      url.find_first_of(" \"'<>\\") != std::string::npos) {
    return false;
  }
  for (const char* scheme : {"noralux://", "https://", "http://"}) {
    if (url.rfind(scheme, 0) == 0 && url.size() > std::strlen(scheme)) {
      return true;
    }
  }
  return false;
}
}  // namespace

// Settles a pending payment as paid or failed. It returns false when the id is unknown, the
// payment is no longer pending, or its gateway driver has no gateways row, since the JOIN then
// yields nothing. All writes are grouped in one Transaction and committed at the end.
bool settle_payment(Context& ctx, const std::string& payment_id, bool paid) {
  auto row = ctx.db.prepare(
      "SELECT p.user_id, p.plan_name, p.duration_months, p.amount_irr, p.amount_usd_cents, "
      "p.currency, g.name FROM payments p JOIN gateways g ON g.driver = p.gateway "
      "WHERE p.id = ? AND p.status = 'pending'");
  row.bind_all(payment_id);
  if (!row.step()) {
    return false;
  }
  const auto now = unix_now();
  Transaction transaction(ctx.db);
  if (!paid) {
    ctx.db.run("UPDATE payments SET status = 'failed' WHERE id = ?", payment_id);
    transaction.commit();
    return true;
  }
  const auto user = row.get_int(0);
  const auto months = row.get_int(2);
  // A reference is drawn only for a paid settlement; a failed one keeps reference_id unset.
  const auto reference = "NX-" + crypto::random_hex(5);
  // A paid month extends an active subscription, or starts a new one now.
  const auto current_end = ctx.db.scalar_int(
      "SELECT ends_at FROM subscriptions WHERE user_id = ? AND ends_at > ?", user, now);
  // Example: a subscription ending ten days from now plus a 3-month plan starts at that end and
  // runs 90 more days. With nothing active, current_end is empty and the period starts now.
  const auto starts = current_end.value_or(now);
  // Each month counts as 30 days: 3 months is 3 * 30 * 86400 = 7776000 seconds.
  const auto ends = starts + months * 30 * 86400LL;
  ctx.db.run("UPDATE payments SET status = 'paid', reference_id = ?, paid_at = ? WHERE id = ?",
             reference, now, payment_id);
  ctx.db.run(
      "INSERT INTO purchases (user_id, payment_id, plan_name, duration_months, "
      "gateway_name, amount_irr, amount_usd_cents, currency, reference_id, purchased_at, "
      "starts_at, ends_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      user, payment_id, row.get_text(1), months, row.get_text(6), row.get_int(3),
      row.get_optional_int(4), row.get_text(5), reference, now, starts, ends);
  // The upsert keeps one subscriptions row per user. An active row keeps its start and takes the
  // new end. An expired row is restarted at starts, which is now in that case.
  ctx.db.run(
      "INSERT INTO subscriptions (user_id, starts_at, ends_at) VALUES (?, ?, ?) "
      "ON CONFLICT(user_id) DO UPDATE SET starts_at = CASE WHEN subscriptions.ends_at > ? "
      "THEN subscriptions.starts_at ELSE excluded.starts_at END, ends_at = excluded.ends_at",
      user, starts, ends, now);
  transaction.commit();
  return true;
}

// Registers the access and payment routes. Each handler takes ctx.lock() before it touches ctx.db.
void add_access_routes(httplib::Server& server, Context& ctx) {
  server.Get("/api/v1/access-policy", [&ctx](const httplib::Request&, httplib::Response& res) {
    auto lock = ctx.lock();
    // A missing setting reads as "0", so free access is off unless the setting is exactly "1".
    const bool free_access = read_setting(ctx.db, "free_access", "0") == "1";
    send_ok(res, {{"is_free_access_enabled", free_access}});
  });

  // Lists every plan, inactive ones included with is_active false, and every gateway, each ordered
  // by position.
  server.Get("/api/v1/subscription-plans", [&ctx](const httplib::Request&, httplib::Response& res) {
    auto lock = ctx.lock();
    json plans = json::array();
    auto rows = ctx.db.prepare(
        "SELECT id, name, duration_months, price_irr, price_usd_cents, is_active FROM plans "
        "ORDER BY position");
    while (rows.step()) {
      plans.push_back({{"id", rows.get_text(0)},
                       {"name", rows.get_text(1)},
                       {"duration_months", rows.get_int(2)},
                       {"price_irr", rows.get_int(3)},
                       {"price_usd_cents", rows.get_int(4)},
                       {"is_active", rows.get_int(5) != 0}});
    }
    json gateways = json::array();
    auto gateway_rows =
        ctx.db.prepare("SELECT driver, name, currency FROM gateways ORDER BY position");
    while (gateway_rows.step()) {
      gateways.push_back({{"driver", gateway_rows.get_text(0)},
                          {"name", gateway_rows.get_text(1)},
                          {"currency", gateway_rows.get_text(2)}});
    }
    send_ok(res, {{"plans", plans}, {"gateways", gateways}});
  });

  server.Post("/api/v1/subscription-payments", [&ctx](const httplib::Request& req,
                                                      httplib::Response& res) {
    // The body is parsed before the lock is taken, so an unreadable body returns without touching
    // the database.
    auto body = read_json_object(req, res);
    if (!body) {
      return;
    }
    auto lock = ctx.lock();
    auto user = require_user(ctx, req, res);
    if (!user) {
      return;
    }
    std::string plan_id;
    // plan_id is accepted as a string or an integer; an integer 5 is bound as "5". Absence or any
    // other type gives a validation error.
    if (body->contains("plan_id") && (*body)["plan_id"].is_string()) {
      plan_id = (*body)["plan_id"].get<std::string>();
    } else if (body->contains("plan_id") && (*body)["plan_id"].is_number_integer()) {
      plan_id = std::to_string((*body)["plan_id"].get<std::int64_t>());
    } else {
      return send_invalid(res, "plan_id", "پلن اشتراک را انتخاب کنید.");
    }
    if (!body->contains("gateway") || !(*body)["gateway"].is_string()) {
      return send_invalid(res, "gateway", "درگاه پرداخت را انتخاب کنید.");
    }
    const auto driver = (*body)["gateway"].get<std::string>();
    std::string return_url = kReturnUrl;
    // A null return_url means the default. A non-string or unacceptable value is refused instead
    // of falling back to the default.
    if (body->contains("return_url") && !(*body)["return_url"].is_null()) {
      if (!(*body)["return_url"].is_string() ||
          !acceptable_return_url((*body)["return_url"].get<std::string>())) {
        return send_invalid(res, "return_url", "آدرس بازگشت معتبر نیست.");
      }
      return_url = (*body)["return_url"].get<std::string>();
    }
    // Only active plans can be bought; an inactive or unknown id gets the same plan_id error.
    auto plan = ctx.db.prepare(
        "SELECT name, duration_months, price_irr, price_usd_cents FROM plans "
        "WHERE id = ? AND is_active = 1");
    plan.bind_all(plan_id);
    if (!plan.step()) {
      return send_invalid(res, "plan_id",
                          "پلن اشتراک انتخاب‌شده معتبر نیست.");
    }
    const auto currency =
        ctx.db.scalar_text("SELECT currency FROM gateways WHERE driver = ?", driver);
    // The driver must both have a gateways row and be one of the three names listed. Failing
    // either check gives the same gateway error.
    if (!currency || (driver != "payping" && driver != "heleket" && driver != "nowpayments")) {
      return send_invalid(
          res, "gateway",
          "این درگاه پرداخت در حال حاضر پشتیبانی نمی‌شود.");
    }
    // The payment id and the page key are random. Only the key's digest is stored, and the plain
    // key leaves once, inside redirect_url.
    const auto id = crypto::random_hex(12);
    const auto page_key = crypto::random_hex(24);
    // The USD amount is recorded only for a USD gateway. For any other currency amount_usd_cents
    // is NULL, which payment_json shows as null.
    const bool usd = *currency == "USD";
    ctx.db.run(
        "INSERT INTO payments (id, user_id, plan_id, plan_name, duration_months, "
        "amount_irr, amount_usd_cents, currency, gateway, status, created_at, return_url, "
        "page_key_digest) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'pending', ?, ?, ?)",
        id, user->id, plan_id, plan.get_text(0), plan.get_int(1), plan.get_int(2),
        usd ? std::optional<std::int64_t>(plan.get_int(3)) : std::nullopt, *currency, driver,
        unix_now(), return_url, crypto::token_digest(page_key));
    // Reads the inserted row back, so the answer shows exactly what was stored, created_at
    // included.
    auto row = ctx.db.prepare(std::string(kPaymentColumns) + " WHERE id = ?");
    row.bind_all(id);
    row.step();
    // The redirect targets the local payment page on the port currently held in the atomic
    // ctx.gateway_port.
    const auto redirect = "https://127.0.0.1:" + std::to_string(ctx.gateway_port.load()) + "/pay/" +
                          id + "?key=" + page_key;
    send_ok(res, {{"payment", payment_json(row)}, {"redirect_url", redirect}}, json::object(),
            std::nullopt, 201);
  });

  // The id segment allows 1 to 64 URL-safe characters. A payment belonging to another user answers
  // 404, the same as an unknown id.
  server.Get(R"(/api/v1/subscription-payments/([A-Za-z0-9._~-]{1,64}))",
             [&ctx](const httplib::Request& req, httplib::Response& res) {
               auto lock = ctx.lock();
               auto user = require_user(ctx, req, res);
               if (!user) {
                 return;
               }
               auto row =
                   ctx.db.prepare(std::string(kPaymentColumns) + " WHERE id = ? AND user_id = ?");
               row.bind_all(req.matches[1].str(), user->id);
               if (!row.step()) {
                 return send_error(res, 404, "پرداخت درخواستی پیدا نشد.", "not_found");
               }
               send_ok(res, payment_json(row));
             });

  server.Get("/api/v1/subscription", [&ctx](const httplib::Request& req, httplib::Response& res) {
    auto lock = ctx.lock();
    auto user = require_user(ctx, req, res);
    if (!user) {
      return;
    }
    const auto now = unix_now();
    auto row = ctx.db.prepare("SELECT starts_at, ends_at FROM subscriptions WHERE user_id = ?");
    row.bind_all(user->id);
    // The subscription is inactive when there is no row or when ends_at is not after now.
    if (!row.step() || row.get_int(1) <= now) {
      return send_ok(res, {{"is_active", false},
                           {"remaining_days", 0},
                           {"starts_at", row.is_null(0) ? json() : json(iso_time(row.get_int(0)))},
                           {"ends_at", row.is_null(1) ? json() : json(iso_time(row.get_int(1)))}});
    }
    // Remaining days round up. With 1 second left, (1 + 86399) / 86400 = 1; with 86401 seconds
    // left, the answer is 2.
    const auto remaining = (row.get_int(1) - now + 86399) / 86400;
    send_ok(res, {{"is_active", true},
                  {"remaining_days", remaining},
                  {"starts_at", iso_time(row.get_int(0))},
                  {"ends_at", iso_time(row.get_int(1))}});
  });

  server.Get("/api/v1/subscription-purchases", [&ctx](const httplib::Request& req,
                                                      httplib::Response& res) {
    // page 1 and 20 per page are the defaults when read_paging leaves them unchanged. Paging
    // errors are answered before the lock is taken.
    std::int64_t page = 1;
    std::int64_t per_page = 20;
    if (auto error = read_paging(req, page, per_page)) {
      return send_invalid(res, error->field, error->message);
    }
    auto lock = ctx.lock();
    auto user = require_user(ctx, req, res);
    if (!user) {
      return;
    }
    const auto total =
        *ctx.db.scalar_int("SELECT COUNT(*) FROM purchases WHERE user_id = ?", user->id);
    auto rows = ctx.db.prepare(
        "SELECT id, plan_name, duration_months, gateway_name, amount_irr, amount_usd_cents, "
        "currency, reference_id, purchased_at, starts_at, ends_at FROM purchases "
        "WHERE user_id = ? ORDER BY purchased_at DESC, id DESC LIMIT ? OFFSET ?");
    // Example offset: page 3 with 20 per page skips (3 - 1) * 20 = 40 rows.
    rows.bind_all(user->id, per_page, (page - 1) * per_page);
    json purchases = json::array();
    while (rows.step()) {
      // The integer purchase id is sent as a string.
      purchases.push_back({{"id", std::to_string(rows.get_int(0))},
                           {"plan_name", rows.get_text(1)},
                           {"duration_months", rows.get_int(2)},
                           {"gateway", {{"name", rows.get_text(3)}}},
                           {"amount_irr", rows.get_int(4)},
                           {"amount_usd_cents", nullable(rows.get_optional_int(5))},
                           {"currency", rows.get_text(6)},
                           {"reference_id", nullable(rows.get_optional_text(7))},
                           {"purchased_at", iso_time(rows.get_int(8))},
                           {"starts_at", iso_time(rows.get_int(9))},
                           {"ends_at", iso_time(rows.get_int(10))}});
    }
    send_ok(res, purchases, {{"pagination", pagination_json(page, per_page, total)}});
  });
}

}  // namespace noralux::service
