/*
 * Tests the cookie jar layer. Cookie lines in the engine's tab-separated format hold domain,
 * subdomain flag, path, secure flag, expiry, name and value, and they convert to JSON jar entries
 * and back. The tests also cover RFC 3339 time parsing, saving and loading the jar file, and
 * choosing its default path from XDG_DATA_HOME or HOME. Each fixture test gets its own temporary
 * folder, named by process id and test name, which is removed afterwards. The jar sits one folder
 * below that, so a save must create the folder itself.
 */
#include "core/http/cookie_file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

namespace fs = std::filesystem;
using namespace noralux::http;
using nlohmann::json;

class CookieFileTest : public ::testing::Test {
 protected:
  CookieFileTest()
      : dir_(fs::temp_directory_path() /
             ("noralux-jar-" + std::to_string(getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())) {}
  // remove_all also clears whatever a test left behind, symlinks included.
  ~CookieFileTest() override { fs::remove_all(dir_); }
  fs::path file() const { return dir_ / "com.larklabs.noralux.desktop" / ".cookies"; }
  fs::path dir_;
};

TEST(CookieLines, EngineLinesBecomeJarEntriesAndBack) {
  struct Case {
    std::string line;
    json domain;
    std::string raw;
  };
  // The expiry is a day ahead so conversion does not drop the cookie as already expired.
  const std::time_t later = std::time(nullptr) + 86400;
  const std::string expiry = std::to_string(later);
  // A leading dot with TRUE becomes a Suffix domain without the dot, and FALSE becomes HostOnly.
  // The "#HttpOnly_" prefix adds HttpOnly and is stripped from the domain. The value may itself
  // contain "=".
  const Case cases[] = {
      {"127.0.0.1\tFALSE\t/\tFALSE\t" + expiry + "\tsession\tabc",
       {{"HostOnly", "127.0.0.1"}},
       "session=abc; Path=/; Expires="},
      {".example.test\tTRUE\t/api\tTRUE\t" + expiry + "\tpref\tfa",
       {{"Suffix", "example.test"}},
       "pref=fa; Secure; Path=/api; Domain=example.test; Expires="},
      {"#HttpOnly_api.test\tFALSE\t/\tFALSE\t" + expiry + "\tsid\tx=y",
       {{"HostOnly", "api.test"}},
       "sid=x=y; HttpOnly; Path=/; Expires="},
  };
  for (const auto& c : cases) {
    const auto entry = cookie_entry_from_line(c.line);
    ASSERT_TRUE(entry) << c.line;
    EXPECT_EQ((*entry)["domain"], c.domain);
    EXPECT_TRUE((*entry)["raw_cookie"].get<std::string>().starts_with(c.raw))
        << (*entry)["raw_cookie"];
    const auto back = cookie_line_from_entry(*entry);
    ASSERT_TRUE(back);
    // Converting back must rebuild the exact original line, flags and expiry included.
    EXPECT_EQ(*back, c.line);
  }
  // A session cookie is described as one, and never turned back into a cookie.
  const auto session = cookie_entry_from_line("h.test\tFALSE\t/\tFALSE\t0\ta\tb");
  EXPECT_EQ((*session)["expires"], "SessionEnd");
  EXPECT_FALSE(cookie_line_from_entry(*session));
  const auto persistent = cookie_entry_from_line(cases[0].line);
  // A persistent expiry is kept as UTC text formatted from the same seconds.
  EXPECT_EQ((*persistent)["expires"]["AtUtc"], format_rfc3339(later));
}

TEST(CookieLines, UnusableEntriesAreSkipped) {
  // Each entry is refused for a different reason: an absent or empty domain, a raw cookie with no
  // "=", an expiry in the past, a tab in the value that would break the tab-separated line, and a
  // value that is not an object.
  const json entries[] = {
      {{"raw_cookie", "a=b"}, {"path", "/"}, {"domain", "NotPresent"}, {"expires", "SessionEnd"}},
      {{"raw_cookie", "a=b"}, {"path", "/"}, {"domain", "Empty"}, {"expires", "SessionEnd"}},
      {{"raw_cookie", "novalue"},
       {"path", "/"},
       {"domain", {{"HostOnly", "h"}}},
       {"expires", "SessionEnd"}},
      {{"raw_cookie", "a=b"},
       {"path", "/"},
       {"domain", {{"HostOnly", "h"}}},
       {"expires", {{"AtUtc", "2001-01-01T00:00:00Z"}}}},  // expired
      {{"raw_cookie", "a=b\tc"},
       {"path", "/"},
       {"domain", {{"HostOnly", "h"}}},
       {"expires", "SessionEnd"}},
      json::array(),
  };
  for (const auto& entry : entries)
    EXPECT_FALSE(cookie_line_from_entry(entry)) << entry;
}

TEST(Rfc3339, ParsesOffsetsAndFractions) {
  // The offset is subtracted to reach UTC. 01:00:10 at +01:00 is 00:00:10, so 10, with the
  // fraction dropped. At -00:30 it adds 1800, giving 1810.
  EXPECT_EQ(parse_rfc3339("1970-01-01T00:00:10Z"), 10);
  EXPECT_EQ(parse_rfc3339("1970-01-01T01:00:10.250+01:00"), 10);
  EXPECT_EQ(parse_rfc3339("1970-01-01T00:00:10-00:30"), 1810);
  // 86400 seconds is one whole day, and the 61 left over are 00:01:01.
  EXPECT_EQ(format_rfc3339(86400 + 61), "1970-01-02T00:01:01Z");
  EXPECT_FALSE(parse_rfc3339("yesterday"));
  // A time with no zone is refused rather than assumed to be UTC.
  EXPECT_FALSE(parse_rfc3339("1970-01-01T00:00:10"));
}

TEST_F(CookieFileTest, SavedJarIsReadBackAndMissingOrBrokenFilesAreEmpty) {
  // A missing file loads as an empty jar, not as an error.
  EXPECT_TRUE(load_cookie_file(file()).empty());
  const std::string line =
      "api.test\tFALSE\t/\tFALSE\t" + std::to_string(std::time(nullptr) + 3600) + "\tsid\t1";
  // The comment line does not parse as a cookie, so only the real line is stored and read back.
  ASSERT_TRUE(save_cookie_file(file(), {line, "#not a cookie"}).ok());
  EXPECT_EQ(load_cookie_file(file()), std::vector<std::string>{line});

  struct stat info {};
  ASSERT_EQ(stat(file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Only the jar itself is left in the folder: the temporary was renamed.
  EXPECT_EQ(std::distance(fs::directory_iterator(file().parent_path()), fs::directory_iterator()),
            1);

  // Content that is not JSON also loads as empty.
  std::ofstream(file()) << "{not json";
  EXPECT_TRUE(load_cookie_file(file()).empty());
}

TEST_F(CookieFileTest, SessionCookiesEndWithTheLaunch) {
  const std::string lasting =
      "api.test\tFALSE\t/\tFALSE\t" + std::to_string(std::time(nullptr) + 3600) + "\tsid\t1";
  // The session cookie is dropped on save, and only the lasting one is read back.
  ASSERT_TRUE(save_cookie_file(file(), {lasting, "api.test\tFALSE\t/\tFALSE\t0\tsession\t2"}).ok());
  EXPECT_EQ(load_cookie_file(file()), std::vector<std::string>{lasting});
  // A jar written before this rule held session cookies: they are not revived.
  std::ofstream(file()) << json::array({{{"raw_cookie", "session=2"},
                                         {"path", "/"},
                                         {"domain", {{"HostOnly", "api.test"}}},
                                         {"expires", "SessionEnd"}}})
                               .dump();
  EXPECT_TRUE(load_cookie_file(file()).empty());
}

TEST_F(CookieFileTest, AFailedWriteKeepsThePreviousJar) {
  const std::string line =
      "api.test\tFALSE\t/\tFALSE\t" + std::to_string(std::time(nullptr) + 3600) + "\tsid\t1";
  ASSERT_TRUE(save_cookie_file(file(), {line}).ok());
  // Writes beyond a few bytes fail, as on a full disk.
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 16;
  setrlimit(RLIMIT_FSIZE, &small);
  const bool written = save_cookie_file(file(), {line, line}).ok();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_handler);
  EXPECT_FALSE(written);
  // The earlier jar is still intact, so the failed write went to a separate temporary file.
  EXPECT_EQ(load_cookie_file(file()), std::vector<std::string>{line});
  // Nothing half-written is left beside the jar.
  EXPECT_EQ(std::distance(fs::directory_iterator(file().parent_path()), fs::directory_iterator()),
            1);
}

// Symlinks to an outside file are made at the usual temporary names; the save must neither write
// through them nor leave the jar as a link.
TEST_F(CookieFileTest, ALinkPlantedBesideTheJarIsNeverWrittenThrough) {
  fs::create_directories(file().parent_path());
  const auto victim = dir_ / "victim";
  std::ofstream(victim) << "untouched";
  // Every name a predictable writer might use for its temporary file.
  for (const std::string name :
       {std::string(".cookies.tmp"), ".cookies.tmp-" + std::to_string(getpid()),
        std::string(".cookies.new")})
    fs::create_symlink(victim, file().parent_path() / name);
  ASSERT_TRUE(save_cookie_file(file(), {}).ok());
  std::string content;
  std::getline(std::ifstream(victim), content);
  EXPECT_EQ(content, "untouched");
  EXPECT_FALSE(fs::is_symlink(file()));
}

TEST(DefaultCookieFile, LivesInTheUsersDataFolderOrNowhere) {
  struct Case {
    const char* xdg_data_home;  // nullptr: unset
    const char* home;
    std::optional<fs::path> file;
  };
  // XDG_DATA_HOME counts only when it is absolute. Otherwise HOME/.local/share is used, and when
  // HOME is unset, empty or relative there is no path at all.
  const Case cases[] = {
      {"/data/home", "/home/u", fs::path("/data/home/com.larklabs.noralux.desktop/.cookies")},
      {nullptr, "/home/u", fs::path("/home/u/.local/share/com.larklabs.noralux.desktop/.cookies")},
      {"relative", "/home/u",
       fs::path("/home/u/.local/share/com.larklabs.noralux.desktop/.cookies")},
      // No folder of the user's own: not a shared temporary folder either.
      {nullptr, nullptr, std::nullopt},
      {"", "", std::nullopt},
      {nullptr, "relative", std::nullopt},
  };
  const auto keep = [](const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  const auto put = [](const char* name, const char* value) {
    value ? setenv(name, value, 1) : unsetenv(name);
  };
  // The environment belongs to the whole process, so both variables are saved here and restored
  // after the loop.
  const auto saved_xdg = keep("XDG_DATA_HOME");
  const auto saved_home = keep("HOME");
  for (const auto& c : cases) {
    put("XDG_DATA_HOME", c.xdg_data_home);
    put("HOME", c.home);
    EXPECT_EQ(default_cookie_file("com.larklabs.noralux.desktop"), c.file)
        << (c.xdg_data_home ? c.xdg_data_home : "-") << " " << (c.home ? c.home : "-");
  }
  put("XDG_DATA_HOME", saved_xdg ? saved_xdg->c_str() : nullptr);
  put("HOME", saved_home ? saved_home->c_str() : nullptr);
}

}  // namespace
