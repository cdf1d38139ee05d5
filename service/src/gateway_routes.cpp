// The payment gateway's page, served over HTTPS on its own loopback port. A
// person presses pay or cancel, which settles the payment. Each payment's page
// carries a random key (only its digest is stored) so nobody else can settle it.
#include "context.hpp"
#include "crypto.hpp"
#include "text.hpp"

namespace noralux::service {

namespace {
// The id is exactly 24 lowercase hex characters, so both routes can put it into markup and URLs
// without escaping.
constexpr const char* kPagePath = R"(/pay/([0-9a-f]{24}))";

// The Content-Security-Policy allows only inline style and script, posting forms back to this
// origin, and no framing. no-store and no-referrer keep the page, and the key in its URL, out of
// caches and Referer headers.
void send_page(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_header("Content-Security-Policy",
                 "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; "
                 "form-action 'self'; frame-ancestors 'none'");
  res.set_header("Cache-Control", "no-store");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_content(
      "<!doctype html><html lang=\"fa\" dir=\"rtl\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>درگاه پرداخت نورالوکس</title><style>"
      "body{font-family:Vazirmatn,Tahoma,sans-serif;background:#0b0e17;color:#f3f4f6;margin:0;"
      "display:flex;min-height:100vh;align-items:center;justify-content:center}"
      "main{background:#151a28;border:1px solid #273049;border-radius:16px;padding:28px;"
      "width:min(420px,90vw)}h1{font-size:20px;margin:0 0 16px}dl{margin:0 0 20px}"
      "dt{color:#9ca3af;font-size:13px}dd{margin:0 0 12px;font-size:16px}"
      ".row{display:flex;gap:12px}button{flex:1;min-height:48px;border-radius:10px;border:0;"
      "font:inherit;font-size:16px;cursor:pointer}.pay{background:#7c3aed;color:#fff}"
      ".cancel{background:#273049;color:#f3f4f6}</style></head><body><main>" +
          body + "</main></body></html>",
      "text/html; charset=utf-8");
}

// The payment fields shown on the page, read by find_payment in this order. When usd_cents holds a
// value, the amount is shown in dollars instead of rials.
struct PaymentPage {
  std::string plan_name;
  std::int64_t months = 0;
  std::int64_t amount_irr = 0;
  std::optional<std::int64_t> usd_cents;
  std::string status;
  std::string return_url;
};

// The payment when `key` is its page key.
std::optional<PaymentPage> find_payment(Context& ctx, const std::string& id,
                                        const std::string& key) {
  auto row = ctx.db.prepare(
      "SELECT plan_name, duration_months, amount_irr, amount_usd_cents, status, return_url, "
      "page_key_digest FROM payments WHERE id = ?");
  row.bind_all(id);
  // An unknown id, a key over 128 bytes and a wrong key all give the same empty result. The stored
  // digest is compared with the digest of the given key in constant time.
  if (!row.step() || key.size() > 128 ||
      !crypto::constant_time_equal(row.get_text(6), crypto::token_digest(key))) {
    return std::nullopt;
  }
  return PaymentPage{row.get_text(0),         row.get_int(1),  row.get_int(2),
                     row.get_optional_int(3), row.get_text(4), row.get_text(5)};
}

std::string amount_text(const PaymentPage& page) {
  if (page.usd_cents) {
    char text[32];
    // Example: 1999 cents gives "19.99".
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(*page.usd_cents) / 100.0);
    return std::string(text) + " دلار";
  }
  return std::to_string(page.amount_irr) + " ریال";
}

std::string result_body(const PaymentPage& page, const std::string& id) {
  // Any status other than "paid" gets the cancelled wording.
  const bool paid = page.status == "paid";
  const auto back = page.return_url + (page.return_url.find('?') == std::string::npos ? "?" : "&") +
                    "payment=" + id;
  return std::string("<h1>") + (paid ? "پرداخت با موفقیت انجام شد" : "پرداخت لغو شد") + "</h1><p>" +
         (paid ? "اشتراک شما فعال شد. این پنجره را ببندید و به برنامه برگردید."
               : "مبلغی از حساب شما کسر نشد. این پنجره را ببندید و به برنامه برگردید.") +
         "</p><div class=\"row\"><button class=\"pay\" type=\"button\" "
         "onclick=\"window.close()\">بستن پنجره</button></div>"
         "<p><a style=\"color:#a78bfa\" href=\"" +
         escape_markup(back) + "\">بازگشت به نورالوکس</a></p>";
}
}  // namespace

void add_gateway_routes(httplib::Server& gateway, Context& ctx) {
  gateway.Get(kPagePath, [&ctx](const httplib::Request& req, httplib::Response& res) {
    const auto id = req.matches[1].str();
    // The lock is held while the payment is read and the page is built.
    auto lock = ctx.lock();
    const auto page = find_payment(ctx, id, req.get_param_value("key"));
    if (!page) {
      return send_page(res, 404, "<h1>پرداخت پیدا نشد</h1><p>این نشانی معتبر نیست.</p>");
    }
    // A payment that is no longer pending shows its outcome, so reopening the link after settling
    // shows the result and not the form again.
    if (page->status != "pending") {
      return send_page(res, 200, result_body(*page, id));
    }
    send_page(res, 200,
              "<h1>درگاه پرداخت نورالوکس</h1><dl><dt>پلن</dt><dd>" +
                  escape_markup(page->plan_name) + "</dd><dt>مدت</dt><dd>" +
                  std::to_string(page->months) + " ماه</dd><dt>مبلغ</dt><dd>" + amount_text(*page) +
                  "</dd></dl><form method=\"post\" action=\"/pay/" + id +
                  "\"><input type=\"hidden\" name=\"key\" value=\"" +
                  escape_markup(req.get_param_value("key")) +
                  "\"><div class=\"row\"><button class=\"pay\" name=\"action\" "
                  "value=\"pay\">پرداخت</button><button class=\"cancel\" name=\"action\" "
                  "value=\"cancel\">انصراف</button></div></form>");
  });

  gateway.Post(kPagePath, [&ctx](const httplib::Request& req, httplib::Response& res) {
    const auto id = req.matches[1].str();
    const auto action = req.get_param_value("action");
    auto lock = ctx.lock();
    auto page = find_payment(ctx, id, req.get_param_value("key"));
    if (!page) {
      return send_page(res, 404, "<h1>پرداخت پیدا نشد</h1><p>این نشانی معتبر نیست.</p>");
    }
    // The action is checked only after the key, so an unknown id or a wrong key gets a 404
    // whatever the action is.
    if (action != "pay" && action != "cancel") {
      return send_page(res, 400, "<h1>درخواست نامعتبر</h1>");
    }
    settle_payment(ctx, id, action == "pay");
    // The payment is read again under the same lock, so the result page shows the status that
    // settle_payment left and no other request can change it in between.
    page = find_payment(ctx, id, req.get_param_value("key"));
    send_page(res, 200, result_body(*page, id));
  });
}

}  // namespace noralux::service
