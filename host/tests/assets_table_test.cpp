/*
 * Tests the embedded asset table supplied by fixture_assets. find_asset looks keys up exactly.
 * serve_asset first decodes the request path with request_key, after dropping its query and
 * fragment. It then tries the key itself, the key plus ".html", and the key plus "/index.html",
 * and finally falls back to "/index.html". Bodies come out decompressed, and content_type_for
 * picks a type from the bytes first and the extension second.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/assets/asset_table.hpp"

namespace noralux::assets {
const AssetTable& fixture_assets();

namespace {

// The body is a byte sequence; it is copied into a string only so it can be compared with text.
std::string text_of(const AssetResponse& response) {
  return {response.body.begin(), response.body.end()};
}

TEST(AssetTable, EveryEmbeddedKeyIsFoundAtItsOwnSlot) {
  const AssetTable& table = fixture_assets();
  ASSERT_EQ(table.entries.size(), 12u);
  for (const AssetEntry& entry : table.entries) {
    // Each entry must be found at its own address, which proves the table's hash slots and
    // displacements place every key.
    EXPECT_EQ(find_asset(table, entry.key), &entry) << entry.key;
  }
  // Lookup adds nothing: no leading or trailing slash, no ".html", and no case folding.
  for (std::string_view absent : {"", "/", "/index", "/INDEX.HTML", "/index.html/", "index.html"}) {
    EXPECT_EQ(find_asset(table, absent), nullptr) << absent;
  }
}

struct RequestCase {
  std::string_view path;
  std::string_view served_key;
  std::string_view content_type;
};

class AssetRequest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(AssetRequest, AnswersWithFallbacksAndContentType) {
  const RequestCase& c = GetParam();
  // The served key shows which fallback answered the request, not just the path that was asked
  // for.
  const auto response = serve_asset(fixture_assets(), c.path);
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response.value().key, c.served_key);
  EXPECT_EQ(response.value().content_type, c.content_type);
}

// Only one trailing slash is dropped, so "//" in the middle or at the end finds nothing and falls
// back to "/index.html". Decoding turns "..%2F" into ".." and still only ever names table keys,
// never files.
INSTANTIATE_TEST_SUITE_P(
    Paths, AssetRequest,
    ::testing::Values(
        RequestCase{"/", "/index.html", "text/html"}, RequestCase{"", "/index.html", "text/html"},
        RequestCase{"/index", "/index.html", "text/html"},  // the ".html" fallback
        RequestCase{"/about", "/about.html", "text/html"},
        RequestCase{"/docs", "/docs/index.html", "text/html"},
        RequestCase{"/docs/", "/docs/index.html", "text/html"},    // one trailing slash dropped
        RequestCase{"/downloads/42", "/index.html", "text/html"},  // a client route
        RequestCase{"/title/7?tab=cast#top", "/index.html", "text/html"},
        RequestCase{"/assets/main-abc123.js", "/assets/main-abc123.js", "text/javascript"},
        RequestCase{"/assets/main-abc123.js?v=2#x", "/assets/main-abc123.js", "text/javascript"},
        RequestCase{"/fonts/Vazirmatn-Regular.ttf", "/fonts/Vazirmatn-Regular.ttf",
                    "application/font-sfnt"},
        RequestCase{"/assets/mark-1a2b.png", "/assets/mark-1a2b.png", "image/png"},
        RequestCase{"/favicon.ico", "/favicon.ico", "image/vnd.microsoft.icon"},
        RequestCase{"/build.json", "/build.json", "application/json"},
        RequestCase{"/assets/style.css", "/assets/style.css", "text/css"},
        RequestCase{"/name%20with%20space.txt", "/name with space.txt", "application/octet-stream"},
        RequestCase{"/%D9%81%DB%8C%D9%84%D9%85.txt", "/فیلم.txt", "application/octet-stream"},
        RequestCase{"/notes", "/notes", "application/octet-stream"},
        // Neither ".." nor NUL nor broken UTF-8 reaches outside the table.
        RequestCase{"/../../etc/passwd", "/index.html", "text/html"},
        RequestCase{"/assets/..%2F..%2Findex.html", "/index.html", "text/html"},
        RequestCase{"/index.html%00.js", "/index.html", "text/html"},
        RequestCase{"/%FF%FE", "/index.html", "text/html"},
        RequestCase{"/assets//main-abc123.js//", "/index.html", "text/html"}));

// Every percent escape decodes, "%2F" included. Each byte that is not valid UTF-8 becomes U+FFFD.
// Text that looks like an escape but is not one stays as written, and an embedded NUL passes
// through unchanged.
TEST(AssetRequestKey, DecodesAndReplacesInvalidUtf8) {
  EXPECT_EQ(request_key("/a%2Fb"), "/a/b");
  EXPECT_EQ(request_key("/x%FFy"), "/x\xEF\xBF\xBDy");
  EXPECT_EQ(request_key("/x%C3"), "/x\xEF\xBF\xBD");  // truncated sequence
  // An encoded surrogate is invalid UTF-8, so each of its three bytes becomes its own replacement
  // character.
  EXPECT_EQ(request_key("/x%ED%A0%80"), "/x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(request_key("/bad%zz"), "/bad%zz");  // not an escape: kept
  EXPECT_EQ(request_key(std::string_view("/a\0b", 4)), std::string("/a\0b", 4));
}

TEST(AssetRequest, ServesTheDecompressedBytes) {
  const auto response = serve_asset(fixture_assets(), "/assets/main-abc123.js");
  ASSERT_TRUE(response);
  // The stored bytes are compressed; the expected text shows the body has been expanded.
  EXPECT_EQ(text_of(response.value()), "console.log(\"main\");\n");
}

TEST(AssetRequest, FailsWhenNothingMatchesAtAll) {
  // With no entries even the "/index.html" fallback misses, so the error names the path that was
  // asked for.
  const AssetTable empty{};
  const auto response = serve_asset(empty, "/missing");
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(), "asset not found: /missing");
}

TEST(AssetRequest, FailsOnACorruptEntry) {
  static const std::uint8_t garbage[] = {0xFF, 0xFF, 0xFF, 0xFF};
  // One entry points at four bytes that do not decompress, and "/" reaches that entry through the
  // index fallback.
  static const AssetEntry entries[] = {{"/index.html", 0, 4}};
  static const std::uint32_t displacements[] = {1};
  // One entry and one bucket: any seed lands on slot 0.
  const AssetTable table{entries, displacements, garbage};
  // A broken entry yields an error instead of a body.
  EXPECT_FALSE(serve_asset(table, "/"));
}

TEST(ContentType, SignatureWinsOverExtension) {
  const std::string html = "  <!DOCTYPE HTML><html>";
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(html.data()),
                                            html.size());
  // Leading spaces before the doctype do not stop the sniff, and the HTML signature outranks the
  // ".js" extension.
  EXPECT_EQ(content_type_for("/page.js", bytes), "text/html");
  EXPECT_EQ(content_type_for("/x.unknown", {}), "application/octet-stream");
  // The dot sits in a folder name, so the file itself has no extension.
  EXPECT_EQ(content_type_for("/dir.v2/file", {}), "application/octet-stream");
}

}  // namespace
}  // namespace noralux::assets
