#include <gtest/gtest.h>

#include "core/acl/permissions.hpp"
#include "core/scope/url_scope.hpp"

namespace noralux::acl {
namespace {

const PermissionTable& table() {
  static const PermissionTable shipped = PermissionTable::shipped(
      {"https://api.noralux.example/api/v1", "https://api.github.example", "larklabs"});
  return shipped;
}

TEST(PermissionTable, HoldsTheShippedGrant) {
  EXPECT_EQ(table().size(), 98u);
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
    EXPECT_FALSE(table().check("main", true, refused)) << refused;
  }
}

TEST(PermissionTable, OnlyTheMainWindowsOwnContent) {
  EXPECT_TRUE(table().check("main", true, "plugin:app|version"));
  EXPECT_FALSE(table().check("main", false, "plugin:app|version"));
  for (std::string_view label : {"Main", "main2", "popup", "", "mai"}) {
    EXPECT_FALSE(table().check(label, true, "plugin:app|version")) << label;
  }
  EXPECT_TRUE(table().check("main", true, "plugin:http|fetch")->scope);
  EXPECT_FALSE(table().check("main", true, "plugin:app|version")->scope);
}

struct ScopeCase {
  std::string_view url;
  bool allowed;
};

class HttpScope : public ::testing::TestWithParam<ScopeCase> {};

TEST_P(HttpScope, MatchesTheThreeAllowPatterns) {
  EXPECT_EQ(table().http_scope().allows(GetParam().url), GetParam().allowed) << GetParam().url;
}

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

TEST(UrlParts, ParsesWhatPatternsCompare) {
  const auto url = scope::parse_url("  HTTPS://u:p@Example.COM:443/a/./b/../c?q=1#h\n");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->protocol, "https");
  EXPECT_EQ(url->username, "u");
  EXPECT_EQ(url->password, "p");
  EXPECT_EQ(url->hostname, "example.com");
  EXPECT_EQ(url->port, "");
  EXPECT_EQ(url->pathname, "/a/c");
  EXPECT_EQ(url->search, "q=1");
  EXPECT_EQ(url->hash, "h");
  EXPECT_FALSE(scope::parse_url("http://host:99999/"));
  EXPECT_FALSE(scope::parse_url("http://ho st/"));
}

}  // namespace
}  // namespace noralux::acl
