// The release listing of the desktop program in the shape of the code host's REST
// API, with ETag and 304, and the installer download path.
#include "context.hpp"
#include "crypto.hpp"
#include "text.hpp"

namespace noralux::service {

namespace {
// The fixed repository name used in listing and download addresses; the two route patterns repeat
// it literally.
constexpr const char* kRepository = "noralux-releases";

struct Platform {
  const char* suffix;
  const char* content_type;
};
// The assets that every release lists, in this order; each entry's index becomes part of the asset
// id.
constexpr Platform kPlatforms[] = {
    {"x64.exe", "application/vnd.microsoft.portable-executable"},
    {"universal.dmg", "application/x-apple-diskimage"},
    {"android.apk", "application/vnd.android.package-archive"},
};

// A stand-in installer: deterministic bytes of a fixed size per version and platform.
std::string installer_bytes(const std::string& version, const std::string& suffix) {
  // Returns exactly 262144 bytes (256 KiB): "MZ", then a line naming the version and suffix,
  // repeated and cut at that size. The same version and suffix always give the same bytes, so the
  // listed size matches the download.
  std::string text =
      "Noralux " + version + " " + suffix + " - installer placeholder made by the local service.\n";
  std::string bytes = "MZ";
  while (bytes.size() < 256 * 1024) {
    bytes += text;
  }
  bytes.resize(256 * 1024);
  return bytes;
}

// For example, version 1.2.3 with suffix x64.exe gives a name ending in _1.2.3_x64.exe; the
// download route rebuilds names this way to match requests.
std::string asset_name(const std::string& version, const char* suffix) {
  return "Noralux_" + version + "_" + suffix;
}

// Lists up to `limit` releases, newest published first, with ties broken by the higher id, each
// with one asset per platform. API links use the request's origin, while browser links use the
// configured web origin.
json releases_json(Context& ctx, const std::string& origin, std::int64_t limit) {
  const std::string owner = NORALUX_RELEASE_OWNER;
  const std::string web = NORALUX_GITHUB_WEB_ORIGIN;
  const std::string repo = owner + "/" + kRepository;
  json list = json::array();
  auto rows = ctx.db.prepare(
      "SELECT id, version, name, notes, draft, prerelease, published_at FROM releases "
      "ORDER BY published_at DESC, id DESC LIMIT ?");
  rows.bind_all(limit);
  while (rows.step()) {
    const auto id = rows.get_int(0);
    const auto version = rows.get_text(1);
    const auto tag = "v" + version;
    const auto published = iso_time(rows.get_int(6));
    json assets = json::array();
    int asset_index = 0;
    for (const auto& platform : kPlatforms) {
      const auto name = asset_name(version, platform.suffix);
      // An asset id is the release id × 10 plus the platform index, so release 7 has assets 70, 71
      // and 72.
      assets.push_back(
          {{"url", origin + "/repos/" + repo + "/releases/assets/" +
                       std::to_string(id * 10 + asset_index)},
           {"id", id * 10 + asset_index},
           {"name", name},
           {"label", nullptr},
           {"content_type", platform.content_type},
           {"state", "uploaded"},
           {"size", installer_bytes(version, platform.suffix).size()},
           {"download_count", 0},
           {"created_at", published},
           {"updated_at", published},
           {"browser_download_url", web + "/" + repo + "/releases/download/" + tag + "/" + name}});
      ++asset_index;
    }
    // A draft gets a null published_at while created_at still carries the stored time. Drafts
    // appear in this listing, but the download route serves only non-drafts.
    list.push_back({{"url", origin + "/repos/" + repo + "/releases/" + std::to_string(id)},
                    {"html_url", web + "/" + repo + "/releases/tag/" + tag},
                    {"id", id},
                    {"tag_name", tag},
                    {"target_commitish", "main"},
                    {"name", rows.get_text(2)},
                    {"draft", rows.get_int(4) != 0},
                    {"prerelease", rows.get_int(5) != 0},
                    {"created_at", published},
                    {"published_at", rows.get_int(4) ? json(nullptr) : json(published)},
                    {"body", rows.get_text(3)},
                    {"assets", assets}});
  }
  return list;
}
}  // namespace

void add_release_routes(httplib::Server& server, Context& ctx) {
  server.Get(R"(/repos/([A-Za-z0-9._-]{1,100})/noralux-releases/releases)",
             [&ctx](const httplib::Request& req, httplib::Response& res) {
               // A path naming another owner gets a 404, as for an unknown repository.
               if (req.matches[1].str() != NORALUX_RELEASE_OWNER) {
                 return send_error(res, 404, kMsgNotFound, "not_found");
               }
               // per_page defaults to 30 and must be 1 to 100. No other paging parameter is read.
               std::int64_t per_page = 30;
               if (req.has_param("per_page")) {
                 const auto value = parse_integer(req.get_param_value("per_page"));
                 if (!value || *value < 1 || *value > 100) {
                   return send_invalid(res, "per_page", "تعداد موارد هر صفحه معتبر نیست.");
                 }
                 per_page = *value;
               }
               const auto origin = request_origin(ctx, req);
               std::string body;
               {
                 auto lock = ctx.lock();
                 // The body is built under the lock and serialized once, so the ETag below hashes
                 // exactly the bytes that are sent.
                 body = releases_json(ctx, origin, per_page).dump();
               }
               // The tag is the first 32 characters of token_digest over the body, quoted. It
               // changes whenever the body does, including a change of request origin.
               const auto etag = "\"" + crypto::token_digest(body).substr(0, 32) + "\"";
               res.set_header("ETag", etag);
               res.set_header("Cache-Control", "public, max-age=60");
               const auto match = req.get_header_value("If-None-Match");
               // Matches the exact tag, its weak W/ form, or any header that contains the tag,
               // such as a comma-separated list.
               if (!match.empty() && (match == etag || match == "W/" + etag ||
                                      match.find(etag) != std::string::npos)) {
                 // The 304 goes out with the ETag and Cache-Control headers set above but no body.
                 res.status = 304;
                 return;
               }
               res.set_content(body, "application/json; charset=utf-8");
             });

  // The download path: the owner, a version after a literal v (digits and dots, 5 to 20
  // characters) and the asset name.
  server.Get(
      R"(/([A-Za-z0-9._-]{1,100})/noralux-releases/releases/download/v([0-9.]{5,20})/([A-Za-z0-9._-]{1,80}))",
      [&ctx](const httplib::Request& req, httplib::Response& res) {
        const auto version = req.matches[2].str();
        const auto name = req.matches[3].str();
        bool published = false;
        // The database is consulted only for the configured owner; any other owner leaves
        // published false and falls through to the 404.
        if (req.matches[1].str() == NORALUX_RELEASE_OWNER) {
          auto lock = ctx.lock();
          published =
              ctx.db.scalar_int("SELECT id FROM releases WHERE version = ? AND draft = 0", version)
                  .has_value();
        }
        // The name must equal one platform's asset name for that version. An unknown or draft
        // version, or a name built for another version, ends in the same 404; prereleases are
        // served.
        for (const auto& platform : kPlatforms) {
          if (published && name == asset_name(version, platform.suffix)) {
            res.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
            res.set_content(installer_bytes(version, platform.suffix), "application/octet-stream");
            return;
          }
        }
        send_error(res, 404, "فایل نصب درخواستی پیدا نشد.", "not_found");
      });
}

}  // namespace noralux::service
