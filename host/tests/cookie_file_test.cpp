#include "core/http/cookie_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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
  const std::time_t later = std::time(nullptr) + 86400;
  const std::string expiry = std::to_string(later);
  const Case cases[] = {
      {"127.0.0.1\tFALSE\t/\tFALSE\t" + expiry + "\tsession\tabc",
       {{"HostOnly", "127.0.0.1"}},
       "session=abc; Path=/; Expires="},
      {".example.test\tTRUE\t/api\tTRUE\t" + expiry + "\tpref\tfa",
       {{"Suffix", "example.test"}},
       "pref=fa; Secure; Path=/api; Domain=example.test; Expires="},
      {"#HttpOnly_api.test\tFALSE\t/\tFALSE\t0\tsid\tx=y",
       {{"HostOnly", "api.test"}},
       "sid=x=y; HttpOnly; Path=/"},
  };
  for (const auto& c : cases) {
    const auto entry = cookie_entry_from_line(c.line);
    ASSERT_TRUE(entry) << c.line;
    EXPECT_EQ((*entry)["domain"], c.domain);
    EXPECT_TRUE((*entry)["raw_cookie"].get<std::string>().starts_with(c.raw))
        << (*entry)["raw_cookie"];
    const auto back = cookie_line_from_entry(*entry);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.line);
  }
  const auto session = cookie_entry_from_line("h.test\tFALSE\t/\tFALSE\t0\ta\tb");
  EXPECT_EQ((*session)["expires"], "SessionEnd");
  const auto persistent = cookie_entry_from_line(cases[0].line);
  EXPECT_EQ((*persistent)["expires"]["AtUtc"], format_rfc3339(later));
}

TEST(CookieLines, UnusableEntriesAreSkipped) {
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
  EXPECT_EQ(parse_rfc3339("1970-01-01T00:00:10Z"), 10);
  EXPECT_EQ(parse_rfc3339("1970-01-01T01:00:10.250+01:00"), 10);
  EXPECT_EQ(parse_rfc3339("1970-01-01T00:00:10-00:30"), 1810);
  EXPECT_EQ(format_rfc3339(86400 + 61), "1970-01-02T00:01:01Z");
  EXPECT_FALSE(parse_rfc3339("yesterday"));
  EXPECT_FALSE(parse_rfc3339("1970-01-01T00:00:10"));
}

TEST_F(CookieFileTest, SavedJarIsReadBackAndMissingOrBrokenFilesAreEmpty) {
  EXPECT_TRUE(load_cookie_file(file()).empty());
  const std::string line =
      "api.test\tFALSE\t/\tFALSE\t" + std::to_string(std::time(nullptr) + 3600) + "\tsid\t1";
  ASSERT_TRUE(save_cookie_file(file(), {line, "#not a cookie"}).ok());
  EXPECT_EQ(load_cookie_file(file()), std::vector<std::string>{line});

  struct stat info {};
  ASSERT_EQ(stat(file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Only the jar itself is left in the folder: the temporary was renamed.
  EXPECT_EQ(std::distance(fs::directory_iterator(file().parent_path()), fs::directory_iterator()),
            1);

  std::ofstream(file()) << "{not json";
  EXPECT_TRUE(load_cookie_file(file()).empty());
}

TEST_F(CookieFileTest, AFailedWriteKeepsThePreviousJar) {
  const std::string line =
      "api.test\tFALSE\t/\tFALSE\t" + std::to_string(std::time(nullptr) + 3600) + "\tsid\t1";
  ASSERT_TRUE(save_cookie_file(file(), {line}).ok());
  // A directory where the temporary file would go makes the write fail.
  fs::create_directories(file().parent_path() / (".cookies.tmp-" + std::to_string(getpid())));
  EXPECT_FALSE(save_cookie_file(file(), {}).ok());
  EXPECT_EQ(load_cookie_file(file()), std::vector<std::string>{line});
}

TEST(DefaultCookieFile, LivesInTheDataFolderOfTheApplication) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::string previous = saved ? saved : "";
  setenv("XDG_DATA_HOME", "/data/home", 1);
  EXPECT_EQ(default_cookie_file("com.larklabs.noralux.desktop"),
            fs::path("/data/home/com.larklabs.noralux.desktop/.cookies"));
  if (saved) {
    setenv("XDG_DATA_HOME", previous.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
