#pragma once
// The wire form of a command between the page's bridge script and the host, as
// pure functions (no GTK or WebKit types), so they can be checked alone.
//
// Byte channel "noralux-ipc://localhost/<percent-encoded command>": the page POSTs
// the arguments as the body, either raw bytes (Content-Type
// application/octet-stream) or JSON (application/json), with the invoke key in the
// "Noralux-Invoke-Key" header. The answer's "Noralux-Reply" header says how to read
// the body: "json", "bytes" or "error" (UTF-8 text).
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ipc/invocation.hpp"
#include "core/ipc/reply.hpp"
#include "core/result.hpp"

namespace noralux::platform {

inline constexpr std::string_view kAssetScheme = "noralux";
inline constexpr std::string_view kChannelScheme = "noralux-ipc";
inline constexpr std::string_view kOwnHost = "localhost";
inline constexpr std::string_view kOwnOrigin = "noralux://localhost";
inline constexpr std::string_view kKeyHeader = "Noralux-Invoke-Key";
inline constexpr std::string_view kReplyHeader = "Noralux-Reply";
// Larger argument bodies are refused with a reply instead of being read.
inline constexpr std::size_t kMaxArgumentBytes = 256 * 1024 * 1024;

// The document a command came from, as the host knows it (never as the page says).
struct CallerDocument {
  std::string window_label;
  std::string origin;  // "scheme://host[:port]" of the document's URL
  ipc::PageId page = 0;
};

// "scheme://host[:port]" of an absolute URL, lower-cased scheme and host; the
// empty string for a URL without an authority (about:blank, data:...).
std::string origin_of(std::string_view url);

// A request to the byte channel, as the scheme handler received it.
struct ChannelRequest {
  std::string method;
  std::string uri;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::vector<std::uint8_t> body;
};

// What the scheme handler answers.
struct ChannelResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

// The checks that run before anything else: the request comes from the host's own
// origin (the browser-set Origin header and the calling document agree) and
// carries this launch's key. A refusal answer carries no CORS headers, so the page
// learns nothing beyond a failed load.
std::optional<ChannelResponse> refuse_channel_request(const ChannelRequest& request,
                                                      const CallerDocument& caller,
                                                      std::string_view invoke_key);

// Decodes a request that passed the checks; a failure is a reply text.
Result<ipc::Invocation> parse_channel_request(ChannelRequest request, const CallerDocument& caller);

// The answer to the page for one reply (CORS headers for the own origin).
ChannelResponse channel_response(ipc::Reply reply);

// The asset path of a request to the own scheme: "noralux://localhost/<path>" ->
// "/<path>" with query and fragment kept (the asset lookup drops them); nullopt for
// any other host, so only the one origin serves the client.
std::optional<std::string> asset_request_path(std::string_view uri);

// Percent-decodes a URL path segment; nullopt on a bad escape or invalid UTF-8.
std::optional<std::string> percent_decode_strict(std::string_view text);

}  // namespace noralux::platform
