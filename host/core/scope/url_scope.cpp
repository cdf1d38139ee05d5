#include "core/scope/url_scope.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <regex>

#include "core/text/ascii.hpp"

namespace noralux::scope {
namespace {

using text::equals_ignoring_ascii_case;
using text::hex_value;
using text::lower_ascii;

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp";
}

std::string_view default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws")
    return "80";
  if (scheme == "https" || scheme == "wss")
    return "443";
  if (scheme == "ftp")
    return "21";
  return "";
}

bool is_single_dot(std::string_view s) {
  return s == "." || equals_ignoring_ascii_case(s, "%2e");
}
bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") ||
         equals_ignoring_ascii_case(s, "%2e.") || equals_ignoring_ascii_case(s, "%2e%2e");
}

// Resolves "." and ".." segments as a URL parser does, so that a path cannot climb
// out of the prefix a pattern checks.
std::string normalise_path(std::string_view raw) {
  std::vector<std::string> segments;
  std::size_t start = raw.empty() || raw.front() != '/' ? 0 : 1;
  if (raw.empty())
    return "/";
  while (true) {
    const std::size_t end = raw.find('/', start);
    const std::string_view segment =
        raw.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const bool last = end == std::string_view::npos;
    if (is_double_dot(segment)) {
      if (!segments.empty())
        segments.pop_back();
      if (last)
        segments.emplace_back();
    } else if (is_single_dot(segment)) {
      if (last)
        segments.emplace_back();
    } else {
      segments.emplace_back(segment);
    }
    if (last)
      break;
    start = end + 1;
  }
  std::string out;
  for (const auto& segment : segments) {
    out += '/';
    out += segment;
  }
  return out.empty() ? "/" : out;
}

std::optional<std::string> percent_decode_host(std::string_view host) {
  std::string out;
  for (std::size_t i = 0; i < host.size(); ++i) {
    if (host[i] == '%' && i + 2 < host.size()) {
      const int hi = hex_value(host[i + 1]);
      const int lo = hex_value(host[i + 2]);
      if (hi < 0 || lo < 0)
        return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += host[i];
    }
  }
  return out;
}

bool valid_host(std::string_view host) {
  if (host.empty())
    return false;
  constexpr std::string_view kForbidden = " #%/:<>?@[\\]^|";
  return std::all_of(host.begin(), host.end(), [&](char c) {
    const auto u = static_cast<unsigned char>(c);
    // Non-ASCII host names would need IDNA mapping; nothing in the scope uses them.
    return u > 0x20 && u < 0x7f && kForbidden.find(c) == std::string_view::npos;
  });
}

// Turns one component of a pattern into a regular expression. Supports literal
// text, "*" (any run of characters), ":name" groups (one segment) and "\" escapes.
std::regex component_regex(std::string_view pattern, char segment_separator) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '*') {
      out += ".*";
    } else if (c == ':' && i + 1 < pattern.size() &&
               (std::isalpha(static_cast<unsigned char>(pattern[i + 1])) ||
                pattern[i + 1] == '_')) {
      while (i + 1 < pattern.size() &&
             (std::isalnum(static_cast<unsigned char>(pattern[i + 1])) || pattern[i + 1] == '_')) {
        ++i;
      }
      out += "[^";
      out += segment_separator == '/' ? "/" : "\\.";
      out += "]+";
    } else {
      if (c == '\\' && i + 1 < pattern.size())
        ++i;
      const char literal = pattern[i];
      if (std::string_view("\\^$.|?*+()[]{}").find(literal) != std::string_view::npos) {
        out += '\\';
      }
      out += literal;
    }
  }
  return std::regex(out, std::regex::ECMAScript | std::regex::optimize);
}

bool component_matches(const std::regex& compiled, const std::string& value) {
  return std::regex_match(value, compiled);
}

}  // namespace

std::optional<UrlParts> parse_url(std::string_view input) {
  // Leading/trailing C0 controls and spaces are stripped; tabs and newlines inside removed.
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) {
    input.remove_prefix(1);
  }
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) {
    input.remove_suffix(1);
  }
  std::string text;
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r')
      text += c;
  }

  const auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(text[0]))) {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = text[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      return std::nullopt;
    }
  }
  UrlParts url;
  url.protocol = lower_ascii(std::string_view(text).substr(0, colon));
  if (!is_special(url.protocol))
    return std::nullopt;

  std::size_t pos = colon + 1;
  while (pos < text.size() && (text[pos] == '/' || text[pos] == '\\'))
    ++pos;
  const std::size_t authority_end = text.find_first_of("/\\?#", pos);
  std::string_view authority = std::string_view(text).substr(
      pos, authority_end == std::string::npos ? std::string::npos : authority_end - pos);
  const std::string_view rest = authority_end == std::string::npos
                                    ? std::string_view()
                                    : std::string_view(text).substr(authority_end);

  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    const auto split = userinfo.find(':');
    url.username = std::string(userinfo.substr(0, split));
    if (split != std::string_view::npos)
      url.password = std::string(userinfo.substr(split + 1));
    authority = authority.substr(at + 1);
  }

  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos)
      return std::nullopt;
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':')
        return std::nullopt;
      port = after.substr(1);
    }
  } else if (const auto port_colon = authority.rfind(':'); port_colon != std::string_view::npos) {
    host = authority.substr(0, port_colon);
    port = authority.substr(port_colon + 1);
  }
  if (!port.empty()) {
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) {
          return std::isdigit(static_cast<unsigned char>(c));
        })) {
      return std::nullopt;
    }
    const unsigned long number = std::stoul(std::string(port));
    if (number > 65535)
      return std::nullopt;
    url.port = std::to_string(number);
    if (url.port == default_port(url.protocol))
      url.port.clear();
  }
  if (host.empty())
    return std::nullopt;
  if (host.front() == '[') {
    url.hostname = lower_ascii(host);
  } else {
    auto decoded = percent_decode_host(host);
    if (!decoded || !valid_host(*decoded))
      return std::nullopt;
    url.hostname = lower_ascii(*decoded);
  }

  std::string path;
  std::size_t i = 0;
  for (; i < rest.size() && rest[i] != '?' && rest[i] != '#'; ++i) {
    path += rest[i] == '\\' ? '/' : rest[i];
  }
  url.pathname = normalise_path(path);
  if (i < rest.size() && rest[i] == '?') {
    const auto hash = rest.find('#', i);
    url.search = std::string(
        rest.substr(i + 1, hash == std::string_view::npos ? std::string_view::npos : hash - i - 1));
    i = hash == std::string_view::npos ? rest.size() : hash;
  }
  if (i < rest.size() && rest[i] == '#')
    url.hash = std::string(rest.substr(i + 1));
  return url;
}

std::optional<UrlPattern> UrlPattern::parse(std::string_view pattern) {
  const auto scheme_end = pattern.find("://");
  if (scheme_end == std::string_view::npos)
    return std::nullopt;
  UrlPattern out;
  out.text_ = std::string(pattern);
  out.protocol_ = component_regex(lower_ascii(pattern.substr(0, scheme_end)), '\0');

  std::string_view rest = pattern.substr(scheme_end + 3);
  const auto authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  rest = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);

  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    const auto split = userinfo.find(':');
    out.username_ = component_regex(userinfo.substr(0, split), '\0');
    out.username_set_ = true;
    if (split != std::string_view::npos) {
      out.password_ = component_regex(userinfo.substr(split + 1), '\0');
      out.password_set_ = true;
    }
    authority = authority.substr(at + 1);
  }
  std::string_view host = authority;
  std::string port;
  if (const auto colon = authority.rfind(':');
      colon != std::string_view::npos && authority.find(']') == std::string_view::npos) {
    host = authority.substr(0, colon);
    port = std::string(authority.substr(colon + 1));
    const std::string scheme = lower_ascii(pattern.substr(0, scheme_end));
    if (port == default_port(scheme))
      port.clear();
  }
  out.hostname_ = component_regex(lower_ascii(host), '.');
  // A port left out of the pattern means the scheme's default port, as a URL has it.
  out.port_ = component_regex(port, '\0');

  std::string_view path = rest.substr(0, rest.find_first_of("?#"));
  // An empty or "/" path matches any path.
  out.pathname_ = component_regex(path.empty() || path == "/" ? "*" : path, '/');
  if (const auto q = rest.find('?'); q != std::string_view::npos) {
    const auto h = rest.find('#', q);
    out.search_ = component_regex(
        rest.substr(q + 1, h == std::string_view::npos ? std::string_view::npos : h - q - 1), '\0');
    out.search_set_ = true;
  }
  if (const auto h = rest.find('#'); h != std::string_view::npos) {
    out.hash_ = component_regex(rest.substr(h + 1), '\0');
    out.hash_set_ = true;
  }
  return out;
}

bool UrlPattern::matches(const UrlParts& url) const {
  return component_matches(protocol_, url.protocol) &&
         (!username_set_ || component_matches(username_, url.username)) &&
         (!password_set_ || component_matches(password_, url.password)) &&
         component_matches(hostname_, url.hostname) && component_matches(port_, url.port) &&
         component_matches(pathname_, url.pathname) &&
         (!search_set_ || component_matches(search_, url.search)) &&
         (!hash_set_ || component_matches(hash_, url.hash));
}

bool UrlScope::allows(std::string_view url) const {
  const auto parts = parse_url(url);
  if (!parts)
    return false;
  const auto matches = [&](const UrlPattern& pattern) { return pattern.matches(*parts); };
  return std::any_of(allow.begin(), allow.end(), matches) &&
         std::none_of(deny.begin(), deny.end(), matches);
}

}  // namespace noralux::scope
