/*
 * Checks the release-download address rules. download_prefix joins a web origin and an owner into
 * a fixed release-download path that ends in "v". is_download_address accepts a URL only when it
 * is that prefix, then one version tag, then the x64 installer file named for that same version.
 * The case table pins down which variations are refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/installer/download_address.hpp"

namespace {

using namespace noralux::installer;

// A trailing slash on the origin must not produce a double slash, so both forms give the same
// prefix.
TEST(DownloadAddress, PrefixComesFromTheWebOriginAndOwner) {
  EXPECT_EQ(download_prefix("https://github.com", "larklabs"),
            "https://github.com/larklabs/noralux-releases/releases/download/v");
  EXPECT_EQ(download_prefix("https://github.com/", "larklabs"),
            "https://github.com/larklabs/noralux-releases/releases/download/v");
}

// A version is three dot-separated ASCII numbers with no leading zeros (02 and 007 fail); the
// cases allow six digits in a part (999999) and refuse seven (1234567). The tag after "v" and the
// version inside the file name must match exactly, so 1.0.3 with Noralux_1.0.4 fails.
TEST(DownloadAddress, AcceptsOnlyTheReleaseInstallerOfOneVersion) {
  const std::string prefix = download_prefix("https://github.com", "larklabs");
  const std::string base = "https://github.com/larklabs/noralux-releases/releases/download/v";
  struct Case {
    std::string url;
    bool accepted;
  };
  const Case cases[] = {
      {base + "1.0.3/Noralux_1.0.3_x64.exe", true},
      {base + "1.0.2/Noralux_1.0.2_x64.exe", true},
      {base + "10.20.300/Noralux_10.20.300_x64.exe", true},
      {base + "0.0.0/Noralux_0.0.0_x64.exe", true},
      {base + "999999.0.1/Noralux_999999.0.1_x64.exe", true},
      // another version's file under the tag
      {base + "1.0.3/Noralux_1.0.4_x64.exe", false},
      // anything after the file name
      {base + "1.0.3/Noralux_1.0.3_x64.exe?x=1", false},
      {base + "1.0.3/Noralux_1.0.3_x64.exe/", false},
      {base + "1.0.3/Noralux_1.0.3_x64.exe#top", false},
      {base + "1.0.3/Noralux_1.0.3_x64.exe/more", false},
      // version rule
      {base + "1.007.3/Noralux_1.007.3_x64.exe", false},
      {base + "1.0.1234567/Noralux_1.0.1234567_x64.exe", false},
      {base + "1.02.3/Noralux_1.02.3_x64.exe", false},
      {base + "1.0/Noralux_1.0_x64.exe", false},
      {base + "1.0.2.4/Noralux_1.0.2.4_x64.exe", false},
      {base + "1.0.x/Noralux_1.0.x_x64.exe", false},
      {base + "1..2/Noralux_1..2_x64.exe", false},
      {base + "1.0.-2/Noralux_1.0.-2_x64.exe", false},
      {base + "1.0.２/Noralux_1.0.２_x64.exe", false},  // non-ASCII digit
      // file name
      {base + "1.0.3/noralux_1.0.3_x64.exe", false},
      {base + "1.0.3/Noralux_1.0.3_x86.exe", false},
      {base + "1.0.3/", false},
      {base + "1.0.3", false},
      {base, false},
      {"", false},
      // other hosts, owners, repositories, schemes
      {"https://evil.example/larklabs/noralux-releases/releases/download/v1.0.3/"
       "Noralux_1.0.3_x64.exe",
       false},
      {"https://github.com/other/noralux-releases/releases/download/v1.0.3/Noralux_1.0.3_x64.exe",
       false},
      {"https://github.com/larklabs/other-repo/releases/download/v1.0.3/Noralux_1.0.3_x64.exe",
       false},
      {"http://github.com/larklabs/noralux-releases/releases/download/v1.0.3/"
       "Noralux_1.0.3_x64.exe",
       false},
      {"https://github.com.evil.example/larklabs/noralux-releases/releases/download/v1.0.3/"
       "Noralux_1.0.3_x64.exe",
       false},
      {"HTTPS://GITHUB.COM/larklabs/noralux-releases/releases/download/v1.0.3/"
       "Noralux_1.0.3_x64.exe",
       false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_download_address(c.url, prefix), c.accepted) << c.url;
}

}  // namespace
