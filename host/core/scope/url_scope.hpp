#pragma once
// URL scope: which addresses the HTTP family may reach. The address is parsed
// once, by libcurl's URL API, and the very handle that was checked is the one
// the transfer connects with (CURLOPT_CURLU), so the check and the connection
// can never read an address two ways.
//
// Patterns use the per-component matching of URL patterns: "*" within a
// component, an unset query or fragment matching anything, a path of "" or "/"
// matching any path.
#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace noralux::scope {

struct CurlUrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrlPtr = std::unique_ptr<CURLU, CurlUrlCleanup>;

// An absolute http or https address as libcurl reads it. Addresses with user
// information, a backslash, control characters, an encoded dot segment or an
// unparsable host are refused outright: they are where parsers disagree.
class ParsedUrl {
 public:
  static Result<ParsedUrl> parse(std::string_view text);
  // A redirect's Location resolved against this address, under the same rules.
  Result<ParsedUrl> resolve(std::string_view location) const;

  const std::string& text() const { return text_; }          // as libcurl will request it
  const std::string& scheme() const { return scheme_; }      // "http" or "https"
  const std::string& host() const { return host_; }          // lower case; IPv6 in brackets
  std::uint16_t port() const { return port_; }               // explicit or the scheme's default
  const std::string& path() const { return path_; }          // dot segments resolved, still encoded
  const std::string& query() const { return query_; }        // without "?"
  const std::string& fragment() const { return fragment_; }  // without "#"

  // The handle to give a transfer (CURLOPT_CURLU); it stays owned by this object.
  CURLU* handle() const { return handle_.get(); }

 private:
  static Result<ParsedUrl> inspect(CurlUrlPtr handle);

  CurlUrlPtr handle_;
  std::string text_, scheme_, host_, path_, query_, fragment_;
  std::uint16_t port_ = 0;
};

class UrlPattern {
 public:
  // `pattern` is a full pattern such as "https://api.example.com/**". A port left
  // out means the scheme's default port.
  static std::optional<UrlPattern> parse(std::string_view pattern);
  bool matches(const ParsedUrl& url) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::regex scheme_, host_, port_, path_, query_, fragment_;
  bool query_set_ = false, fragment_set_ = false;
};

struct UrlScope {
  std::vector<UrlPattern> allow;
  std::vector<UrlPattern> deny;
  // Allowed when some allow pattern matches and no deny pattern does.
  bool allows(const ParsedUrl& url) const;
  // Parses first; an address that does not parse is not allowed.
  bool allows(std::string_view url) const;
};

// The next hop of a redirect from `from`: `location` resolved against it, in the
// scope like any first address, and never from HTTPS down to plain HTTP. The
// failure text is what the page is told.
Result<ParsedUrl> redirect_target(const ParsedUrl& from, std::string_view location,
                                  const UrlScope& scope);

}  // namespace noralux::scope
