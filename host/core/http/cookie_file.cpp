/*
 * Converts cookies between tab-separated lines of seven fields, with an optional "#HttpOnly_"
 * prefix, and a JSON array of entries holding raw_cookie, domain, path and expires. Loading reads
 * the JSON jar and turns each entry into a line, dropping any without a host, a readable future
 * expiry or clean fields. Saving does the reverse, leaves out session cookies, and replaces the
 * file through a synced temporary file and a rename. Expiry is epoch seconds in a line and RFC
 * 3339 text in the JSON.
 */
#include "core/http/cookie_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/text/ascii.hpp"

namespace noralux::http {

namespace {

using nlohmann::json;

constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";

// Always yields at least one field; adjacent tabs give empty fields, so "a\t\tb" splits into "a",
// "" and "b". The views point into `line`.
std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const auto tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos)
      return fields;
    start = tab + 1;
  }
}

std::string http_date(std::time_t time) {
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return text;
}

// Name, value and the Secure / HttpOnly flags of a raw Set-Cookie text.
struct RawCookie {
  std::string name, value;
  bool secure = false, http_only = false;
};

// The first ';' part must be name=value with a non-empty name; the value keeps any later '='.
// Other parts only set the two flags, matched by the text before '=', so "a=b; Secure; HttpOnly"
// gives name a, value b and both flags.
std::optional<RawCookie> parse_raw_cookie(std::string_view raw) {
  RawCookie cookie;
  std::size_t start = 0;
  bool first = true;
  // The <= lets an empty part after a trailing ';' be visited; it matches no attribute.
  while (start <= raw.size()) {
    auto end = raw.find(';', start);
    if (end == std::string_view::npos)
      end = raw.size();
    std::string part(raw.substr(start, end - start));
    // An all-blank part becomes empty: the first erase takes everything when no non-blank
    // character exists.
    part.erase(0, part.find_first_not_of(" \t"));
    part.erase(part.find_last_not_of(" \t") + 1);
    if (first) {
      const auto eq = part.find('=');
      if (eq == std::string::npos || eq == 0)
        return std::nullopt;
      cookie.name = part.substr(0, eq);
      cookie.value = part.substr(eq + 1);
      first = false;
    } else {
      const std::string attribute = text::lower_ascii(part.substr(0, part.find('=')));
      if (attribute == "secure")
        cookie.secure = true;
      if (attribute == "httponly")
        cookie.http_only = true;
    }
    start = end + 1;
  }
  // Tabs and line breaks would break the engine's line format.
  const auto clean = [](const std::string& s) { return s.find_first_of("\t\r\n") == s.npos; };
  if (first || !clean(cookie.name) || !clean(cookie.value))
    return std::nullopt;
  return cookie;
}

}  // namespace

std::string format_rfc3339(std::time_t time) {
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Accepts 'T', 't' or a space between date and time, drops fractional seconds, and needs 'Z', 'z'
// or a ±hh:mm offset. The fields are read as UTC and the offset taken off, so "+03:30" subtracts
// 12600 seconds.
std::optional<std::time_t> parse_rfc3339(std::string_view text) {
  std::tm tm{};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int consumed = 0;
  const std::string copy(text);
  // %*1[Tt ] consumes the separator without storing it and %n records how much was read; neither
  // counts toward the six conversions.
  if (std::sscanf(copy.c_str(), "%4d-%2d-%2d%*1[Tt ]%2d:%2d:%2d%n", &year, &month, &day, &hour,
                  &minute, &second, &consumed) != 6) {
    return std::nullopt;
  }
  std::string_view rest = std::string_view(copy).substr(static_cast<std::size_t>(consumed));
  if (!rest.empty() && rest.front() == '.') {
    rest.remove_prefix(1);
    while (!rest.empty() && std::isdigit(static_cast<unsigned char>(rest.front()))) {
      rest.remove_prefix(1);
    }
  }
  long offset = 0;
  if (rest == "Z" || rest == "z") {
    offset = 0;
  } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
    const int oh = std::atoi(std::string(rest.substr(1, 2)).c_str());
    const int om = std::atoi(std::string(rest.substr(4, 2)).c_str());
    offset = (oh * 3600L + om * 60L) * (rest[0] == '-' ? -1 : 1);
  } else {
    return std::nullopt;
  }
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return timegm(&tm) - offset;
}

// Empty lines and "#" lines other than the HttpOnly prefix give nullopt. The fields are domain,
// subdomain flag, path, secure flag, expiry, name and value; a leading dot is dropped from the
// domain.
std::optional<json> cookie_entry_from_line(std::string_view line) {
  bool http_only = false;
  if (line.starts_with(kHttpOnlyPrefix)) {
    http_only = true;
    line.remove_prefix(kHttpOnlyPrefix.size());
  } else if (line.starts_with("#") || line.empty()) {
    return std::nullopt;
  }
  const auto fields = split_tabs(line);
  if (fields.size() != 7)
    return std::nullopt;
  std::string domain(fields[0]);
  const bool suffix = fields[1] == "TRUE";
  const std::string path(fields[2]);
  const bool secure = fields[3] == "TRUE";
  // An expiry that does not start with digits reads as 0, giving SessionEnd.
  const long long expiry = std::atoll(std::string(fields[4]).c_str());
  const std::string name(fields[5]), value(fields[6]);
  if (!domain.empty() && domain.front() == '.')
    domain.erase(0, 1);

  std::string raw = name + "=" + value;
  if (http_only)
    raw += "; HttpOnly";
  if (secure)
    raw += "; Secure";
  raw += "; Path=" + path;
  if (suffix)
    raw += "; Domain=" + domain;
  if (expiry > 0)
    raw += "; Expires=" + http_date(static_cast<std::time_t>(expiry));

  json entry;
  entry["raw_cookie"] = raw;
  entry["path"] = path;
  if (domain.empty()) {
    entry["domain"] = "Empty";
  } else {
    entry["domain"] = suffix ? json{{"Suffix", domain}} : json{{"HostOnly", domain}};
  }
  entry["expires"] = expiry > 0 ? json{{"AtUtc", format_rfc3339(static_cast<std::time_t>(expiry))}}
                                : json("SessionEnd");
  return entry;
}

// Secure and HttpOnly come from raw_cookie's attributes, not from other entry fields, and so do
// name and value; the domain, path and expiry come from their own fields.
std::optional<std::string> cookie_line_from_entry(const json& entry) {
  if (!entry.is_object())
    return std::nullopt;
  const auto raw = entry.find("raw_cookie");
  if (raw == entry.end() || !raw->is_string())
    return std::nullopt;
  const auto cookie = parse_raw_cookie(raw->get<std::string>());
  if (!cookie)
    return std::nullopt;

  // Only a cookie tied to a host can be matched to requests again.
  const auto domain_field = entry.find("domain");
  if (domain_field == entry.end() || !domain_field->is_object())
    return std::nullopt;
  bool suffix = false;
  std::string domain;
  if (auto host = domain_field->find("HostOnly");
      host != domain_field->end() && host->is_string()) {
    domain = host->get<std::string>();
  } else if (auto parent = domain_field->find("Suffix");
             parent != domain_field->end() && parent->is_string()) {
    domain = parent->get<std::string>();
    suffix = true;
  }
  // A domain object with neither key leaves the domain empty, so the entry is dropped.
  if (domain.empty() || domain.find_first_of("\t\r\n") != std::string::npos)
    return std::nullopt;

  std::string path = "/";
  // A path array contributes its first string; anything unusable falls back to "/".
  if (auto p = entry.find("path"); p != entry.end()) {
    if (p->is_string()) {
      path = p->get<std::string>();
    } else if (p->is_array() && !p->empty() && (*p)[0].is_string()) {
      path = (*p)[0].get<std::string>();
    }
  }
  if (path.empty() || path.find_first_of("\t\r\n") != std::string::npos)
    path = "/";

  // A cookie without an expiry ended with the launch that received it.
  const auto expires = entry.find("expires");
  if (expires == entry.end() || !expires->is_object())
    return std::nullopt;
  const auto at = expires->find("AtUtc");
  if (at == expires->end() || !at->is_string())
    return std::nullopt;
  const auto time = parse_rfc3339(at->get<std::string>());
  if (!time || *time <= std::time(nullptr))
    return std::nullopt;  // unreadable or already expired
  const long long expiry = *time;

  std::string line = cookie->http_only ? std::string(kHttpOnlyPrefix) : std::string();
  // For a host-only, Secure cookie sid=1 on host h with path / and expiry E this builds
  // "h\tFALSE\t/\tTRUE\tE\tsid\t1"; a Suffix domain gets its leading dot back and TRUE.
  line += (suffix ? "." : "") + domain + "\t" + (suffix ? "TRUE" : "FALSE") + "\t" + path + "\t" +
          (cookie->secure ? "TRUE" : "FALSE") + "\t" + std::to_string(expiry) + "\t" +
          cookie->name + "\t" + cookie->value;
  return line;
}

// A missing or unreadable file gives no cookies.
std::vector<std::string> load_cookie_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return {};
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return parse_cookie_jar(text);
}

std::vector<std::string> parse_cookie_jar(std::string_view text) {
  // Parsed without exceptions: bad text yields a discarded value, which is not an array, so the
  // result is empty.
  const json jar = json::parse(text, nullptr, false);
  if (!jar.is_array())
    return {};
  std::vector<std::string> lines;
  for (const auto& entry : jar) {
    if (auto line = cookie_line_from_entry(entry))
      lines.push_back(std::move(*line));
  }
  return lines;
}

Status save_cookie_file(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  json jar = json::array();
  for (const auto& line : lines) {
    auto entry = cookie_entry_from_line(line);
    // Session cookies are not carried into the next launch.
    if (entry && (*entry)["expires"].is_object())
      jar.push_back(std::move(*entry));
  }
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error)
    return Failure{error.message()};
  // mkostemp fills the X's in place, so `name` is the real path only after the call.
  std::string name = (file.parent_path() / (file.filename().string() + ".tmp-XXXXXX")).string();
  const std::string text = jar.dump(2);
  {
    // A fresh file of our own: created exclusively (never an existing file or a
    // link planted there), owner-only from the start as the cookies may carry
    // session secrets.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    const std::filesystem::path temporary = name;
    if (fd < 0)
      return Failure{"cannot write " + temporary.string()};
    std::size_t written = 0;
    while (written < text.size()) {
      const auto n = ::write(fd, text.data() + written, text.size() - written);
      // A failed or zero-length write stops the loop; the short count then fails the sync check
      // below and the temporary file is removed.
      if (n <= 0)
        break;
      written += static_cast<std::size_t>(n);
    }
    // On disk before the rename, so the new name never points at a torn file.
    const bool synced = written == text.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!synced) {
      std::filesystem::remove(temporary, error);
      return Failure{"cannot write " + temporary.string()};
    }
  }
  std::filesystem::rename(name, file, error);
  if (error) {
    // The temporary file is removed so no stray copy stays beside the jar.
    std::filesystem::remove(name, error);
    return Failure{"cannot replace " + file.string()};
  }
  return Done{};
}

// Only absolute values count: XDG_DATA_HOME first, then HOME with .local/share; a relative or
// empty value falls to the next choice. The jar is "<data>/<app_id>/.cookies".
std::optional<std::filesystem::path> default_cookie_file(std::string_view app_id) {
  std::filesystem::path data_home;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    data_home = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    data_home = std::filesystem::path(home) / ".local" / "share";
  } else {
    // Never a shared temporary folder: without a data folder of the user's own,
    // the jar lives in memory only.
    return std::nullopt;
  }
  return data_home / std::string(app_id) / ".cookies";
}

}  // namespace noralux::http
