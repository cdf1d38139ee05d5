// The pure pieces: byte ranges, subtitle shifting, the live playlist, search
// folding, origins and the command line.
#include <gtest/gtest.h>

#include "byte_range.hpp"
#include "live_playlist.hpp"
#include "live_segment.hpp"
#include "service.hpp"
#include "text.hpp"
#include "webvtt.hpp"

namespace noralux::service {
namespace {

// Each case resolves a Range header against a file size. On 1000 bytes, "bytes=-100" gives
// 900..999 and "bytes=-5000" is clipped to 0..999. A start at or past the size, "-0", or any range
// on an empty file is unsatisfiable. Reversed, non-byte, multi-range, non-numeric or overflowing
// headers are ignored, and the whole file is served.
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
    // The optional view points into the case's own string, which lives for the whole loop pass.
    const auto header = c.header ? std::optional<std::string_view>(*c.header) : std::nullopt;
    const auto range = resolve_byte_range(header, c.size);
    EXPECT_EQ(range.kind, c.kind) << c.header.value_or("(none)");
    // An unsatisfiable result carries no meaningful bounds, so first and last are compared only
    // for the other kinds.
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
  // A 2000 ms shift moves 00:00:01.000 to 00:00:03.000 and 00:00:02.500 to 00:00:04.500 and keeps
  // the cue settings. The NOTE block containing "-->" must come through unchanged rather than
  // being read as a cue.
  const auto later = shift_webvtt(text, 2000);
  EXPECT_NE(later.find("00:00:03.000 --> 00:00:04.500 align:start\nfirst"), std::string::npos)
      << later;
  EXPECT_NE(later.find("00:01:02.000 --> 00:01:03.000\nsecond\nline two"), std::string::npos);
  EXPECT_EQ(later.rfind("WEBVTT\n\n", 0), 0u);
  EXPECT_NE(later.find("NOTE a comment"), std::string::npos);
  // A zero shift must return the text byte for byte.
  EXPECT_EQ(shift_webvtt(text, 0), text);
}

TEST(WebVtt, DropsCuesMovedBeforeZeroAndClampsStarts) {
  const std::string text =
      "WEBVTT\n\n1\n00:00:00.500 --> 00:00:01.000\ngone\n\n2\n00:00:01.000 --> "
      "00:00:03.000\nclamped\n\n3\n00:00:05.000 --> 00:00:06.000\nmoved\n";
  // With -1500 ms, cue 1 (0.5 to 1.0 s) would end at -0.5 s and is dropped. Cue 2 (1.0 to 3.0 s)
  // would start at -0.5 s, so its start is clamped to 0 and it ends at 1.5 s. Cue 3 becomes 3.5 to
  // 4.5 s.
  const auto earlier = shift_webvtt(text, -1500);
  EXPECT_EQ(earlier.find("gone"), std::string::npos) << earlier;
  EXPECT_NE(earlier.find("00:00:00.000 --> 00:00:01.500\nclamped"), std::string::npos) << earlier;
  EXPECT_NE(earlier.find("00:00:03.500 --> 00:00:04.500\nmoved"), std::string::npos) << earlier;
  // 3,723,004 ms is 3,600,000 (1 h) + 120,000 (2 min) + 3,000 (3 s) + 4.
  EXPECT_EQ(format_vtt_time(3'723'004), "01:02:03.004");
}

TEST(LivePlaylist, SlidesOneSegmentPerSegmentDuration) {
  // The expectations fit 2000 ms segments and a window of three listed segments. At 10 s, sequence
  // 5 is in progress (10,000 / 2000), so sequences 2 to 4 are listed.
  const LiveLoop loop{5, 2000, 3, 0};
  const auto at_10s = live_playlist(loop, 10'000);
  EXPECT_NE(at_10s.find("#EXT-X-MEDIA-SEQUENCE:2\n"), std::string::npos) << at_10s;
  EXPECT_NE(at_10s.find("segments/4.ts"), std::string::npos);
  EXPECT_EQ(at_10s.find("segments/5.ts"), std::string::npos);  // still being "recorded"
  EXPECT_EQ(at_10s.find("#EXT-X-ENDLIST"), std::string::npos);

  // At 12 s, sequence 6 is in progress and the window moves to 3..5. Sequence 5 begins a new pass
  // over the loop yet follows 4 with a plain EXTINF line.
  const auto at_12s = live_playlist(loop, 12'000);
  EXPECT_NE(at_12s.find("#EXT-X-MEDIA-SEQUENCE:3\n"), std::string::npos) << at_12s;
  // The loop starts over at sequence 5 on a clock that runs on: one timeline, no
  // discontinuity (this web view's media pipeline stalls at one).
  EXPECT_NE(at_12s.find("segments/4.ts\n#EXTINF:2.000,\nsegments/5.ts"), std::string::npos)
      << at_12s;
  // At 22 s the loop has been passed more than once, and still no discontinuity tag appears.
  EXPECT_EQ(live_playlist(loop, 22'000).find("DISCONTINUITY"), std::string::npos);
}

TEST(LivePlaylist, ServesOnlyRecentSegmentsMappedOntoTheLoop) {
  const LiveLoop loop{5, 2000, 3, 0};
  // At 20 s, sequence 10 is in progress and 7 to 9 are listed. A listed sequence maps to its loop
  // file modulo 5, so 7 gives 2 and 9 gives 4. Sequence 10 is incomplete, sequence 0 at 60 s left
  // the window long ago, and negative sequences are refused.
  EXPECT_EQ(live_segment_file(loop, 7, 20'000), 2);
  EXPECT_EQ(live_segment_file(loop, 9, 20'000), 4);              // the newest listed
  EXPECT_EQ(live_segment_file(loop, 10, 20'000), std::nullopt);  // not complete yet
  EXPECT_EQ(live_segment_file(loop, 0, 60'000), std::nullopt);   // long gone
  EXPECT_EQ(live_segment_file(loop, -1, 20'000), std::nullopt);
}

// One transport packet: a PCR in the adaptation field, then the start of a video PES
// with both timestamps; or a PAT, whose payload also starts a unit.
std::string pes_packet(std::uint64_t pcr, std::uint64_t pts, std::uint64_t dts) {
  // The packet starts as 188 bytes of 0xFF, so every byte not written below is filler that must
  // survive unchanged.
  std::string packet(188, '\xFF');
  // put writes the low byte of each value into consecutive positions, so callers pass values
  // shifted right to select the bits they want.
  const auto put = [&packet](std::size_t at, std::initializer_list<std::uint64_t> bytes) {
    for (const auto value : bytes) {
      packet[at++] = static_cast<char>(value & 0xFF);
    }
  };
  put(0, {0x47, 0x41, 0x00, 0x30, 7, 0x10});
  // Bytes 6 to 9 hold bits 32 to 1 of the 33-bit PCR base, and the top bit of byte 10 holds bit 0.
  // The other bits of bytes 10 and 11 are fixed.
  put(6, {pcr >> 25, pcr >> 17, pcr >> 9, pcr >> 1, ((pcr & 1) << 7) | 0x7E, 0x00});
  put(12, {0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, 0x80, 0xC0, 10});
  // A timestamp takes five bytes. The first holds a 4-bit prefix, bits 32 to 30 and a marker. Then
  // come bits 29 to 22, bits 21 to 15 with a marker, bits 14 to 7, and bits 6 to 0 with a marker.
  const auto timestamp = [&put](std::size_t at, std::uint64_t prefix, std::uint64_t v) {
    put(at, {(prefix << 4) | (((v >> 30) & 7) << 1) | 1, v >> 22, (((v >> 15) & 0x7F) << 1) | 1,
             v >> 7, ((v & 0x7F) << 1) | 1});
  };
  // PTS goes at byte 21 with prefix 3, DTS at byte 26 with prefix 1.
  timestamp(21, 3, pts);
  timestamp(26, 1, dts);
  return packet;
}

// Reverses that layout, dropping the prefix and marker bits to give the 33-bit value.
std::uint64_t read_timestamp(const std::string& bytes, std::size_t at) {
  const auto b = [&bytes, at](std::size_t i) { return static_cast<std::uint8_t>(bytes[at + i]); };
  return (static_cast<std::uint64_t>((b(0) >> 1) & 7) << 30) | (std::uint64_t{b(1)} << 22) |
         (std::uint64_t{static_cast<std::uint8_t>(b(2) >> 1)} << 15) | (std::uint64_t{b(3)} << 7) |
         (b(4) >> 1);
}

// Reads bytes at to at+3 as bits 32 to 1 of the PCR base and takes bit 0 from the top of the fifth
// byte.
std::uint64_t read_pcr(const std::string& bytes, std::size_t at) {
  std::uint64_t base = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    base = (base << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  }
  return (base << 1) | (static_cast<std::uint8_t>(bytes[at + 4]) >> 7);
}

TEST(LiveSegment, EveryPassOfTheLoopContinuesTheClock) {
  const LiveLoop loop{20, 2000, 6, 0};
  // The shift counts whole passes over the loop. Sequences 0 to 19 are pass 0, and sequence 45
  // lies in pass 2 (45 / 20), giving twice the one-pass shift.
  EXPECT_EQ(live_timestamp_shift(loop, 0), 0);
  EXPECT_EQ(live_timestamp_shift(loop, 19), 0);
  EXPECT_EQ(live_timestamp_shift(loop, 20), 3'600'000);  // one 40 s loop on the 90 kHz clock
  EXPECT_EQ(live_timestamp_shift(loop, 45), 7'200'000);
}

TEST(LiveSegment, MovesClockReferencesAndPesTimestampsAndNothingElse) {
  constexpr std::uint64_t kWrap = std::uint64_t{1} << 33;
  struct Case {
    std::uint64_t pcr, pts, dts;
    std::int64_t ticks;
    std::uint64_t want_pcr, want_pts, want_dts;
  };
  for (const auto& c : {
           // Case 1 adds 3,600,000 to each value: 110,000 becomes 3,710,000. In case 2, 2^33 - 1 +
           // 25 is 2^33 + 24, kept modulo 2^33 as 24. In case 3, carries cross byte and marker
           // boundaries: 0x0FFFFFFFF + 1 sets bit 32.
           Case{110'000, 128'090, 125'090, 3'600'000, 3'710'000, 3'728'090, 3'725'090},
           Case{kWrap - 1, kWrap - 10, kWrap - 20, 25, 24, 15, 5},  // wraps at 2^33
           Case{0x1'2345'6789, 0x1'0000'0001, 0x0'FFFF'FFFF, 1, 0x1'2345'678A, 0x1'0000'0002,
                0x1'0000'0000},
       }) {
    auto bytes = pes_packet(c.pcr, c.pts, c.dts);
    const auto before = bytes;
    shift_transport_timestamps(bytes, c.ticks);
    EXPECT_EQ(read_pcr(bytes, 6), c.want_pcr);
    EXPECT_EQ(read_timestamp(bytes, 21), c.want_pts);
    EXPECT_EQ(read_timestamp(bytes, 26), c.want_dts);
    // Prefixes, marker bits and the PCR extension stay; everything else is untouched.
    EXPECT_EQ(bytes[21] & 0xF1, before[21] & 0xF1);
    EXPECT_EQ(bytes[26] & 0xF1, before[26] & 0xF1);
    EXPECT_EQ(bytes[10] & 0x7F, before[10] & 0x7F);
    EXPECT_EQ(bytes.substr(31), before.substr(31));
  }

  // A packet continuing a unit, a PAT, and a trailing partial packet keep their bytes.
  auto continuation = pes_packet(5, 5, 5);
  continuation[1] = 0x01;  // no unit start
  continuation[3] = 0x10;  // payload only: the "PES header" is plain payload
  std::string pat(188, '\xFF');
  const std::string pat_start = {'\x47', '\x40', '\x00', '\x10', '\x00', '\x00', '\xB0', '\x0D'};
  pat.replace(0, pat_start.size(), pat_start);
  // The 100-byte tail is shorter than a packet, so it must stay as it is even though it begins
  // like a PES packet.
  auto stream = continuation + pat + pes_packet(7, 7, 7).substr(0, 100);
  const auto before = stream;
  shift_transport_timestamps(stream, 90'000);
  EXPECT_EQ(stream, before);
}

TEST(SearchFolding, MatchesPersianAndLatinSpellingVariants) {
  // Latin text is lowercased, and the double space collapses to one.
  EXPECT_EQ(fold_for_search("Shadows OF  the City"), "shadows of the city");
  // Arabic yeh and kaf, a zero-width non-joiner and direction marks.
  EXPECT_EQ(fold_for_search("\u200Fسايه\u200Cهاي كوچك"), fold_for_search("سایه های کوچک"));
  // Persian digits fold to ASCII digits.
  EXPECT_EQ(fold_for_search("۲۵۰"), "250");
}

TEST(SearchFolding, LikePatternMatchesWildcardsLiterally) {
  EXPECT_EQ(like_containing("city"), "%city%");
  // %, _ and the backslash are each escaped with a backslash so they match literally.
  EXPECT_EQ(like_containing(R"(50%_off\)"), R"(%50\%\_off\\%)");
  // An empty string gives "%%", which matches any text.
  EXPECT_EQ(like_containing(""), "%%");
}

TEST(Origins, TrustOnlyPlainHostHeaders) {
  // A host with a port, including a bracketed IPv6 address, becomes an http origin. A host with
  // characters outside a host name, or an empty one, falls back to the second argument.
  EXPECT_EQ(origin_from_host("localhost:8080", "127.0.0.1:1"), "http://localhost:8080");
  EXPECT_EQ(origin_from_host("[::1]:8080", "127.0.0.1:1"), "http://[::1]:8080");
  EXPECT_EQ(origin_from_host("evil.com/\"><script>", "127.0.0.1:1"), "http://127.0.0.1:1");
  EXPECT_EQ(origin_from_host("", "127.0.0.1:1"), "http://127.0.0.1:1");
}

TEST(CommandLine, ReadsOptionsAndRefusesUnknownOnes) {
  // Without --media, the media folder is data_dir/media.
  const auto parsed = parse_options({"--port", "18080", "--data", "/tmp/x", "--test-mode"});
  ASSERT_TRUE(parsed.options);
  EXPECT_EQ(parsed.options->port, 18080);
  EXPECT_EQ(parsed.options->data_dir, "/tmp/x");
  EXPECT_EQ(parsed.options->media_dir, "/tmp/x/media");
  EXPECT_TRUE(parsed.options->test_mode);

  // With no arguments, the port is 8080, test mode is off, and some data folder is still chosen.
  const auto defaults = parse_options({});
  ASSERT_TRUE(defaults.options);
  EXPECT_EQ(defaults.options->port, 8080);
  EXPECT_FALSE(defaults.options->test_mode);
  EXPECT_FALSE(defaults.options->data_dir.empty());

  // Each line must be refused: a flag without its value, a non-numeric port, a port above 65535,
  // an unknown flag, and an empty data folder.
  for (const auto& bad : std::vector<std::vector<std::string>>{
           {"--port"}, {"--port", "x"}, {"--port", "70000"}, {"--bogus"}, {"--data", ""}}) {
    EXPECT_FALSE(parse_options(bad).options) << bad[0];
  }
}

}  // namespace
}  // namespace noralux::service
