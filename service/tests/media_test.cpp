// Media bytes, archive addresses, subtitles, live streams and the release listing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "service_fixture.hpp"

namespace noralux::service::testing {
namespace {

// These helpers read title details through the API and read the generated media from the cache
// directory. Tests can then compare the bytes the server returns with the bytes on disk.
class Media : public ServiceTest {
 protected:
  // The first file of a title's first audio variant and quality.
  json first_file(const std::string& slug, std::size_t variant = 0) {
    // Indexing assumes the detail has at least one quality, title and file at each level; the
    // variant argument picks the entry in downloads.
    return get("/api/v1/movies/" + slug)
        .envelope["data"]["downloads"][variant]["qualities"][0]["titles"][0]["files"][0];
  }

  static std::string path_of(const std::string& url) {
    return url.substr(url.find('/', std::string("http://").size()));
  }

  std::string disk_bytes(const std::string& clip) {
    // An unopened stream reads nothing, so a missing clip gives an empty string, which the size
    // assertion in the callers then catches.
    std::ifstream in(cache_dir() / "media" / clip, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // An archive file of the catalogue, found by walking the films.
  std::optional<json> archive_file() {
    // per_page=100 puts the films on one page. Only the first file of the first title under each
    // quality is checked; the first whose download_url contains "/archive/" is returned, and
    // nullopt if none is found.
    const auto films = get("/api/v1/movies?type=movie&per_page=100").envelope["data"];
    for (const auto& title : films) {
      const auto detail = get("/api/v1/movies/" + title["slug"].get<std::string>());
      for (const auto& variant : detail.envelope["data"]["downloads"]) {
        for (const auto& quality : variant["qualities"]) {
          const auto& file = quality["titles"][0]["files"][0];
          if (file["download_url"].get<std::string>().find("/archive/") != std::string::npos) {
            return file;
          }
        }
      }
    }
    return std::nullopt;
  }
};

TEST_F(Media, ByteRangesOfAProtectedFile) {
  const auto token = login("demo@noralux.local", "noralux-demo");
  const auto file = first_file("shadows-of-the-city");
  const auto path = path_of(file["download_url"]);
  ASSERT_NE(path.find(".mkv"), std::string::npos);
  const auto bytes = disk_bytes("clip-720.mkv");
  // The advertised size must equal the file on disk, so the range arithmetic below can use
  // bytes.size().
  ASSERT_EQ(file["size_bytes"].get<std::size_t>(), bytes.size());
  const auto size = std::to_string(bytes.size());

  expect_failure_envelope(get(path), 401);

  auto whole = get(path, token);
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.header("Accept-Ranges"), "bytes");
  EXPECT_EQ(whole.header("Content-Type"), "video/x-matroska");
  // EXPECT_TRUE on == keeps gtest from printing both whole bodies when they differ.
  EXPECT_TRUE(whole.body == bytes);

  struct Case {
    const char* range;
    std::size_t first;
    std::size_t last;
  };
  // "bytes=-16" is a suffix range covering the last 16 bytes. For a 1000-byte file it expects
  // "bytes 984-999/1000".
  for (const auto& c :
       {Case{"bytes=0-", 0, bytes.size() - 1}, Case{"bytes=1000-", 1000, bytes.size() - 1},
        Case{"bytes=10-19", 10, 19}, Case{"bytes=-16", bytes.size() - 16, bytes.size() - 1}}) {
    SCOPED_TRACE(c.range);
    auto part = get(path, token, {{"Range", c.range}});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.header("Content-Range"),
              "bytes " + std::to_string(c.first) + "-" + std::to_string(c.last) + "/" + size);
    EXPECT_TRUE(part.body == bytes.substr(c.first, c.last - c.first + 1));
  }
  auto beyond = get(path, token, {{"Range", "bytes=" + size + "-"}});
  EXPECT_EQ(beyond.status, 416);
  EXPECT_EQ(beyond.header("Content-Range"), "bytes */" + size);

  // A strong tag and a date come with every answer; a Range under an If-Range
  // naming another version (or only a date) is answered with the whole file.
  const auto tag = whole.header("ETag");
  // A strong tag is a quoted string with no "W/" prefix.
  ASSERT_TRUE(tag.size() > 2 && tag.front() == '"' && tag.back() == '"') << tag;
  EXPECT_NE(whole.header("Last-Modified").find(" GMT"), std::string::npos);
  struct Validated {
    std::string if_range;
    int status;
  };
  // Only the exact strong tag keeps the range (206). A different tag, the weak form of the same
  // tag, or a date makes the server send the whole file (200).
  for (const auto& c :
       {Validated{tag, 206}, Validated{"\"another\"", 200}, Validated{"W/" + tag, 200},
        Validated{whole.header("Last-Modified"), 200}}) {
    SCOPED_TRACE(c.if_range);
    auto answer = get(path, token, {{"Range", "bytes=1000-"}, {"If-Range", c.if_range}});
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.header("ETag"), tag);
    // For example, a 1000-byte file gives 0 body bytes here with 206, or 1000 bytes with 200.
    EXPECT_EQ(answer.body.size(), c.status == 206 ? bytes.size() - 1000 : bytes.size());
  }

  // Other containers carry their own types.
  const auto dubbed = get("/api/v1/movies/shadows-of-the-city").envelope["data"]["downloads"][2];
  ASSERT_EQ(dubbed["audio_type"], "dubbed");
  const auto webm = dubbed["qualities"][1]["titles"][0]["files"][0]["download_url"];
  // Asking for bytes 0-3 keeps the transfer to four bytes while still returning the headers being
  // checked.
  EXPECT_EQ(get(path_of(webm), token, {{"Range", "bytes=0-3"}}).header("Content-Type"),
            "video/webm");
  // The address names its file: another name under the same id is not found.
  expect_failure_envelope(get(path.substr(0, path.rfind('/')) + "/other.mkv", token), 404);
}

TEST_F(Media, ArchiveFilesThroughAnExpiringAddressWithoutToken) {
  const auto token = login("demo@noralux.local", "noralux-demo");
  const auto file = archive_file();
  ASSERT_TRUE(file.has_value());
  const auto id = (*file)["id"].get<std::string>();
  expect_failure_envelope(get("/api/v1/playback/external-files/" + id), 401);
  auto reply = get("/api/v1/playback/external-files/" + id, token);
  expect_success_envelope(reply);
  const auto url = reply.envelope["data"]["url"].get<std::string>();
  EXPECT_TRUE(reply.envelope["data"]["expires_at"].is_string());
  const auto path = path_of(url);
  // The signed address must work with an empty token, as long as the expiry and signature are
  // intact.
  auto part = get(path, "", {{"Range", "bytes=0-99"}});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body.size(), 100u);
  // A changed expiry or signature is refused.
  auto tampered = path;
  // find("expires=") + 8 is the first character of the expiry value, which is overwritten while
  // the signature is left unchanged.
  tampered.replace(tampered.find("expires=") + 8, 1, "9");
  expect_failure_envelope(get(tampered), 403);
  expect_failure_envelope(get(path.substr(0, path.size() - 4) + "abcd"), 403);
  // A file that is not an archive file has no external address.
  const auto regular = first_file("the-last-orchard")["id"].get<std::string>();
  expect_failure_envelope(get("/api/v1/playback/external-files/" + regular, token), 404);
}

// The offset is in milliseconds and is added to both ends of every cue. The 3.500 → 6.000 cue
// becomes 5.000 → 7.500 at +1500 and 2.000 → 4.500 at -1500.
TEST_F(Media, SubtitlesAreShiftedByTheOffset) {
  const auto token = login("demo@noralux.local", "noralux-demo");
  const auto file = first_file("shadows-of-the-city", 1);
  const auto subtitle = file["subtitles"][0];
  EXPECT_EQ(subtitle["language"], "fa");
  const auto path = path_of(subtitle["playback_url"]);
  expect_failure_envelope(get(path), 401);
  const auto plain = get(path + "?offset=0", token);
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.header("Content-Type"), "text/vtt; charset=utf-8");
  // rfind with position 0 is a prefix test: it returns 0 only when the body starts with WEBVTT.
  EXPECT_EQ(plain.body.rfind("WEBVTT", 0), 0u);
  EXPECT_NE(plain.body.find("00:00:03.500 --> 00:00:06.000"), std::string::npos) << plain.body;
  const auto later = get(path + "?offset=1500", token).body;
  EXPECT_NE(later.find("00:00:05.000 --> 00:00:07.500"), std::string::npos) << later;
  const auto earlier = get(path + "?offset=-1500", token).body;
  EXPECT_NE(earlier.find("00:00:02.000 --> 00:00:04.500"), std::string::npos) << earlier;
  expect_failure_envelope(get(path + "?offset=abc", token), 422);
}

TEST_F(Media, LiveStreamIsASlidingPlaylistWithoutToken) {
  const auto channel = get("/api/v1/live-channels/noralux-news").envelope["data"];
  const auto stream = channel["streams"][0]["id"].get<std::string>();
  const auto base = "/api/v1/live-streams/" + stream;
  const auto first = get(base + "/proxy");
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.header("Content-Type"), "application/vnd.apple.mpegurl");
  EXPECT_EQ(first.body.rfind("#EXTM3U", 0), 0u);
  // A missing ENDLIST tag marks the playlist as live rather than finished.
  EXPECT_EQ(first.body.find("#EXT-X-ENDLIST"), std::string::npos);
  auto sequence_of = [](const std::string& playlist) {
    const auto at = playlist.find("#EXT-X-MEDIA-SEQUENCE:");
    // The number 22 is the length of "#EXT-X-MEDIA-SEQUENCE:"; stoll then reads the digits and
    // stops at the line break.
    return std::stoll(playlist.substr(at + 22));
  };
  const auto before = sequence_of(first.body);
  // Every listed segment is real MPEG-TS (sync byte 0x47 every 188 bytes).
  std::istringstream lines(first.body);
  std::string line;
  int segments = 0;
  while (std::getline(lines, line)) {
    // Segment lines are relative URIs, so they are appended to the stream's base path.
    if (line.rfind("segments/", 0) == 0) {
      const auto segment = get("/api/v1/live-streams/" + stream + "/" + line);
      ASSERT_EQ(segment.status, 200) << line;
      EXPECT_EQ(segment.header("Content-Type"), "video/mp2t");
      ASSERT_GT(segment.body.size(), 188u);
      EXPECT_EQ(segment.body[0], 0x47);
      // Checking bytes 0 and 188 covers the first two transport packets.
      EXPECT_EQ(segment.body[188], 0x47);
      ++segments;
    }
  }
  // Exactly six segments are expected in the playlist window.
  EXPECT_EQ(segments, 6);
  // After just over two seconds the window must have slid, so the media sequence number has grown.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  EXPECT_GT(sequence_of(get(base + "/proxy").body), before);
  // A segment number far outside the window is not served.
  expect_failure_envelope(get(base + "/segments/99999999.ts"), 404);
  expect_failure_envelope(get("/api/v1/live-streams/missing/proxy"), 404);
}

TEST_F(Media, ReleaseListingWithEtagAndInstaller) {
  const std::string listing = "/repos/larklabs/noralux-releases/releases?per_page=20";
  const auto reply = get(listing);
  EXPECT_EQ(reply.status, 200);
  ASSERT_TRUE(reply.envelope.is_array());
  const auto etag = reply.header("ETag");
  ASSERT_FALSE(etag.empty());
  // This is a reference into reply, which stays alive for the whole test.
  const auto& newest_stable = reply.envelope[1];  // the newest entry is a prerelease
  EXPECT_EQ(reply.envelope[0]["prerelease"], true);
  EXPECT_EQ(newest_stable["tag_name"], "v1.0.3");
  EXPECT_EQ(newest_stable["draft"], false);
  // installer starts as null; the is_object assertion below confirms that a matching asset was
  // found.
  json installer;
  for (const auto& asset : newest_stable["assets"]) {
    if (asset["name"] == "Noralux_1.0.3_x64.exe") {
      installer = asset;
    }
  }
  ASSERT_TRUE(installer.is_object());
  EXPECT_EQ(installer["state"], "uploaded");
  const auto url = installer["browser_download_url"].get<std::string>();
  // The download address is built from NORALUX_TEST_WEB_ORIGIN, a value defined for the test
  // build.
  EXPECT_EQ(url, std::string(NORALUX_TEST_WEB_ORIGIN) +
                     "/larklabs/noralux-releases/releases/download/v1.0.3/Noralux_1.0.3_x64.exe");
  const auto download =
      get("/larklabs/noralux-releases/releases/download/v1.0.3/Noralux_1.0.3_x64.exe");
  EXPECT_EQ(download.status, 200);
  // The served installer must be exactly the size the listing advertises.
  EXPECT_EQ(download.body.size(), installer["size"].get<std::size_t>());
  expect_failure_envelope(
      get("/larklabs/noralux-releases/releases/download/v9.9.9/Noralux_9.9.9_x64.exe"), 404);

  // A matching If-None-Match gives 304 with no body; any other tag gives the full listing.
  EXPECT_EQ(get(listing, "", {{"If-None-Match", etag}}).status, 304);
  EXPECT_EQ(get(listing, "", {{"If-None-Match", "\"stale\""}}).status, 200);
  // Publishing changes the list and so its tag.
  expect_success_envelope(post("/api/v1/test/releases", {{"version", "1.0.4"}, {"notes", "تازه"}}),
                          201);
  // After the control API publishes 1.0.4, the old tag no longer matches. The full list comes back
  // with the new release first and a new ETag.
  const auto after = get(listing, "", {{"If-None-Match", etag}});
  EXPECT_EQ(after.status, 200);
  EXPECT_EQ(after.envelope[0]["tag_name"], "v1.0.4");
  EXPECT_NE(after.header("ETag"), etag);
  // Only the configured owner's release listing exists.
  expect_failure_envelope(get("/repos/someone-else/noralux-releases/releases"), 404);
}

TEST_F(Media, ImagesAreGeneratedPerKey) {
  const auto title = get("/api/v1/movies/orbit").envelope["data"];
  // Posters are SVG generated from the title; the body must contain the expected Persian text.
  const auto poster = get(path_of(title["poster_url"]));
  EXPECT_EQ(poster.status, 200);
  EXPECT_EQ(poster.header("Content-Type"), "image/svg+xml");
  EXPECT_NE(poster.body.find("مدار"), std::string::npos);
  // Two different titles must produce different poster bodies.
  EXPECT_NE(poster.body,
            get(path_of(get("/api/v1/movies/signal").envelope["data"]["poster_url"])).body);
  expect_failure_envelope(get("/media/images/poster/no-such-title.svg"), 404);
}

TEST_F(Media, GeneratedMatroskaCarriesItsDurationAndKeyFramesEveryTwoSeconds) {
  for (const char* clip : {"clip-360.mkv", "clip-720.mkv"}) {
    SCOPED_TRACE(clip);
    // Only the first 4096 bytes are read, which is enough to reach the header elements.
    const auto head = disk_bytes(clip).substr(0, 4096);
    EXPECT_EQ(head.substr(0, 4), std::string("\x1A\x45\xDF\xA3"));  // EBML header
    EXPECT_NE(head.find("matroska"), std::string::npos);
    // Segment Info Duration: element 0x4489 holding an 8-byte float of milliseconds.
    const auto at = head.find("\x44\x89\x88");
    ASSERT_NE(at, std::string::npos);
    std::uint64_t bits = 0;
    // The eight bytes are stored big-endian, so they are shifted in most significant first.
    for (int i = 0; i < 8; ++i) {
      bits = bits << 8 | static_cast<unsigned char>(head[at + 3 + i]);
    }
    double duration_ms = 0;
    // memcpy reinterprets the bits as a host double without breaking aliasing rules.
    std::memcpy(&duration_ms, &bits, sizeof duration_ms);
    // The duration must be 30 000 ms, within 100 ms.
    EXPECT_NEAR(duration_ms, 30'000, 100);
  }
  // This reads the live-a playlist directly from disk.
  const auto listing = cache_dir() / "media" / "live-a" / "index.m3u8";
  std::ifstream in(listing);
  std::string line;
  int segments = 0;
  while (std::getline(in, line)) {
    if (line.rfind("#EXTINF:", 0) == 0) {
      // substr(8) skips the "#EXTINF:" prefix, and stod stops at the comma before the title. Each
      // segment must last 2.0 s, within 0.05 s.
      EXPECT_NEAR(std::stod(line.substr(8)), 2.0, 0.05) << line;
      ++segments;
    }
  }
  // Exactly 20 segments are expected.
  EXPECT_EQ(segments, 20);
}

TEST_F(Media, ReadersThatStopReadingDoNotHoldUpTheApi) {
  const auto token = login("demo@noralux.local", "noralux-demo");
  const auto path = path_of(first_file("shadows-of-the-city")["download_url"]);
  // Fifty connections ask for a whole file and then read nothing, so each keeps a
  // worker busy writing into a full socket buffer.
  std::vector<int> sockets;
  for (int i = 0; i < 50; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The connection goes to the service's own port on the loopback address.
    address.sin_port = htons(static_cast<std::uint16_t>(port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // This is a raw HTTP/1.1 request, so no client library reads the response. Each request starts
    // its range at i, so no two are identical.
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                "Authorization: Bearer " + token +
                                "\r\nRange: bytes=" + std::to_string(i) + "-\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    sockets.push_back(fd);
  }
  // The wait gives the server time to start writing into these sockets until their buffers fill.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // These requests must still succeed while all fifty downloads are stalled.
  expect_success_envelope(get("/api/v1/access-policy"));
  expect_success_envelope(get("/api/v1/movies?per_page=5"));
  // Closing the sockets ends the stalled transfers on the server side.
  for (int fd : sockets) {
    ::close(fd);
  }
}

}  // namespace
}  // namespace noralux::service::testing
