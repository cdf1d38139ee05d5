/*
 * Serves the embedded client from one Brotli-compressed blob indexed by a perfect-hash table.
 * serve_asset turns the request path into a key, tries a fixed list of candidate keys through
 * find_asset, decompresses the matching entry's byte range, and picks a content type by sniffing
 * the decoded bytes first and the requested extension second. find_asset works only when the
 * table's displacements were chosen with exactly this asset_hash.
 */
#include "core/assets/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include "core/text/ascii.hpp"
#include "core/text/utf8.hpp"

namespace noralux::assets {
namespace {

// Percent-decodes, then replaces every invalid UTF-8 byte with U+FFFD.
std::string percent_decode_utf8(std::string_view text) {
  // Invalid byte sequences in the decoded result, such as a lone "%FF", become U+FFFD, so the key
  // is valid UTF-8.
  const std::vector<std::uint8_t> bytes = text::percent_decode(text);
  return text::replace_invalid_utf8(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool starts_with_bytes(std::span<const std::uint8_t> content, std::string_view prefix) {
  return content.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), content.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool looks_like_html(std::span<const std::uint8_t> content) {
  std::size_t i = 0;
  // Skips a UTF-8 byte-order mark before the whitespace.
  if (starts_with_bytes(content, "\xEF\xBB\xBF"))
    i = 3;
  while (i < content.size() && std::isspace(content[i]))
    ++i;
  std::string head;
  // Fourteen is the length of "<!doctype html"; lowercasing lets "<!DOCTYPE HTML>" match too.
  for (; i < content.size() && head.size() < 14; ++i) {
    head += static_cast<char>(std::tolower(content[i]));
  }
  return head.starts_with("<!doctype html") || head.starts_with("<html");
}

std::string_view extension_of(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot in a directory name does not count: "/a.b/c" has no extension, while "/app.min.js" gives
  // ".js".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return {};
  return path.substr(dot);
}

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

Result<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> compressed) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state)
    return Failure{"brotli decoder unavailable"};
  std::vector<std::uint8_t> out;
  // Output is decoded in 64 KiB chunks and appended, so the result grows to the full decoded size.
  std::array<std::uint8_t, 64 * 1024> buffer;
  std::size_t available_in = compressed.size();
  const std::uint8_t* next_in = compressed.data();
  while (true) {
    std::size_t available_out = buffer.size();
    std::uint8_t* next_out = buffer.data();
    const auto result = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in,
                                                      &available_out, &next_out, nullptr);
    // Appended before the result is checked, because the pass that reports success can also
    // produce bytes.
    out.insert(out.end(), buffer.data(), next_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS)
      return out;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT)
      continue;
    // The whole input is supplied at once, so any other result, including a request for more
    // input, means the data is corrupt.
    return Failure{"corrupt compressed asset"};
  }
}

}  // namespace

std::uint32_t asset_hash(std::string_view key, std::uint32_t seed) {
  std::uint32_t h = 2166136261u;
  const auto feed = [&h](std::uint8_t byte) {
    h ^= byte;
    h *= 16777619u;
  };
  // The four seed bytes, low byte first, are fed before the key, so each seed yields a different
  // hash of the same key.
  for (int shift = 0; shift < 32; shift += 8)
    feed(static_cast<std::uint8_t>(seed >> shift));
  for (char c : key)
    feed(static_cast<std::uint8_t>(c));
  // Final avalanche so that nearby seeds spread well.
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  return h;
}

const AssetEntry* find_asset(const AssetTable& table, std::string_view key) {
  // Guards both modulo operations below against division by zero.
  if (table.entries.empty() || table.displacements.empty())
    return nullptr;
  // Two levels: the seed-0 hash picks a bucket, and that bucket's displacement is the seed for the
  // hash that picks the entry slot.
  const std::uint32_t bucket = asset_hash(key, 0) % table.displacements.size();
  const std::uint32_t slot = asset_hash(key, table.displacements[bucket]) % table.entries.size();
  const AssetEntry& entry = table.entries[slot];
  // Any key lands on some slot, so the key comparison is what rejects keys that are not in the
  // table.
  return entry.key == key ? &entry : nullptr;
}

std::string request_key(std::string_view request_path) {
  // The query and fragment are cut before percent-decoding, so an encoded "%3F" stays part of the
  // path.
  const auto end = request_path.find_first_of("?#");
  std::string_view path = request_path.substr(0, end);
  // One trailing slash is removed: "/docs/" becomes "/docs", and "/" becomes empty, which maps to
  // "/index.html".
  if (path.ends_with('/'))
    path.remove_suffix(1);
  std::string decoded = percent_decode_utf8(path);
  if (decoded.empty())
    return "/index.html";
  if (decoded.front() != '/')
    decoded.insert(decoded.begin(), '/');
  return decoded;
}

std::string content_type_for(std::string_view requested_path,
                             std::span<const std::uint8_t> content) {
  if (starts_with_bytes(content, "\x89PNG\r\n\x1A\n"))
    return "image/png";
  if (starts_with_bytes(content, std::string_view("\x00\x01\x00\x00", 4)) ||
      starts_with_bytes(content, "true") || starts_with_bytes(content, "OTTO")) {
    return "application/font-sfnt";
  }
  if (looks_like_html(content))
    return "text/html";
  if (starts_with_bytes(content, std::string_view("\x00\x00\x01\x00", 4))) {
    return "image/vnd.microsoft.icon";
  }
  const std::string_view extension = extension_of(requested_path);
  if (extension == ".js" || extension == ".mjs")
    return "text/javascript";
  if (extension == ".json")
    return "application/json";
  if (extension == ".html")
    return "text/html";
  if (extension == ".css")
    return "text/css";
  if (extension == ".ico")
    return "image/vnd.microsoft.icon";
  if (extension == ".svg")
    return "image/svg+xml";
  if (extension == ".woff2")
    return "font/woff2";
  if (extension == ".wasm")
    return "application/wasm";
  return "application/octet-stream";
}

Result<AssetResponse> serve_asset(const AssetTable& table, std::string_view request_path) {
  const std::string key = request_key(request_path);
  // For "/about" the order is "/about", "/about.html", "/about/index.html", then "/index.html";
  // the last one means an unknown path gets the entry document.
  const std::array<std::string, 4> candidates = {key, key + ".html", key + "/index.html",
                                                 "/index.html"};
  for (const auto& candidate : candidates) {
    const AssetEntry* entry = find_asset(table, candidate);
    if (entry == nullptr)
      continue;
    auto body = decompress(table.blob.subspan(entry->offset, entry->size));
    // A decode failure is returned at once; later candidates are not tried.
    if (!body)
      return Failure{body.error()};
    AssetResponse response;
    // The type uses the requested key, not the matched candidate, and sniffed content wins over
    // the extension.
    response.content_type = content_type_for(key, body.value());
    response.key = candidate;
    response.body = std::move(body).value();
    return response;
  }
  return Failure{"asset not found: " + std::string(request_path)};
}

}  // namespace noralux::assets
