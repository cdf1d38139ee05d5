// The byte channel's request checks and wire forms, without a web view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/command_message.hpp"

namespace noralux::platform {
namespace {

// The key is twenty characters long, the length the invoke key rendering produces, and
// refuse_channel_request compares the header with it exactly.
constexpr std::string_view kKey = "rK9$z0w]Lm3vQ!a7Xb2c";

// The caller as the web view reports it: label "main", the own origin and page 7, which
// parse_channel_request copies into the invocation.
CallerDocument own_main() {
  return {"main", "noralux://localhost", 7};
}

// A request that passes every check: a POST to the noralux-ipc host with the command
// percent-encoded in the path (%3A is ':' and %7C is '|'), the own Origin header, the key header
// and a JSON body. Each test copies it and breaks one part.
ChannelRequest good_request() {
  ChannelRequest request;
  request.method = "POST";
  request.uri = "noralux-ipc://localhost/plugin%3Awindow%7Cset_fullscreen";
  request.headers = {{"origin", "noralux://localhost"},
                     {"noralux-invoke-key", std::string(kKey)},
                     {"content-type", "application/json"}};
  std::string body = R"({"value":true})";
  request.body.assign(body.begin(), body.end());
  return request;
}

// origin_of lower-cases the scheme and host, drops user info, path, query and fragment, and keeps
// an explicit port and a trailing host dot. It returns an empty string for schemes with no host,
// such as about: and data:.
TEST(OriginOf, KeepsSchemeHostAndPortOnly) {
  struct Case {
    std::string_view url;
    std::string_view origin;
  };
  const Case cases[] = {
      {"noralux://localhost/", "noralux://localhost"},
      {"noralux://localhost/title/4?x=1#y", "noralux://localhost"},
      {"NORALUX://LocalHost", "noralux://localhost"},
      {"http://127.0.0.1:8080/pay", "http://127.0.0.1:8080"},
      {"https://user:pw@pay.example.com/x", "https://pay.example.com"},
      {"noralux://localhost.evil.example/", "noralux://localhost.evil.example"},
      {"http://[::1]:8080/x", "http://[::1]:8080"},
      {"http://localhost.:8080/", "http://localhost.:8080"},
      {"about:blank", ""},
      {"data:text/html,<p>x</p>", ""},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(origin_of(c.url), c.origin) << c.url;
}

TEST(AssetRequestPath, ServesTheOwnHostOnly) {
  struct Case {
    std::string_view uri;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"noralux://localhost", "/"},
      {"noralux://localhost/", "/"},
      {"noralux://localhost?x=1", "/?x=1"},
      {"noralux://localhost/title/4?x=1#top", "/title/4?x=1#top"},
      {"noralux://localhost/assets/%D9%86.js", "/assets/%D9%86.js"},
      // Dot segments are resolved within the origin; the table has no such key.
      {"noralux://localhost/../../etc/passwd", "/etc/passwd"},
      {"NORALUX://LocalHost/index.html", "/index.html"},
      {"noralux://localhost:8080/", std::nullopt},
      {"noralux://user@localhost/", std::nullopt},
      {"noralux://localhost./", std::nullopt},
      {"noralux://localhost.evil.example/", std::nullopt},
      {"noralux://other/", std::nullopt},
      {"noralux-ipc://localhost/", std::nullopt},
      {"http://localhost/", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(asset_request_path(c.uri), c.path) << c.uri;
}

// A request passes only when the caller document is the main view on the own origin and both the
// Origin header and the key header match. Identity failures give 403, a wrong method gives 405,
// and any other address (host, port, user info or scheme) gives 404.
TEST(ChannelChecks, AcceptOnlyTheOwnPageWithTheKey) {
  EXPECT_FALSE(refuse_channel_request(good_request(), own_main(), kKey).has_value());

  struct Case {
    std::string name;
    ChannelRequest request;
    CallerDocument caller;
    int status;
  };
  std::vector<Case> cases;
  {
    auto request = good_request();
    // A default-constructed CallerDocument is refused even when the request itself would pass.
    cases.push_back({"another view (a pop-up)", request, CallerDocument{}, 403});
  }
  {
    // The main view showing a remote page: its Origin header would be the remote one,
    // but even a forged header is not enough.
    auto request = good_request();
    cases.push_back({"main view on a remote page", request,
                     CallerDocument{"main", "https://pay.example.com", 7}, 403});
  }
  {
    auto request = good_request();
    request.headers["origin"] = "https://pay.example.com";
    cases.push_back({"remote Origin header (an iframe)", request, own_main(), 403});
  }
  {
    auto request = good_request();
    request.headers.erase("origin");
    cases.push_back({"no Origin header", request, own_main(), 403});
  }
  {
    auto request = good_request();
    request.headers["noralux-invoke-key"] = "AAAAAAAAAAAAAAAAAAAA";
    cases.push_back({"another launch's key", request, own_main(), 403});
  }
  {
    auto request = good_request();
    request.headers.erase("noralux-invoke-key");
    cases.push_back({"no key", request, own_main(), 403});
  }
  {
    auto request = good_request();
    request.headers["noralux-invoke-key"] = std::string(kKey) + " ";
    cases.push_back({"key with a trailing blank", request, own_main(), 403});
  }
  {
    auto request = good_request();
    request.method = "GET";
    cases.push_back({"GET", request, own_main(), 405});
  }
  for (const char* uri :
       {"noralux-ipc://elsewhere/desktop_platform", "noralux-ipc://localhost:1/desktop_platform",
        "noralux-ipc://x@localhost/desktop_platform", "noralux://localhost/desktop_platform"}) {
    auto request = good_request();
    request.uri = uri;
    cases.push_back({std::string("another address ") + uri, request, own_main(), 404});
  }
  for (const auto& c : cases) {
    const auto refusal = refuse_channel_request(c.request, c.caller, kKey);
    ASSERT_TRUE(refusal.has_value()) << c.name;
    EXPECT_EQ(refusal->status, c.status) << c.name;
    // No CORS header: the page learns nothing but a failed load.
    for (const auto& [name, value] : refusal->headers) {
      EXPECT_NE(name, "Access-Control-Allow-Origin") << c.name;
    }
  }
}

// The decoded command keeps its ':' and '|' and the JSON body becomes args. The window label,
// origin and page come from the caller document, not from the request.
TEST(ChannelParse, DecodesCommandArgumentsAndCaller) {
  auto call = parse_channel_request(good_request(), own_main());
  ASSERT_TRUE(call.ok()) << call.error();
  EXPECT_EQ(call.value().command, "plugin:window|set_fullscreen");
  EXPECT_EQ(call.value().args, nlohmann::json({{"value", true}}));
  EXPECT_FALSE(call.value().has_raw_body);
  ASSERT_TRUE(call.value().invoke_key.has_value());
  EXPECT_EQ(*call.value().invoke_key, kKey);
  EXPECT_EQ(call.value().window_label, "main");
  EXPECT_EQ(call.value().page_origin, "noralux://localhost");
  EXPECT_EQ(call.value().page, 7u);
}

// A non-JSON content type keeps the body as raw bytes, including 0 and bytes that are invalid
// UTF-8, and args is still an object rather than null.
TEST(ChannelParse, RawBodiesStayBytes) {
  auto request = good_request();
  request.headers["content-type"] = "application/octet-stream";
  request.body = {0, 255, '{', 0x80};
  auto call = parse_channel_request(request, own_main());
  ASSERT_TRUE(call.ok()) << call.error();
  EXPECT_TRUE(call.value().has_raw_body);
  EXPECT_EQ(call.value().raw_body, (std::vector<std::uint8_t>{0, 255, '{', 0x80}));
  EXPECT_TRUE(call.value().args.is_object());
}

// An empty JSON body parses to {} instead of failing as malformed JSON.
TEST(ChannelParse, EmptyJsonBodyIsNoArguments) {
  auto request = good_request();
  request.body.clear();
  auto call = parse_channel_request(request, own_main());
  ASSERT_TRUE(call.ok()) << call.error();
  EXPECT_EQ(call.value().args, nlohmann::json::object());
}

// Bad JSON, an empty command, a truncated escape, and UTF-8 that is invalid or overlong after
// decoding all fail with the "malformed command message: " prefix, so none of them reaches the
// dispatcher.
TEST(ChannelParse, BadInputGetsAReplyText) {
  struct Case {
    std::string name;
    std::string uri;
    std::string body;
  };
  const Case cases[] = {
      {"malformed JSON", "noralux-ipc://localhost/desktop_platform", "{\"value\":"},
      {"no command", "noralux-ipc://localhost/", "{}"},
      {"bad escape", "noralux-ipc://localhost/desk%2", "{}"},
      {"invalid UTF-8 in the name", "noralux-ipc://localhost/%C3%28", "{}"},
      {"overlong UTF-8", "noralux-ipc://localhost/%C0%AF", "{}"},
  };
  for (const auto& c : cases) {
    auto request = good_request();
    request.uri = c.uri;
    request.body.assign(c.body.begin(), c.body.end());
    auto call = parse_channel_request(request, own_main());
    ASSERT_FALSE(call.ok()) << c.name;
    EXPECT_TRUE(call.error().starts_with("malformed command message: ")) << c.name;
  }
}

// percent_decode_strict decodes every escape (%20 to a blank, %5F to '_') and makes no case or
// whitespace changes. So "desktop%5Fplatform" becomes the valid name while the other two stay
// wrong, and multi-byte UTF-8 escapes decode to text.
TEST(ChannelParse, NamesAreKeptByteForByte) {
  // Case and trailing blanks survive decoding, so the dispatcher can refuse them.
  for (std::string_view encoded :
       {"Desktop_platform", "desktop_platform%20", "desktop%5Fplatform"}) {
    auto request = good_request();
    request.uri = "noralux-ipc://localhost/" + std::string(encoded);
    auto call = parse_channel_request(request, own_main());
    ASSERT_TRUE(call.ok()) << encoded;
    EXPECT_EQ(call.value().command, percent_decode_strict(encoded).value());
  }
  EXPECT_EQ(percent_decode_strict("desktop_platform%20").value(), "desktop_platform ");
  EXPECT_EQ(percent_decode_strict("%D8%B3%D9%84%D8%A7%D9%85").value(), "سلام");
}

// Returns the first header whose name matches exactly, case included, or an empty string when
// there is none, which the tests read as "not present".
std::string header_value(const ChannelResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name)
      return value;
  }
  return {};
}

// Noralux-Reply tells the reader how to take the body. It is JSON text (with "null" for a null
// value and non-ASCII kept unescaped), the raw bytes as given, or the error message as plain text.
// Every kind carries CORS headers for the own origin and exposes Noralux-Reply so the page can
// read it.
TEST(ChannelResponseForm, EachReplyKindSaysHowToReadIt) {
  const auto json = channel_response(ipc::json_reply(nlohmann::json{{"a", "نور"}}));
  EXPECT_EQ(json.status, 200);
  EXPECT_EQ(header_value(json, "Noralux-Reply"), "json");
  EXPECT_EQ(std::string(json.body.begin(), json.body.end()), R"({"a":"نور"})");

  const auto null = channel_response(ipc::json_reply(nullptr));
  EXPECT_EQ(std::string(null.body.begin(), null.body.end()), "null");

  const auto bytes = channel_response(ipc::bytes_reply({1, 0, 2}));
  EXPECT_EQ(bytes.status, 200);
  EXPECT_EQ(header_value(bytes, "Noralux-Reply"), "bytes");
  EXPECT_EQ(bytes.body, (std::vector<std::uint8_t>{1, 0, 2}));

  const auto error = channel_response(ipc::error_reply("Command x not found"));
  EXPECT_EQ(header_value(error, "Noralux-Reply"), "error");
  EXPECT_EQ(std::string(error.body.begin(), error.body.end()), "Command x not found");

  for (const auto* response : {&json, &null, &bytes, &error}) {
    EXPECT_EQ(header_value(*response, "Access-Control-Allow-Origin"), "noralux://localhost");
    EXPECT_EQ(header_value(*response, "Access-Control-Expose-Headers"), "Noralux-Reply");
  }
}

// A string holding an invalid UTF-8 sequence is serialised with a replacement instead of throwing,
// so the body still parses as JSON.
TEST(ChannelResponseForm, InvalidUtf8InAJsonValueIsReplacedNotThrown) {
  const auto response = channel_response(ipc::json_reply(std::string("a\xC3(b")));
  EXPECT_EQ(header_value(response, "Noralux-Reply"), "json");
  const std::string text(response.body.begin(), response.body.end());
  EXPECT_TRUE(nlohmann::json::accept(text)) << text;
}

}  // namespace
}  // namespace noralux::platform
