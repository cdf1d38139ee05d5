#pragma once
// The request as the client described it (clientConfig), and the header rules
// applied before it is sent.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace noralux::http {

using Header = std::pair<std::string, std::string>;

struct RequestPlan {
  std::string method;
  std::string url;
  std::vector<Header> headers;
  std::optional<std::vector<std::uint8_t>> data;
  std::optional<long> max_redirections;  // absent: the default policy
  std::optional<long> connect_timeout_ms;
  bool proxy = false;  // the page asked for a proxy: refused, like `danger`
  bool danger = false;
};

inline constexpr long kDefaultMaxRedirections = 10;

// Decodes clientConfig; the failure text is the decoder's reason. Header names
// must be HTTP tokens and values free of CR, LF and NUL.
Result<RequestPlan> parse_client_config(const nlohmann::json& config);

// The Fetch standard's forbidden request-header names (and every "proxy-" and
// "sec-" name); the method-override headers only when they name a forbidden
// method.
bool is_forbidden_header(std::string_view name, std::string_view value);

// The headers that go out: forbidden ones dropped, Content-Length 0 for a
// POST/PUT without body, Accept-Encoding identity next to a Range header, the
// transport's User-Agent when the client gave none, and Origin = the page's
// origin.
std::vector<Header> outgoing_headers(const RequestPlan& plan, std::string_view page_origin,
                                     std::string_view user_agent);

// The standard reason phrase, or "" for codes without one.
std::string_view reason_phrase(long status);

// The URL's scheme in lower case, or "" when it has none.
std::string url_scheme(std::string_view url);

}  // namespace noralux::http
