/*
 * Parses http and https addresses with libcurl's URL API, refusing the forms that parsers read
 * differently, and matches them against wildcard patterns. ParsedUrl::parse and resolve both set
 * text into a libcurl handle and hand it to inspect, which reads each part, applies the refusals
 * and keeps the handle itself. UrlPattern::parse splits a pattern into six components, each
 * compiled by component_regex, and matches needs every compiled component to match the whole of
 * the address's part. UrlScope checks allow patterns, then deny patterns, and redirect_target adds
 * the HTTPS-to-HTTP check on top.
 */
#include "core/scope/url_scope.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include "core/text/ascii.hpp"

namespace noralux::scope {
namespace {

using text::lower_ascii;

// Strings from curl_url_get must be released through curl_free.
struct CurlFree {
  void operator()(char* text) const { curl_free(text); }
};

// One part of a parsed handle; nullopt when the part is absent or unreadable.
std::optional<std::string> part(CURLU* handle, CURLUPart which, unsigned flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(handle, which, &raw, flags) != CURLUE_OK || !raw)
    return std::nullopt;
  // The text is copied into the returned string before the libcurl allocation is freed.
  const std::unique_ptr<char, CurlFree> owned(raw);
  return std::string(owned.get());
}

std::uint16_t default_port(std::string_view scheme) {
  return scheme == "https" ? 443 : 80;
}

// Control characters, blanks and backslashes: browsers strip or rewrite them,
// libcurl refuses some and keeps others. Refusing them keeps one reading.
bool has_ambiguous_characters(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    // Covers every byte up to and including space, plus DEL and backslash, anywhere in the text,
    // query and fragment included.
    return u <= 0x20 || u == 0x7f || c == '\\';
  });
}

// A host of plain ASCII letters, digits, "-", "." or a bracketed IPv6 literal.
// Anything else (percent escapes, non-ASCII names needing IDNA mapping) is where
// one parser's host is not another's.
bool plain_host(std::string_view host) {
  if (host.empty())
    return false;
  if (host.front() == '[') {
    // Inside the brackets only hex digits, colons and dots pass, so "[::1]" is plain and anything
    // with a percent sign is not.
    return host.back() == ']' && std::all_of(host.begin() + 1, host.end() - 1, [](char c) {
             return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
           });
  }
  return std::all_of(host.begin(), host.end(), [](char c) {
    // Underscores fail here too, so "a_b.example" is refused.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
  });
}

// "." or ".." once decoded: a server that decodes before resolving would climb
// out of the path the pattern checked.
bool has_dot_segment(std::string_view decoded_path) {
  // Splits on "/" and "\" because a decoded "%5C" is a backslash. For "/a/%2e%2e/b", decoded to
  // "/a/../b", the segments are "", "a", "..", "b" and the third is caught. The loop also runs
  // with start equal to the size, so the segment after the last separator is checked.
  std::size_t start = 0;
  while (start <= decoded_path.size()) {
    std::size_t end = decoded_path.find_first_of("/\\", start);
    if (end == std::string_view::npos)
      end = decoded_path.size();
    const auto segment = decoded_path.substr(start, end - start);
    if (segment == "." || segment == "..")
      return true;
    start = end + 1;
  }
  return false;
}

// With this flag libcurl refuses user information when the text is set, and inspect checks the
// login parts again.
constexpr unsigned kParseFlags = CURLU_DISALLOW_USER;

// Turns one pattern component into a regular expression: literal text, "*" for
// any run of characters and "\" escapes.
std::regex component_regex(std::string_view pattern) {
  // Every other regex metacharacter is escaped, so "*.example.com" becomes ".*\.example\.com" and
  // "\*" stays a literal star. A lone trailing backslash is kept and escaped, so it matches a
  // backslash.
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '*') {
      out += ".*";
      continue;
    }
    if (c == '\\' && i + 1 < pattern.size())
      c = pattern[++i];
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos)
      out += '\\';
    out += c;
  }
  return std::regex(out, std::regex::ECMAScript | std::regex::optimize);
}

}  // namespace

Result<ParsedUrl> ParsedUrl::parse(std::string_view text) {
  const Failure refused{"address refused"};
  if (has_ambiguous_characters(text))
    return refused;
  CurlUrlPtr handle(curl_url());
  if (!handle)
    return Failure{"out of memory"};
  // curl_url_set needs a NUL-terminated string, hence the copy of the view.
  if (curl_url_set(handle.get(), CURLUPART_URL, std::string(text).c_str(), kParseFlags) !=
      CURLUE_OK) {
    return refused;
  }
  return inspect(std::move(handle));
}

Result<ParsedUrl> ParsedUrl::resolve(std::string_view location) const {
  const Failure refused{"address refused"};
  if (has_ambiguous_characters(location))
    return refused;
  // Setting the Location into a duplicate leaves this object's handle unchanged.
  CurlUrlPtr handle(curl_url_dup(handle_.get()));
  if (!handle)
    return Failure{"out of memory"};
  // A relative reference is resolved against the current address.
  if (curl_url_set(handle.get(), CURLUPART_URL, std::string(location).c_str(), kParseFlags) !=
      CURLUE_OK) {
    return refused;
  }
  return inspect(std::move(handle));
}

Result<ParsedUrl> ParsedUrl::inspect(CurlUrlPtr handle) {
  const Failure refused{"address refused"};
  ParsedUrl url;
  auto scheme = part(handle.get(), CURLUPART_SCHEME);
  auto host = part(handle.get(), CURLUPART_HOST);
  // CURLU_DEFAULT_PORT makes libcurl return the scheme's default when no port is written, so a
  // missing port is not a refusal.
  auto port = part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  auto path = part(handle.get(), CURLUPART_PATH);
  // The decoded path is used only for the dot-segment check; the stored path stays encoded.
  auto decoded_path = part(handle.get(), CURLUPART_PATH, CURLU_URLDECODE);
  auto whole = part(handle.get(), CURLUPART_URL);
  // Any part that cannot be read refuses the whole address instead of defaulting.
  if (!scheme || !host || !port || !path || !decoded_path || !whole)
    return refused;
  url.scheme_ = lower_ascii(*scheme);
  if (url.scheme_ != "http" && url.scheme_ != "https")
    return refused;
  // User name, password and login options all sit in the part a browser and
  // libcurl split differently.
  for (const CURLUPart login : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS}) {
    if (part(handle.get(), login))
      return refused;
  }
  if (part(handle.get(), CURLUPART_ZONEID) || !plain_host(*host))
    return refused;
  if (has_dot_segment(*decoded_path))
    return refused;
  const auto number = std::stoul(*port);
  // Port 0 and values past 65535 are refused before the narrowing cast.
  if (number == 0 || number > 65535)
    return refused;

  url.host_ = lower_ascii(*host);
  url.port_ = static_cast<std::uint16_t>(number);
  url.path_ = path->empty() ? "/" : *path;
  url.query_ = part(handle.get(), CURLUPART_QUERY).value_or("");
  url.fragment_ = part(handle.get(), CURLUPART_FRAGMENT).value_or("");
  url.text_ = std::move(*whole);
  // The handle moves in only after every check has passed.
  url.handle_ = std::move(handle);
  return url;
}

// Patterns are split by hand so that "*" can appear in any component. A pattern without "://", or
// with "@" or nothing in its authority, is rejected.
std::optional<UrlPattern> UrlPattern::parse(std::string_view pattern) {
  const auto scheme_end = pattern.find("://");
  if (scheme_end == std::string_view::npos)
    return std::nullopt;
  UrlPattern out;
  out.text_ = std::string(pattern);
  const std::string scheme = lower_ascii(pattern.substr(0, scheme_end));
  out.scheme_ = component_regex(scheme);

  std::string_view rest = pattern.substr(scheme_end + 3);
  const auto authority_end = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, authority_end);
  rest = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  if (authority.empty() || authority.find('@') != std::string_view::npos)
    return std::nullopt;

  std::string_view host = authority;
  std::string port = std::to_string(default_port(scheme));
  // The port is taken after the last colon only when that colon follows any "]": "[::1]:8080"
  // gives host "[::1]" and port "8080", while "[::1]" keeps the default port.
  const auto bracket = authority.find(']');
  if (const auto colon = authority.rfind(':');
      colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    host = authority.substr(0, colon);
    port = std::string(authority.substr(colon + 1));
  }
  out.host_ = component_regex(lower_ascii(host));
  out.port_ = component_regex(port);

  const std::string_view path = rest.substr(0, rest.find_first_of("?#"));
  // An empty or "/" path becomes "*", which matches every path; "/api" matches only "/api", since
  // regex_match needs the whole path.
  out.path_ = component_regex(path.empty() || path == "/" ? "*" : path);
  if (const auto q = rest.find('?'); q != std::string_view::npos) {
    const auto h = rest.find('#', q);
    // The query runs from "?" up to any "#": "?a=1#top" gives query "a=1" and fragment "top".
    out.query_ = component_regex(
        rest.substr(q + 1, h == std::string_view::npos ? std::string_view::npos : h - q - 1));
    out.query_set_ = true;
  }
  if (const auto h = rest.find('#'); h != std::string_view::npos) {
    out.fragment_ = component_regex(rest.substr(h + 1));
    out.fragment_set_ = true;
  }
  return out;
}

bool UrlPattern::matches(const ParsedUrl& url) const {
  // The port is compared as decimal text, so port 443 is matched as "443".
  return std::regex_match(url.scheme(), scheme_) && std::regex_match(url.host(), host_) &&
         std::regex_match(std::to_string(url.port()), port_) &&
         std::regex_match(url.path(), path_) &&
         (!query_set_ || std::regex_match(url.query(), query_)) &&
         (!fragment_set_ || std::regex_match(url.fragment(), fragment_));
}

bool UrlScope::allows(const ParsedUrl& url) const {
  const auto matches = [&](const UrlPattern& pattern) { return pattern.matches(url); };
  // A deny match wins over any allow match, and an empty allow list allows nothing.
  return std::any_of(allow.begin(), allow.end(), matches) &&
         std::none_of(deny.begin(), deny.end(), matches);
}

bool UrlScope::allows(std::string_view url) const {
  const auto parsed = ParsedUrl::parse(url);
  return parsed && allows(parsed.value());
}

Result<ParsedUrl> redirect_target(const ParsedUrl& from, std::string_view location,
                                  const UrlScope& scope) {
  auto next = from.resolve(location);
  // The message names the resolved address when resolution worked, and the raw Location otherwise.
  const std::string shown = next ? next.value().text() : std::string(location);
  if (!next || !scope.allows(next.value()))
    return Failure{"url not allowed on the configured scope: " + shown};
  // This runs only after the scope check, so a plain HTTP target outside the scope reports the
  // scope failure.
  if (from.scheme() == "https" && next.value().scheme() == "http")
    return Failure{"redirect from https to http refused: " + shown};
  return next;
}

}  // namespace noralux::scope
