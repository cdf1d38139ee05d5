/*
 * Turns the page's clientConfig JSON into a RequestPlan and applies the header rules used before a
 * request goes out. parse_client_config checks the fields in a fixed order and returns only the
 * first failure it finds. outgoing_headers passes the plan's headers through is_forbidden_header
 * and then appends the headers the transport sets itself. reason_phrase and url_scheme are
 * separate lookups on a status code and on a URL string, and no state is kept between calls.
 */
#include "core/http/request_rules.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "core/text/ascii.hpp"

namespace noralux::http {

namespace {

using nlohmann::json;

using text::equals_ignoring_ascii_case;
using text::lower_ascii;

// Names are matched without regard to ASCII case, so "RANGE" and "range" count as the same header.
bool has_header(const std::vector<Header>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const Header& h) { return equals_ignoring_ascii_case(h.first, name); });
}

// A JSON number that is a whole, non-negative value.
Result<long> whole_number(const json& value, std::string_view field) {
  if (!value.is_number())
    return Failure{std::string(field) + " must be a number"};
  const double number = value.get<double>();
  // The number is read as a double, so both 10 and 10.0 pass. NaN fails the !(number >= 0) test,
  // 3.5 fails the floor test, and anything above 2147483647 is refused so that the cast to long
  // always fits.
  if (!(number >= 0) || number != std::floor(number) || number > 2147483647.0) {
    return Failure{std::string(field) + " must be a non-negative whole number"};
  }
  return static_cast<long>(number);
}

// A missing key and a key of the wrong type get different messages, and both name the field in
// backticks.
Result<std::string> text_field(const json& object, std::string_view field) {
  const auto it = object.find(field);
  if (it == object.end())
    return Failure{"missing field `" + std::string(field) + "`"};
  if (!it->is_string())
    return Failure{"`" + std::string(field) + "` must be a string"};
  return it->get<std::string>();
}

// An HTTP token (RFC 9110): what a header name may be. Anything else could
// hide a forbidden name behind blanks or split the header line.
bool is_token(std::string_view text) {
  constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
  // Empty text is refused before all_of runs, because all_of would accept it. Each char is cast to
  // unsigned char so that bytes above 127 never reach isalnum as negative values.
  return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           kSymbols.find(c) != std::string_view::npos;
  });
}

}  // namespace

// Fields are checked in the order method, url, headers, data, maxRedirections, connectTimeout, and
// the first failure ends parsing. Optional fields that are absent or null leave the plan's
// defaults in place.
Result<RequestPlan> parse_client_config(const json& config) {
  if (!config.is_object())
    return Failure{"expected an object"};
  RequestPlan plan;
  auto method = text_field(config, "method");
  if (!method)
    return Failure{method.error()};
  auto url = text_field(config, "url");
  if (!url)
    return Failure{url.error()};
  plan.method = std::move(method).value();
  plan.url = std::move(url).value();
  // An empty method gets its own message here, ahead of the token check, which would also refuse
  // it.
  if (plan.method.empty())
    return Failure{"`method` must not be empty"};
  // An HTTP token: no spaces, controls or separators that would split the line.
  if (!is_token(plan.method))
    return Failure{"invalid HTTP method"};

  // This step only checks that names are tokens. Forbidden names still get through parsing and are
  // dropped later by outgoing_headers. Repeated names are all kept, in the order given.
  if (auto headers = config.find("headers"); headers != config.end() && !headers->is_null()) {
    if (!headers->is_array())
      return Failure{"`headers` must be a list of [name, value] pairs"};
    for (const auto& pair : *headers) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
        return Failure{"`headers` must be a list of [name, value] pairs"};
      }
      auto name = pair[0].get<std::string>();
      auto value = pair[1].get<std::string>();
      // CR, LF or NUL would let a value start a header or a request of its own.
      const bool unsafe_value =
          value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
      if (!is_token(name) || unsafe_value)
        return Failure{"invalid header"};
      plan.headers.emplace_back(std::move(name), std::move(value));
    }
  }

  if (auto data = config.find("data"); data != config.end() && !data->is_null()) {
    if (!data->is_array())
      return Failure{"`data` must be a list of bytes or null"};
    std::vector<std::uint8_t> bytes;
    bytes.reserve(data->size());
    for (const auto& byte : *data) {
      // is_number_integer refuses 1.0 as well as strings. Every element must be between 0 and 255,
      // so a single 256 or -1 fails the whole field.
      if (!byte.is_number_integer() || byte.get<long long>() < 0 || byte.get<long long>() > 255) {
        return Failure{"`data` must be a list of bytes or null"};
      }
      bytes.push_back(static_cast<std::uint8_t>(byte.get<int>()));
    }
    // An empty list still sets data, to an empty vector. outgoing_headers treats that the same as
    // having no body.
    plan.data = std::move(bytes);
  }

  if (auto max = config.find("maxRedirections"); max != config.end() && !max->is_null()) {
    auto value = whole_number(*max, "maxRedirections");
    if (!value)
      return Failure{value.error()};
    // A value of 0 is accepted and stored, which keeps it distinct from an absent field.
    plan.max_redirections = value.value();
  }
  if (auto timeout = config.find("connectTimeout");
      timeout != config.end() && !timeout->is_null()) {
    auto value = whole_number(*timeout, "connectTimeout");
    if (!value)
      return Failure{value.error()};
    plan.connect_timeout_ms = value.value();
  }
  // Only presence counts here: any non-null value, even false or an empty object, sets the flag.
  // danger below follows the same rule.
  if (auto proxy = config.find("proxy"); proxy != config.end() && !proxy->is_null()) {
    plan.proxy = true;
  }
  if (auto danger = config.find("danger"); danger != config.end() && !danger->is_null()) {
    plan.danger = true;
  }
  return plan;
}

// The name is lowered once, so the table, the prefix checks and the override names all match in
// any case. The value is read only for the three method-override names.
bool is_forbidden_header(std::string_view name, std::string_view value) {
  static constexpr std::array<std::string_view, 21> kForbidden = {"accept-charset",
                                                                  "accept-encoding",
                                                                  "access-control-request-headers",
                                                                  "access-control-request-method",
                                                                  "connection",
                                                                  "content-length",
                                                                  "cookie",
                                                                  "cookie2",
                                                                  "date",
                                                                  "dnt",
                                                                  "expect",
                                                                  "host",
                                                                  "keep-alive",
                                                                  "origin",
                                                                  "referer",
                                                                  "set-cookie",
                                                                  "te",
                                                                  "trailer",
                                                                  "transfer-encoding",
                                                                  "upgrade",
                                                                  "via"};
  const std::string key = lower_ascii(name);
  if (std::find(kForbidden.begin(), kForbidden.end(), key) != kForbidden.end())
    return true;
  if (key.starts_with("proxy-") || key.starts_with("sec-"))
    return true;
  if (key == "x-http-method" || key == "x-http-method-override" || key == "x-method-override") {
    // Forbidden when any of the comma-separated methods is.
    std::size_t start = 0;
    // The value is split on commas and each piece is trimmed. For example, "GET, Trace" yields
    // "get" and then "trace", which is forbidden, while "GET,POST" is not. Because the loop runs
    // while start <= size, an empty value or a trailing comma still yields one last empty piece,
    // and that piece matches nothing.
    while (start <= value.size()) {
      auto end = value.find(',', start);
      if (end == std::string_view::npos)
        end = value.size();
      std::string method = lower_ascii(value.substr(start, end - start));
      // When a piece is all blanks, the first erase clears it. find_last_not_of then returns npos,
      // whose +1 wraps to 0, so the second erase does nothing.
      method.erase(0, method.find_first_not_of(" \t"));
      method.erase(method.find_last_not_of(" \t") + 1);
      if (method == "connect" || method == "trace" || method == "track")
        return true;
      start = end + 1;
    }
  }
  return false;
}

// Client headers are filtered first and the transport's own headers are appended after them. A
// client's Content-Length, Accept-Encoding or Origin is forbidden and dropped, so none of them
// ever sits beside the one added here.
std::vector<Header> outgoing_headers(const RequestPlan& plan, std::string_view page_origin,
                                     std::string_view user_agent) {
  std::vector<Header> headers;
  for (const auto& header : plan.headers) {
    if (!is_forbidden_header(header.first, header.second))
      headers.push_back(header);
  }
  const std::string method = lower_ascii(plan.method);
  // An empty data vector counts as no body, so a POST with data [] still gets Content-Length 0.
  // The method is lowered first, so "Put" and "PUT" match as well.
  const bool has_body = plan.data && !plan.data->empty();
  if ((method == "post" || method == "put") && !has_body)
    headers.emplace_back("Content-Length", "0");
  // This check runs on the filtered list. range is not a forbidden name, so any Range header from
  // the client triggers it.
  if (has_header(headers, "range"))
    headers.emplace_back("Accept-Encoding", "identity");
  // A User-Agent from the client is kept, and the transport's value is used only when the client
  // gave none.
  if (!has_header(headers, "user-agent"))
    headers.emplace_back("User-Agent", std::string(user_agent));
  // An empty page origin adds no Origin header at all.
  if (!page_origin.empty())
    headers.emplace_back("Origin", std::string(page_origin));
  return headers;
}

std::string_view reason_phrase(long status) {
  // Only the codes listed below have a phrase; any other code, such as 306 or 299, returns the
  // empty string.
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return "";
  }
}

std::string url_scheme(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0)
    return "";
  const auto scheme = url.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme.front())))
    return "";
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return "";
  }
  return lower_ascii(scheme);
}

}  // namespace noralux::http
