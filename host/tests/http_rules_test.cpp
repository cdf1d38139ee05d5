/*
 * Checks the request rules with no network: data URL decoding and its two failure texts, the
 * forbidden-header list, the headers the transport adds, client config parsing, reason phrases and
 * the built-in CA bundle. Most tests run a table of inputs through one function and compare each
 * result, so a new case is one more row.
 */
#include <gtest/gtest.h>

#include "core/http/ca_bundle.hpp"
#include "core/http/data_url.hpp"
#include "core/http/request_rules.hpp"

namespace {

using namespace noralux::http;
using nlohmann::json;

// Takes config by value and returns the copy with one key replaced, so each broken case differs
// from base in exactly one field.
json with(json config, const std::string& key, json value) {
  config[key] = std::move(value);
  return config;
}

std::string text(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

TEST(DataUrl, DecodesPlainAndBase64Bodies) {
  struct Case {
    std::string url, type, body;
  };
  // An empty media type becomes text/plain;charset=US-ASCII, while a bare ;charset=utf-8 keeps
  // that charset on text/plain. The scheme and the base64 marker match in any case, blanks around
  // the marker are allowed, a fragment is cut off, and an invalid escape such as 100% stays
  // literal.
  const Case cases[] = {
      {"data:,Hello%2C%20World!", "text/plain;charset=US-ASCII", "Hello, World!"},
      {"data:text/plain;base64,SGVsbG8=", "text/plain", "Hello"},
      {"data:application/json,{\"a\":1}", "application/json", "{\"a\":1}"},
      {"data:image/png;BASE64,AAEC", "image/png", std::string("\0\1\2", 3)},
      {"data:text/plain; base64 ,aGk", "text/plain", "hi"},  // unpadded, spaced marker
      {"data:;charset=utf-8,x", "text/plain;charset=utf-8", "x"},
      {"data:text/plain,a#fragment", "text/plain", "a"},
      {"DATA:text/plain,100%", "text/plain", "100%"},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_data_url(c.url);
    ASSERT_TRUE(decoded.ok()) << c.url << ": " << decoded.error();
    EXPECT_EQ(decoded.value().content_type, c.type) << c.url;
    EXPECT_EQ(text(decoded.value().bytes), c.body) << c.url;
  }
}

TEST(DataUrl, MalformedUrlsAndBodiesHaveTheirTwoTexts) {
  // A missing comma or a wrong scheme fails processing; a one-character payload, a character
  // outside base64 and excess padding fail decoding.
  const std::pair<std::string, std::string_view> cases[] = {
      {"data:text/plain", kDataUrlProcessText},  {"datum:,x", kDataUrlProcessText},
      {"data:;base64,a", kDataUrlDecodeText},    {"data:;base64,ab*d", kDataUrlDecodeText},
      {"data:;base64,a===", kDataUrlDecodeText},
  };
  for (const auto& [url, message] : cases) {
    const auto decoded = decode_data_url(url);
    ASSERT_FALSE(decoded.ok()) << url;
    EXPECT_EQ(decoded.error(), message) << url;
  }
}

TEST(ForbiddenHeaders, FollowTheFetchList) {
  // Matching ignores case, as Cookie, origin and HOST show.
  for (const char* name : {"Cookie", "origin", "HOST", "Content-Length", "Accept-Encoding",
                           "Connection", "Proxy-Authorization", "Sec-Fetch-Site", "Referer",
                           "Transfer-Encoding", "Keep-Alive", "Set-Cookie"}) {
    EXPECT_TRUE(is_forbidden_header(name, "x")) << name;
  }
  for (const char* name : {"Authorization", "Content-Type", "Range", "Accept", "User-Agent",
                           "X-Requested-With", "Cache-Control"}) {
    EXPECT_FALSE(is_forbidden_header(name, "x")) << name;
  }
  // X-HTTP-Method-Override is judged by its value: the list "GET, trace" is forbidden, while
  // "PATCH" is not.
  EXPECT_TRUE(is_forbidden_header("X-HTTP-Method-Override", "GET, trace"));
  EXPECT_FALSE(is_forbidden_header("X-HTTP-Method-Override", "PATCH"));
}

TEST(OutgoingHeaders, AddTheTransportsOwnHeaders) {
  RequestPlan plan;
  plan.method = "PUT";
  plan.url = "https://api.test/x";
  plan.headers = {{"Origin", "https://evil.test"}, {"Range", "bytes=0-"}, {"X-A", "1"}};
  const auto headers = outgoing_headers(plan, "noralux://app", "noralux-desktop/1.0.2");
  // The plan's allowed headers come first, in their order. After them come Content-Length 0 for
  // the bodyless PUT, Accept-Encoding identity alongside the Range, the user agent, and last the
  // page origin, which replaces the plan's Origin.
  const std::vector<Header> expected = {{"Range", "bytes=0-"},
                                        {"X-A", "1"},
                                        {"Content-Length", "0"},
                                        {"Accept-Encoding", "identity"},
                                        {"User-Agent", "noralux-desktop/1.0.2"},
                                        {"Origin", "noralux://app"}};
  EXPECT_EQ(headers, expected);

  plan.method = "POST";
  plan.data = std::vector<std::uint8_t>{1};
  plan.headers = {{"user-agent", "mine"}};
  // With a body, no Range and its own lowercase user-agent, the plan gets none of those defaults
  // except Origin; the user-agent match ignores case.
  const std::vector<Header> with_body = {{"user-agent", "mine"}, {"Origin", "noralux://app"}};
  EXPECT_EQ(outgoing_headers(plan, "noralux://app", "ua"), with_body);
}

TEST(ClientConfig, DecodesEveryFieldAndRefusesWrongShapes) {
  const json full = {
      {"method", "POST"},
      {"url", "https://api.test/x"},
      {"headers", json::array({json::array({"A", "1"}), json::array({"A", "2"})})},
      {"data", {1, 2, 255}},
      {"maxRedirections", 3},
      {"connectTimeout", 1500},
      {"proxy", {{"all", "http://proxy.test:3128"}}},
  };
  const auto plan = parse_client_config(full);
  ASSERT_TRUE(plan.ok()) << plan.error();
  // Repeated header names stay as separate entries and are not merged.
  EXPECT_EQ(plan.value().headers.size(), 2u);
  EXPECT_EQ(plan.value().data, (std::vector<std::uint8_t>{1, 2, 255}));
  EXPECT_EQ(plan.value().max_redirections, 3);
  EXPECT_EQ(plan.value().connect_timeout_ms, 1500);
  EXPECT_FALSE(plan.value().danger);
  // Noted so the transport can refuse it, as it refuses `danger`.
  EXPECT_TRUE(plan.value().proxy);

  const json base = {{"method", "GET"}, {"url", "https://api.test/"}};
  // Each shape is refused: a non-object, a missing method, a method with a blank, headers as an
  // object, a non-string value, a CRLF inside a value, a byte of 256, data as a string, negative
  // redirects, a fractional timeout, and header names that are not tokens.
  const std::vector<json> broken = {
      json::array(),
      {{"url", "https://api.test/"}},
      with(base, "method", "GE T"),
      with(base, "headers", {{"A", "1"}}),
      with(base, "headers", json::array({json::array({"A", 1})})),
      with(base, "headers", json::array({json::array({"A", "x\r\nB: y"})})),
      with(base, "data", {1, 256}),
      with(base, "data", "abc"),
      with(base, "maxRedirections", -1),
      with(base, "connectTimeout", 1.5),
      // Header names must be HTTP tokens: blanks, tabs or separators could hide
      // a forbidden name from the check or split the header line.
      with(base, "headers", json::array({json::array({"Cookie ", "a=1"})})),
      with(base, "headers", json::array({json::array({" Cookie", "a=1"})})),
      with(base, "headers", json::array({json::array({"Cookie\t", "a=1"})})),
      with(base, "headers", json::array({json::array({"Host:", "evil.test"})})),
      with(base, "headers", json::array({json::array({"X(A)", "1"})})),
      with(base, "headers", json::array({json::array({"Ünicode", "1"})})),
      with(base, "headers", json::array({json::array({"", "1"})})),
  };
  for (const auto& config : broken)
    EXPECT_FALSE(parse_client_config(config).ok()) << config;
  // acceptInvalidCerts parses and only sets danger; refusing it is left to the transport.
  EXPECT_TRUE(
      parse_client_config(with(base, "danger", {{"acceptInvalidCerts", true}})).value().danger);
}

TEST(ReasonPhrase, StandardPhrasesOrEmpty) {
  EXPECT_EQ(reason_phrase(200), "OK");
  EXPECT_EQ(reason_phrase(206), "Partial Content");
  EXPECT_EQ(reason_phrase(302), "Found");
  // An unlisted code yields an empty phrase, not an error.
  EXPECT_EQ(reason_phrase(499), "");
}

}  // namespace

namespace {

TEST(BuiltinCaBundle, HoldsThePublicRootsAsPem) {
  const auto bundle = noralux::http::builtin_ca_bundle();
  std::size_t certificates = 0;
  // Searching from at + 1 counts each marker once and moves past it; a bundle of public roots is
  // expected to hold well over 100.
  for (auto at = bundle.find("-----BEGIN CERTIFICATE-----"); at != std::string_view::npos;
       at = bundle.find("-----BEGIN CERTIFICATE-----", at + 1)) {
    ++certificates;
  }
  EXPECT_GT(certificates, 100u);
  // The text after the last END marker must begin with the certificate end line, so the bundle
  // does not end partway through an entry.
  EXPECT_TRUE(bundle.substr(bundle.rfind("-----END")).starts_with("-----END CERTIFICATE-----"));
}

}  // namespace
