#pragma once
// URL scope: allow and deny patterns with the WHATWG URL Pattern semantics that
// the shipped patterns use (per-component matching, "*" within a component,
// an unset query/fragment matching anything).
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace noralux::scope {

// The parts of an absolute URL that patterns match against.
struct UrlParts {
  std::string protocol;  // "https" (no colon)
  std::string username;
  std::string password;
  std::string hostname;  // lower-case; IPv6 in brackets
  std::string port;      // empty when default for the scheme
  std::string pathname;  // normalised ("." and ".." resolved, percent-encoding kept)
  std::string search;    // without "?"
  std::string hash;      // without "#"
};

// Parses an absolute special URL (http, https, ...). nullopt when it is not one.
std::optional<UrlParts> parse_url(std::string_view url);

class UrlPattern {
 public:
  // `pattern` is a full URL pattern string such as "https://api.example.com/**" or
  // "http://localhost:8080/**". Components the string leaves out match anything.
  static std::optional<UrlPattern> parse(std::string_view pattern);
  bool matches(const UrlParts& url) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  // One compiled expression per component.
  std::regex protocol_, username_, password_, hostname_, port_, pathname_, search_, hash_;
  bool search_set_ = false, hash_set_ = false, username_set_ = false, password_set_ = false;
};

struct UrlScope {
  std::vector<UrlPattern> allow;
  std::vector<UrlPattern> deny;
  // Allowed when some allow pattern matches and no deny pattern does.
  bool allows(std::string_view url) const;
};

}  // namespace noralux::scope
