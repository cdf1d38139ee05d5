// The pure pieces: byte ranges, subtitle shifting, the live playlist, search
// folding, origins and the command line.
#include <gtest/gtest.h>

#include "byte_range.hpp"
#include "live_playlist.hpp"
#include "service.hpp"
#include "text.hpp"
#include "webvtt.hpp"

namespace noralux::service {
namespace {

TEST(ByteRange, ResolvesHeadersAgainstTheFileSize) {
  using Kind = ByteRange::Kind;
  struct Case {
    std::optional<std::string> header;
    std::uint64_t size;
    Kind kind;
    std::uint64_t first;
    std::uint64_t last;
  };
  const Case cases[] = {
      {std::nullopt, 1000, Kind::whole, 0, 999},
      {"bytes=0-", 1000, Kind::partial, 0, 999},
      {"bytes=100-", 1000, Kind::partial, 100, 999},
      {"bytes=100-199", 1000, Kind::partial, 100, 199},
      {"bytes=900-5000", 1000, Kind::partial, 900, 999},  // end clipped to the file
      {"bytes=-100", 1000, Kind::partial, 900, 999},
      {"bytes=-5000", 1000, Kind::partial, 0, 999},
      {"bytes=999-", 1000, Kind::partial, 999, 999},
      {"bytes=1000-", 1000, Kind::unsatisfiable, 0, 0},
      {"bytes=5000-6000", 1000, Kind::unsatisfiable, 0, 0},
      {"bytes=-0", 1000, Kind::unsatisfiable, 0, 0},
      {"bytes=0-", 0, Kind::unsatisfiable, 0, 0},
      {"bytes=200-100", 1000, Kind::whole, 0, 999},  // invalid: ignored
      {"items=0-10", 1000, Kind::whole, 0, 999},
      {"bytes=0-1,5-9", 1000, Kind::whole, 0, 999},
      {"bytes=abc-", 1000, Kind::whole, 0, 999},
      {"bytes=99999999999999999999-", 1000, Kind::whole, 0, 999},
  };
  for (const auto& c : cases) {
    const auto header = c.header ? std::optional<std::string_view>(*c.header) : std::nullopt;
    const auto range = resolve_byte_range(header, c.size);
    EXPECT_EQ(range.kind, c.kind) << c.header.value_or("(none)");
    if (c.kind != Kind::unsatisfiable) {
      EXPECT_EQ(range.first, c.first) << c.header.value_or("(none)");
      EXPECT_EQ(range.last, c.last) << c.header.value_or("(none)");
    }
  }
}

TEST(WebVtt, ShiftsCueTimesAndKeepsEverythingElse) {
  const std::string text =
      "WEBVTT\n\nNOTE a comment --> with an arrow-like text\n\n1\n00:00:01.000 --> 00:00:02.500 "
      "align:start\nfirst\n\n2\n00:01:00.000 --> 00:01:01.000\nsecond\nline two\n";
  const auto later = shift_webvtt(text, 2000);
  EXPECT_NE(later.find("00:00:03.000 --> 00:00:04.500 align:start\nfirst"), std::string::npos)
      << later;
  EXPECT_NE(later.find("00:01:02.000 --> 00:01:03.000\nsecond\nline two"), std::string::npos);
  EXPECT_EQ(later.rfind("WEBVTT\n\n", 0), 0u);
  EXPECT_NE(later.find("NOTE a comment"), std::string::npos);
  EXPECT_EQ(shift_webvtt(text, 0), text);
}

TEST(WebVtt, DropsCuesMovedBeforeZeroAndClampsStarts) {
  const std::string text =
      "WEBVTT\n\n1\n00:00:00.500 --> 00:00:01.000\ngone\n\n2\n00:00:01.000 --> "
      "00:00:03.000\nclamped\n\n3\n00:00:05.000 --> 00:00:06.000\nmoved\n";
  const auto earlier = shift_webvtt(text, -1500);
  EXPECT_EQ(earlier.find("gone"), std::string::npos) << earlier;
  EXPECT_NE(earlier.find("00:00:00.000 --> 00:00:01.500\nclamped"), std::string::npos) << earlier;
  EXPECT_NE(earlier.find("00:00:03.500 --> 00:00:04.500\nmoved"), std::string::npos) << earlier;
  EXPECT_EQ(format_vtt_time(3'723'004), "01:02:03.004");
}

TEST(LivePlaylist, SlidesOneSegmentPerSegmentDuration) {
  const LiveLoop loop{5, 2000, 3, 0};
  const auto at_10s = live_playlist(loop, 10'000);
  EXPECT_NE(at_10s.find("#EXT-X-MEDIA-SEQUENCE:2\n"), std::string::npos) << at_10s;
  EXPECT_NE(at_10s.find("segments/4.ts"), std::string::npos);
  EXPECT_EQ(at_10s.find("segments/5.ts"), std::string::npos);  // still being "recorded"
  EXPECT_EQ(at_10s.find("#EXT-X-ENDLIST"), std::string::npos);

  const auto at_12s = live_playlist(loop, 12'000);
  EXPECT_NE(at_12s.find("#EXT-X-MEDIA-SEQUENCE:3\n"), std::string::npos) << at_12s;
  // The loop starts over at sequence 5: a discontinuity precedes it.
  EXPECT_NE(at_12s.find("#EXT-X-DISCONTINUITY\n#EXTINF:2.000,\nsegments/5.ts"), std::string::npos)
      << at_12s;
  EXPECT_NE(live_playlist(loop, 22'000).find("#EXT-X-DISCONTINUITY-SEQUENCE:1\n"),
            std::string::npos);
}

TEST(LivePlaylist, ServesOnlyRecentSegmentsMappedOntoTheLoop) {
  const LiveLoop loop{5, 2000, 3, 0};
  EXPECT_EQ(live_segment_file(loop, 7, 20'000), 2);
  EXPECT_EQ(live_segment_file(loop, 9, 20'000), 4);              // the newest listed
  EXPECT_EQ(live_segment_file(loop, 10, 20'000), std::nullopt);  // not complete yet
  EXPECT_EQ(live_segment_file(loop, 0, 60'000), std::nullopt);   // long gone
  EXPECT_EQ(live_segment_file(loop, -1, 20'000), std::nullopt);
}

TEST(SearchFolding, MatchesPersianAndLatinSpellingVariants) {
  EXPECT_EQ(fold_for_search("Shadows OF  the City"), "shadows of the city");
  // Arabic yeh and kaf, a zero-width non-joiner and direction marks.
  EXPECT_EQ(fold_for_search("\u200Fسايه\u200Cهاي كوچك"), fold_for_search("سایه های کوچک"));
  EXPECT_EQ(fold_for_search("۲۵۰"), "250");
}

TEST(SearchFolding, LikePatternMatchesWildcardsLiterally) {
  EXPECT_EQ(like_containing("city"), "%city%");
  EXPECT_EQ(like_containing(R"(50%_off\)"), R"(%50\%\_off\\%)");
  EXPECT_EQ(like_containing(""), "%%");
}

TEST(Origins, TrustOnlyPlainHostHeaders) {
  EXPECT_EQ(origin_from_host("localhost:8080", "127.0.0.1:1"), "http://localhost:8080");
  EXPECT_EQ(origin_from_host("[::1]:8080", "127.0.0.1:1"), "http://[::1]:8080");
  EXPECT_EQ(origin_from_host("evil.com/\"><script>", "127.0.0.1:1"), "http://127.0.0.1:1");
  EXPECT_EQ(origin_from_host("", "127.0.0.1:1"), "http://127.0.0.1:1");
}

TEST(CommandLine, ReadsOptionsAndRefusesUnknownOnes) {
  const auto parsed = parse_options({"--port", "18080", "--data", "/tmp/x", "--test-mode"});
  ASSERT_TRUE(parsed.options);
  EXPECT_EQ(parsed.options->port, 18080);
  EXPECT_EQ(parsed.options->data_dir, "/tmp/x");
  EXPECT_EQ(parsed.options->media_dir, "/tmp/x/media");
  EXPECT_TRUE(parsed.options->test_mode);

  const auto defaults = parse_options({});
  ASSERT_TRUE(defaults.options);
  EXPECT_EQ(defaults.options->port, 8080);
  EXPECT_FALSE(defaults.options->test_mode);
  EXPECT_FALSE(defaults.options->data_dir.empty());

  for (const auto& bad : std::vector<std::vector<std::string>>{
           {"--port"}, {"--port", "x"}, {"--port", "70000"}, {"--bogus"}, {"--data", ""}}) {
    EXPECT_FALSE(parse_options(bad).options) << bad[0];
  }
}

}  // namespace
}  // namespace noralux::service
