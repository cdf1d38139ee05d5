/*
 * Turns requests on the command scheme into ipc::Invocation values, and turns replies back into
 * HTTP-style responses, with GLib's GUri doing all address parsing. refuse_channel_request runs
 * first and checks caller origin, Origin header, invoke key, method and address in that order, so
 * the first failure picks the status. parse_channel_request then decodes the command name and
 * body. channel_response maps each reply kind to a status, a content type and the reply-kind
 * header the page script reads, plus CORS headers that let the page read it.
 */
#include "platform/linux/command_message.hpp"

#include <type_traits>

#include "core/text/ascii.hpp"
#include "core/text/utf8.hpp"
#include "platform/linux/gobject_ptr.hpp"

namespace noralux::platform {
namespace {

constexpr std::string_view kMalformed = "malformed command message: ";

// An absolute address split by GLib, percent escapes left as they are. nullopt
// for anything that is not an absolute URI.
GUriPtr parse_address(std::string_view url) {
  // GUri needs a NUL-terminated string, which a string_view does not promise.
  const std::string text(url);
  return GUriPtr(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
}

std::string host_of(GUri* uri) {
  const gchar* host = g_uri_get_host(uri);
  return host != nullptr ? text::lower_ascii(host) : std::string();
}

// Whether `uri` is exactly "<scheme>://localhost" with no user, no port.
bool is_own_authority(GUri* uri, std::string_view scheme) {
  // A port of -1 means the address names none; the host is compared lowercased, so a capitalised
  // localhost still matches.
  return g_uri_get_scheme(uri) == scheme && g_uri_get_userinfo(uri) == nullptr &&
         g_uri_get_port(uri) == -1 && host_of(uri) == kOwnHost;
}

ChannelResponse refusal(int status, std::string_view text) {
  ChannelResponse response;
  response.status = status;
  response.content_type = "text/plain; charset=utf-8";
  response.body.assign(text.begin(), text.end());
  return response;
}

// Header names are looked up lowercased, so the request's map must hold lowercase keys.
const std::string* header(const ChannelRequest& request, std::string_view name) {
  const auto it = request.headers.find(text::lower_ascii(name));
  return it == request.headers.end() ? nullptr : &it->second;
}

// "noralux-ipc://localhost/<command>" -> the encoded command; nullopt otherwise.
std::optional<std::string> channel_path(std::string_view uri) {
  const GUriPtr parsed = parse_address(uri);
  if (!parsed || !is_own_authority(parsed.get(), kChannelScheme))
    return std::nullopt;
  const std::string_view path = g_uri_get_path(parsed.get());
  // An address with nothing after the authority has an empty path and is refused here.
  if (!path.starts_with('/'))
    return std::nullopt;
  // "/get_access_token" gives "get_access_token", still percent-encoded; a query is not part of
  // the path.
  return std::string(path.substr(1));
}

}  // namespace

std::string origin_of(std::string_view url) {
  const GUriPtr parsed = parse_address(url);
  if (!parsed)
    return {};
  // Credentials, path, query and fragment are not part of an origin.
  const std::string host = host_of(parsed.get());
  if (host.empty())
    return {};
  GCharPtr origin(g_uri_join(G_URI_FLAGS_ENCODED, g_uri_get_scheme(parsed.get()), nullptr,
                             host.c_str(), g_uri_get_port(parsed.get()), "", nullptr, nullptr));
  return origin ? std::string(origin.get()) : std::string();
}

std::optional<std::string> percent_decode_strict(std::string_view text) {
  auto decoded = text::percent_decode_strict(text);
  // Refuses malformed escapes and decoded bytes that are not valid UTF-8.
  if (!decoded || !text::is_valid_utf8(*decoded))
    return std::nullopt;
  return decoded;
}

std::optional<ChannelResponse> refuse_channel_request(const ChannelRequest& request,
                                                      const CallerDocument& caller,
                                                      std::string_view invoke_key) {
  // The document must be the host's own content, and the browser's Origin header
  // must agree: a request from any other page is refused before it is read.
  const std::string* origin = header(request, "origin");
  if (caller.origin != kOwnOrigin || origin == nullptr || *origin != kOwnOrigin) {
    return refusal(403, "forbidden origin");
  }
  const std::string* key = header(request, kKeyHeader);
  // A missing key header and a wrong one get the same answer.
  if (key == nullptr || *key != invoke_key)
    return refusal(403, "invalid invoke key");
  // Checked after origin and key, so a GET with a bad key gets 403 rather than 405.
  if (request.method != "POST")
    return refusal(405, "method not allowed");
  if (!channel_path(request.uri))
    return refusal(404, "not found");
  return std::nullopt;
}

Result<ipc::Invocation> parse_channel_request(ChannelRequest request,
                                              const CallerDocument& caller) {
  const auto path = channel_path(request.uri);
  if (!path)
    return Failure{std::string(kMalformed) + "no command name"};
  auto command = percent_decode_strict(*path);
  // An address ending right after the slash decodes to an empty name and is refused.
  if (!command || command->empty())
    return Failure{std::string(kMalformed) + "bad command name"};
  // The size limit is checked only after the name has decoded.
  if (request.body.size() > kMaxArgumentBytes) {
    return Failure{std::string(kMalformed) + "too large"};
  }

  ipc::Invocation call;
  call.command = std::move(*command);
  if (const std::string* key = header(request, kKeyHeader))
    call.invoke_key = *key;
  call.window_label = caller.window_label;
  call.page_origin = caller.origin;
  call.page = caller.page;

  const std::string* type = header(request, "content-type");
  // The media type is the part before any ';', lowercased: "Application/JSON; charset=utf-8" gives
  // "application/json"; spaces are not trimmed.
  const std::string media = type ? text::lower_ascii(type->substr(0, type->find(';'))) : "";
  if (media == "application/json") {
    // An empty JSON body leaves args at the Invocation's default.
    if (!request.body.empty()) {
      call.args = nlohmann::json::parse(request.body.begin(), request.body.end(), nullptr,
                                        /*allow_exceptions=*/false);
      if (call.args.is_discarded())
        return Failure{std::string(kMalformed) + "not JSON"};
    }
  } else {
    // Any other or missing content type takes the body as raw bytes with an empty args object, so
    // named argument readers find nothing.
    call.raw_body = std::move(request.body);
    call.has_raw_body = true;
    call.args = nlohmann::json::object();
  }
  return call;
}

ChannelResponse channel_response(ipc::Reply reply) {
  ChannelResponse response;
  const auto add_cors = [&response](std::string_view kind) {
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(kOwnOrigin));
    response.headers.emplace_back("Access-Control-Expose-Headers", std::string(kReplyHeader));
    response.headers.emplace_back(std::string(kReplyHeader), std::string(kind));
  };
  std::visit(
      [&](auto& value) {
        using Kind = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Kind, ipc::JsonReply>) {
          // Invalid UTF-8 inside a JSON value is replaced rather than thrown.
          const std::string text =
              value.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
          response.content_type = "application/json";
          response.body.assign(text.begin(), text.end());
          add_cors("json");
        } else if constexpr (std::is_same_v<Kind, ipc::BytesReply>) {
          response.content_type = "application/octet-stream";
          response.body = std::move(value.bytes);  // body chunks can be large: no copy
          add_cors("bytes");
        } else {
          // The remaining alternative is an error: status 400 with its message as plain text.
          response.status = 400;
          response.content_type = "text/plain; charset=utf-8";
          response.body.assign(value.message.begin(), value.message.end());
          add_cors("error");
        }
      },
      reply);
  return response;
}

std::optional<std::string> asset_request_path(std::string_view uri) {
  const GUriPtr parsed = parse_address(uri);
  if (!parsed || !is_own_authority(parsed.get(), kAssetScheme))
    return std::nullopt;
  std::string path = g_uri_get_path(parsed.get());
  // An empty path becomes "/"; the query and fragment are appended back with their escapes left as
  // received.
  if (!path.starts_with('/'))
    path.insert(0, "/");
  if (const gchar* query = g_uri_get_query(parsed.get()))
    path += std::string("?") + query;
  if (const gchar* fragment = g_uri_get_fragment(parsed.get()))
    path += std::string("#") + fragment;
  return path;
}

}  // namespace noralux::platform
