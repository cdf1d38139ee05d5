// The built client at "/", with the single-page fallback to index.html.
#include <fstream>
#include <sstream>

#include "context.hpp"

namespace noralux::service {

namespace {
// Matches the extension with its leading dot, as std::filesystem::path::extension returns it,
// exactly and case-sensitively, so ".CSS" or an unlisted ".gz" falls through to
// application/octet-stream.
const char* content_type_for(const std::string& extension) {
  static const std::pair<const char*, const char*> types[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".webmanifest", "application/manifest+json"},
      {".wasm", "application/wasm"},
      {".map", "application/json"}};
  for (const auto& [ext, type] : types) {
    if (extension == ext) {
      return type;
    }
  }
  return "application/octet-stream";
}

// Reads the whole file in binary mode. It returns false only when the file cannot be opened, and
// in that case out is left as it was.
bool read_file(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  out = bytes.str();
  return true;
}
}  // namespace

void add_client_routes(httplib::Server& server, Context& ctx) {
  // Paths under /api/, /media/ and /repos/ that reach this handler get a JSON 404 rather than the
  // client page, so a mistyped API path never receives index.html.
  server.Get("/(.*)", [&ctx](const httplib::Request& req, httplib::Response& res) {
    const auto& path = req.path;
    for (const char* reserved : {"/api/", "/media/", "/repos/"}) {
      if (path.rfind(reserved, 0) == 0) {
        return send_error(res, 404, kMsgRouteNotFound, "route_not_found");
      }
    }
    // Only plain segments: no "..", no empty or hidden segments, no backslashes.
    std::filesystem::path relative;
    std::string segment;
    bool safe = path.find('\\') == std::string::npos && path.find('\0') == std::string::npos;
    // Starts after the leading slash and treats the end of the string as one more separator, so
    // "/a//b/" yields "a/b" with empty segments skipped. A segment beginning with a dot, such as
    // ".." or ".env", clears safe and ends the loop.
    for (std::size_t i = 1; safe && i <= path.size(); ++i) {
      if (i == path.size() || path[i] == '/') {
        if (!segment.empty()) {
          safe = segment[0] != '.';
          relative /= segment;
        }
        segment.clear();
      } else {
        segment += path[i];
      }
    }
    if (!safe) {
      return send_error(res, 404, kMsgRouteNotFound, "route_not_found");
    }
    std::string body;
    const auto file = ctx.client_dir / relative;
    if (!relative.empty() && std::filesystem::is_regular_file(file) && read_file(file, body)) {
      // Only files under the top-level assets folder get the year-long immutable cache; every
      // other file, index.html included, is revalidated on each request.
      const bool hashed = relative.begin()->string() == "assets";
      res.set_header("Cache-Control", hashed ? "public, max-age=31536000, immutable" : "no-cache");
      return res.set_content(body, content_type_for(file.extension().string()));
    }
    // A missing asset or file with an extension is a real 404; any other path is a client route.
    if (relative.has_extension() || path.rfind("/assets/", 0) == 0) {
      return send_error(res, 404, kMsgRouteNotFound, "route_not_found");
    }
    // If index.html cannot be read, the client has not been built, and the answer carries the code
    // client_missing.
    if (!read_file(ctx.client_dir / "index.html", body)) {
      return send_error(
          res, 404,
          "برنامه‌ی وب ساخته نشده است؛ ابتدا make client را "
          "اجرا "
          "کنید.",
          "client_missing");
    }
    res.set_header("Cache-Control", "no-cache");
    res.set_content(body, "text/html; charset=utf-8");
  });
}

}  // namespace noralux::service
