#pragma once
// The cookie jar on disk: a JSON list of cookies, each with "raw_cookie" (the
// cookie as set), "path", "domain" ({"HostOnly": host}, {"Suffix": domain},
// "NotPresent" or "Empty") and "expires" ({"AtUtc": RFC 3339 time} or
// "SessionEnd"). In memory the jar is the HTTP engine's, which exchanges
// cookies as Netscape cookie-file lines; this module converts between the two.
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace noralux::http {

// One Netscape line ("domain\tflag\tpath\tsecure\texpiry\tname\tvalue", the
// domain prefixed "#HttpOnly_" for HTTP-only cookies) -> a jar entry.
std::optional<nlohmann::json> cookie_entry_from_line(std::string_view line);
// A jar entry -> a Netscape line; nullopt for entries without a usable domain,
// expired ones and session cookies ("SessionEnd"), which end with their launch.
std::optional<std::string> cookie_line_from_entry(const nlohmann::json& entry);

std::string format_rfc3339(std::time_t time);
std::optional<std::time_t> parse_rfc3339(std::string_view text);

// The Netscape lines of the file; a missing or unreadable file is an empty jar.
std::vector<std::string> load_cookie_file(const std::filesystem::path& file);
// The same, from the file's text.
std::vector<std::string> parse_cookie_jar(std::string_view text);
// Writes the lines as the JSON jar, leaving out session cookies: to a fresh
// temporary file next to `file`, then renamed over it, so a crash mid-write
// leaves the previous jar intact.
Status save_cookie_file(const std::filesystem::path& file, const std::vector<std::string>& lines);

// "<data home>/<app id>/.cookies", data home being $XDG_DATA_HOME or
// $HOME/.local/share; nullopt when there is neither (the jar is then not kept).
std::optional<std::filesystem::path> default_cookie_file(std::string_view app_id);

}  // namespace noralux::http
