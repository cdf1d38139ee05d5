/*
 * Tests the permission table built from three allowed bases and the URL scope it carries. table()
 * builds that table once, and every test reads it. The tests check three things. First, which
 * commands a window may call, keyed on the window label and on whether the page is the window's
 * own content. Second, which URLs the HTTP scope allows. Third, how ParsedUrl normalises or
 * refuses text, and how redirect_target resolves a Location header against the current URL before
 * applying the same scope a first request gets.
 */
#include <gtest/gtest.h>

#include "core/acl/permissions.hpp"
#include "core/scope/url_scope.hpp"

namespace noralux::acl {
namespace {

// A function-local static: it is built on the first call and shared by every test afterwards.
const PermissionTable& table() {
  static const PermissionTable shipped = PermissionTable::shipped(
      {"https://api.noralux.example/api/v1", "https://api.github.example", "larklabs"});
  return shipped;
}

// The exact count pins the whole grant, so adding or dropping any command fails here until this
// number changes with it.
TEST(PermissionTable, HoldsTheShippedGrant) {
  // 98 before the media relay's two commands (register_source, release_source),
  // then the six download commands.
  EXPECT_EQ(table().size(), 106u);
  // Download start carries a scope object, unlike plain commands such as app version below.
  EXPECT_NE(table().check("main", true, "plugin:downloads|start")->scope, nullptr);
  for (std::string_view allowed :
       {"plugin:app|version", "plugin:window|is_fullscreen", "plugin:window|set_fullscreen",
        "plugin:event|listen", "plugin:event|unlisten", "plugin:http|fetch",
        "plugin:http|fetch_send", "plugin:http|fetch_read_body", "plugin:http|fetch_cancel",
        "plugin:http|fetch_cancel_body", "plugin:window|internal_toggle_maximize",
        "plugin:tray|set_visible", "plugin:menu|set_as_windows_menu_for_nsapp"}) {
    EXPECT_TRUE(table().check("main", true, allowed)) << allowed;
  }
  // A page cannot move, resize, hide, close or retitle the window.
  for (std::string_view refused :
       {"plugin:window|set_size", "plugin:window|close", "plugin:window|hide",
        "plugin:window|set_title", "plugin:window|set_position", "plugin:window|destroy",
        "plugin:webview|set_webview_size", "plugin:http|fetch ", "plugin:HTTP|fetch",
        "plugin:fs|read_file", "set_access_token", ""}) {
    // Matching is exact text: a trailing space or a capitalised plugin name is refused like any
    // command outside the grant, and so is the empty string.
    EXPECT_FALSE(table().check("main", true, refused)) << refused;
  }
}

// The second argument says whether the page is the window's own content; a false there fails even
// for the label "main".
TEST(PermissionTable, OnlyTheMainWindowsOwnContent) {
  EXPECT_TRUE(table().check("main", true, "plugin:app|version"));
  EXPECT_FALSE(table().check("main", false, "plugin:app|version"));
  // Labels are compared exactly, so a different case, an extra suffix, a truncation, another
  // window or an empty label are all refused.
  for (std::string_view label : {"Main", "main2", "popup", "", "mai"}) {
    EXPECT_FALSE(table().check(label, true, "plugin:app|version")) << label;
  }
  // Only commands that reach the network carry an HTTP scope; a pure query such as app version has
  // none.
  EXPECT_TRUE(table().check("main", true, "plugin:http|fetch")->scope);
  EXPECT_FALSE(table().check("main", true, "plugin:app|version")->scope);
}

struct ScopeCase {
  std::string_view url;
  bool allowed;
};

class HttpScope : public ::testing::TestWithParam<ScopeCase> {};

TEST_P(HttpScope, MatchesTheThreeAllowPatterns) {
  // Each URL goes through the HTTP scope alone, with no command check in between.
  EXPECT_EQ(table().http_scope().allows(GetParam().url), GetParam().allowed) << GetParam().url;
}

// The API host matches over HTTPS on any path, with its host compared case-insensitively and port
// 443 counted as the default. The loopback entry matches only plain HTTP, only the name localhost
// and only port 8080. The releases entry matches only the given owner's repository, and only its
// releases path or paths below it.
INSTANTIATE_TEST_SUITE_P(
    Urls, HttpScope,
    ::testing::Values(
        ScopeCase{"https://api.noralux.example/api/v1/titles?page=2", true},
        ScopeCase{"https://api.noralux.example", true},
        ScopeCase{"https://API.Noralux.example:443/media/1.mkv#t=3", true},
        ScopeCase{"http://api.noralux.example/api/v1/titles", false},  // plain HTTP
        ScopeCase{"https://api.noralux.example:8443/api/v1", false},
        ScopeCase{"https://evil.api.noralux.example/", false},
        ScopeCase{"https://api.noralux.example.evil.test/", false},
        ScopeCase{"https://api.noralux.example@evil.test/", false},  // userinfo, not host
        ScopeCase{"http://localhost:8080/api/v1/titles", true},
        ScopeCase{"http://LOCALHOST:8080/", true}, ScopeCase{"http://localhost:8081/api/v1", false},
        ScopeCase{"http://localhost/api/v1", false},
        ScopeCase{"https://localhost:8080/api/v1", false},
        ScopeCase{"http://127.0.0.1:8080/api/v1", false},
        ScopeCase{"https://api.github.example/repos/larklabs/noralux-releases/releases", true},
        ScopeCase{"https://api.github.example/repos/larklabs/noralux-releases/releases?per_page=20",
                  true},
        ScopeCase{"https://api.github.example/repos/larklabs/noralux-releases/releases/latest",
                  true},
        ScopeCase{"https://api.github.example/repos/larklabs/other/releases", false},
        ScopeCase{"https://api.github.example/repos/someone/noralux-releases/releases", false},
        ScopeCase{"https://api.github.example/repos/larklabs/noralux-releases", false},
        ScopeCase{"http://api.github.example/repos/larklabs/noralux-releases/releases", false},
        // Dot segments resolve before matching, as any URL parser does.
        ScopeCase{"https://api.github.example/repos/larklabs/noralux-releases/releases/../../x",
                  false},
        ScopeCase{
            "https://api.github.example/repos/larklabs/noralux-releases/releases/%2e%2e/%2E%2e/x",
            false},
        ScopeCase{"https://api.github.example/repos/larklabs/noralux-releases/releases\\..\\..\\x",
                  false},
        ScopeCase{"ftp://api.noralux.example/", false}, ScopeCase{"data:text/plain,hi", false},
        ScopeCase{"not a url", false}, ScopeCase{"https://", false}));

TEST(ParsedUrl, ReadsWhatPatternsCompare) {
  // Parsing lowercases the scheme and host, keeps the explicit port, and resolves dot segments:
  // "/a/./b/../c" becomes "/a/c". Query and fragment are stored without their "?" and "#".
  const auto url = scope::ParsedUrl::parse("HTTPS://Example.COM:443/a/./b/../c?q=1#h");
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(url.value().scheme(), "https");
  EXPECT_EQ(url.value().host(), "example.com");
  EXPECT_EQ(url.value().port(), 443);
  EXPECT_EQ(url.value().path(), "/a/c");
  EXPECT_EQ(url.value().query(), "q=1");
  EXPECT_EQ(url.value().fragment(), "h");
  // An IPv6 host keeps its brackets, and an absent path reads as "/".
  EXPECT_EQ(scope::ParsedUrl::parse("http://[::1]:8080").value().host(), "[::1]");
  EXPECT_EQ(scope::ParsedUrl::parse("http://h").value().path(), "/");
  // Refused inputs: a port above 65535, a space in the host, leading whitespace, userinfo, a
  // backslash, a scheme without "//", a missing host, a relative path, and percent-encoded dot
  // segments, which are rejected rather than resolved.
  for (std::string_view refused :
       {"http://host:99999/", "http://ho st/", "  https://example.com/", "https://u:p@example.com/",
        "https://example.com\\x", "mailto:a@example.com", "https://", "/relative/path",
        "https://example.com/a/%2e%2e/b"}) {
    EXPECT_FALSE(scope::ParsedUrl::parse(refused)) << refused;
  }
}

TEST(RedirectTarget, ResolvesThenChecksLikeAFirstAddress) {
  const auto& scope = table().http_scope();
  const auto from =
      scope::ParsedUrl::parse("https://api.noralux.example/api/v1/titles?page=2").value();
  struct Case {
    std::string_view location;
    std::string_view target;  // "" when refused
  };
  // Relative locations resolve against "/api/v1/titles". "other" replaces the last segment, giving
  // "/api/v1/other". "../../" climbs from "/api/v1/" to the root, giving "/media/1.mp4". A
  // location starting with "//" keeps the current scheme, https.
  const Case cases[] = {
      {"/api/v1/other", "https://api.noralux.example/api/v1/other"},
      {"other?x=1", "https://api.noralux.example/api/v1/other?x=1"},
      {"../../media/1.mp4", "https://api.noralux.example/media/1.mp4"},
      {"//api.noralux.example/x", "https://api.noralux.example/x"},
      {"http://localhost:8080/api", ""},  // HTTPS never falls back to plain HTTP
      {"https://evil.test/", ""},
      {"//evil.test/", ""},
      {"https://api.noralux.example\\@evil.test/", ""},
      {"https://api.noralux.example@evil.test/", ""},
      {"/a/%2e%2e/%2e%2e/x", ""},
  };
  for (const auto& c : cases) {
    const auto next = scope::redirect_target(from, c.location, scope);
    // A refused case yields no value and is compared as the empty text.
    EXPECT_EQ(next ? next.value().text() : "", c.target) << c.location;
  }
  // The downgrade gets its own message even though the loopback target is inside the scope, so
  // scope membership alone does not let a redirect through.
  EXPECT_EQ(scope::redirect_target(from, "http://localhost:8080/api", scope).error(),
            "redirect from https to http refused: http://localhost:8080/api");
  EXPECT_EQ(scope::redirect_target(from, "https://evil.test/", scope).error(),
            "url not allowed on the configured scope: https://evil.test/");
  // Plain HTTP to plain HTTP within the scope is followed.
  const auto local = scope::ParsedUrl::parse("http://localhost:8080/a").value();
  // A plain HTTP origin may still redirect to plain HTTP inside the scope.
  EXPECT_TRUE(scope::redirect_target(local, "/b", scope));
}

}  // namespace
}  // namespace noralux::acl
