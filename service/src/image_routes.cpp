// Generated artwork: posters, backdrops, banners, category cards, channel logos and
// portraits as SVG, distinct per key, with the name drawn on them.
#include <cstdint>

#include "context.hpp"
#include "text.hpp"

namespace noralux::service {

namespace {
// XORs each byte into the hash and then multiplies, wrapping at 2^32. The same text always gives
// the same hash, so every picture is stable per key.
std::uint32_t hash_of(const std::string& text) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : text) {
    hash = (hash ^ c) * 16777619u;
  }
  return hash;
}

struct Canvas {
  int width;
  int height;
};

std::string render(const std::string& kind, const std::string& key, const std::string& title,
                   const std::string& subtitle) {
  // Posters, backdrops and banners hash the key alone, so the three pictures of one title share
  // colours. The other kinds hash the kind together with the key.
  const auto hash =
      hash_of(kind == "poster" || kind == "backdrop" || kind == "banner" ? key : kind + key);
  const int hue = static_cast<int>(hash % 360);
  // The second hue lies 40 to 119 degrees past the first. Example: hue 350 and (hash >> 9) % 80 =
  // 10 gives (350 + 50) % 360 = 40.
  const int hue2 = (hue + 40 + static_cast<int>((hash >> 9) % 80)) % 360;
  // Picks one of the four gradient directions in `directions`.
  const int angle = static_cast<int>((hash >> 17) % 4);
  // This default size and font are the ones backdrops get, since no branch below changes them for
  // that kind.
  Canvas canvas{1280, 720};
  int font = 64;
  if (kind == "poster") {
    canvas = {400, 600};
    font = 40;
  } else if (kind == "banner") {
    canvas = {1920, 800};
    font = 84;
  } else if (kind == "category") {
    canvas = {640, 360};
    font = 44;
  } else if (kind == "logo" || kind == "person") {
    canvas = {256, 256};
    font = 30;
  }
  const auto w = std::to_string(canvas.width);
  const auto h = std::to_string(canvas.height);
  const char* directions[] = {
      "x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"", "x1=\"1\" y1=\"0\" x2=\"0\" y2=\"1\"",
      "x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"", "x1=\"0\" y1=\"1\" x2=\"1\" y2=\"0\""};
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
                    "\" viewBox=\"0 0 " + w + " " + h + "\"><defs><linearGradient id=\"g\" " +
                    directions[angle] + "><stop offset=\"0\" stop-color=\"hsl(" +
                    std::to_string(hue) + ",62%,38%)\"/><stop offset=\"1\" stop-color=\"hsl(" +
                    std::to_string(hue2) + ",58%,14%)\"/></linearGradient></defs>" +
                    "<rect width=\"100%\" height=\"100%\" fill=\"url(#g)\"/>";
  // A few soft circles make each picture a little different.
  for (int i = 0; i < 3; ++i) {
    const auto x = (hash >> (i * 5)) % canvas.width;
    const auto y = (hash >> (i * 7 + 3)) % canvas.height;
    // Example for a 400-wide poster: r runs from 66 to 66 + 99 = 165. The circle colour is the hue
    // opposite the base hue.
    const auto r = canvas.width / 6 + static_cast<int>((hash >> (i * 3)) % (canvas.width / 4));
    svg += "<circle cx=\"" + std::to_string(x) + "\" cy=\"" + std::to_string(y) + "\" r=\"" +
           std::to_string(r) + "\" fill=\"hsl(" + std::to_string((hue + 180) % 360) +
           ",70%,60%)\" fill-opacity=\"0.12\"/>";
  }
  if (kind == "person") {
    svg +=
        "<circle cx=\"128\" cy=\"100\" r=\"46\" fill=\"#fff\" fill-opacity=\"0.35\"/>"
        "<ellipse cx=\"128\" cy=\"220\" rx=\"80\" ry=\"60\" fill=\"#fff\" "
        "fill-opacity=\"0.35\"/>";
  }
  // Posters put the name near the bottom, 600 - 90 = 510. Every other kind centres it vertically.
  const auto text_y = kind == "poster" ? canvas.height - 90 : canvas.height / 2;
  if (!title.empty()) {
    svg += "<text x=\"50%\" y=\"" + std::to_string(text_y) +
           "\" text-anchor=\"middle\" direction=\"rtl\" font-family=\"Vazirmatn, DejaVu Sans, "
           "sans-serif\" font-weight=\"700\" font-size=\"" +
           std::to_string(font) + "\" fill=\"#fff\">" + escape_markup(title) + "</text>";
  }
  if (!subtitle.empty()) {
    // The subtitle sits one font height plus 8 below the title, at 3/5 of its size. For a poster
    // that is y 558 and size 24.
    svg += "<text x=\"50%\" y=\"" + std::to_string(text_y + font + 8) +
           "\" text-anchor=\"middle\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"" +
           std::to_string(font * 3 / 5) + "\" fill=\"#fff\" fill-opacity=\"0.75\">" +
           escape_markup(subtitle) + "</text>";
  }
  return svg + "</svg>";
}
}  // namespace

void add_image_routes(httplib::Server& server, Context& ctx) {
  server.Get(
      R"(/media/images/(poster|backdrop|banner|category|logo|person)/([A-Za-z0-9._~-]{1,120})\.svg)",
      [&ctx](const httplib::Request& req, httplib::Response& res) {
        const auto kind = req.matches[1].str();
        const auto key = req.matches[2].str();
        // Empty means nothing was found. An empty string means the record was found but there is
        // no name to draw.
        std::optional<std::string> title;
        std::string subtitle;
        {
          // The lock covers only the lookup. Rendering happens after it is released.
          auto lock = ctx.lock();
          if (kind == "poster" || kind == "backdrop" || kind == "banner") {
            auto row = ctx.db.prepare("SELECT title, original_title FROM titles WHERE slug = ?");
            row.bind_all(key);
            if (row.step()) {
              title = row.get_text(0);
              subtitle = row.get_text(1);
            }
          } else if (kind == "category") {
            title = ctx.db.scalar_text("SELECT title FROM categories WHERE key = ?", key);
          } else if (kind == "logo") {
            title = ctx.db.scalar_text("SELECT name FROM live_channels WHERE slug = ?", key);
          } else {
            // A person is only checked for existence. The empty title makes the route serve a
            // portrait with no name drawn on it.
            if (ctx.db.scalar_int("SELECT id FROM people WHERE slug = ?", key)) {
              title = "";
            }
          }
        }
        if (!title) {
          return send_error(res, 404, "تصویر درخواستی پیدا نشد.", "not_found");
        }
        // A key always renders the same picture, so caching for a day is allowed.
        res.set_header("Cache-Control", "public, max-age=86400");
        res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
        res.set_content(render(kind, key, *title, kind == "logo" ? "" : subtitle), "image/svg+xml");
      });
}

}  // namespace noralux::service
