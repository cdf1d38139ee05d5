#include "platform/linux/command_message.hpp"

#include <type_traits>

#include "core/text/ascii.hpp"

namespace noralux::platform {
namespace {

constexpr std::string_view kMalformed = "malformed command message: ";

bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= text.size())
      return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80)
        return false;
      code = (code << 6) | (next & 0x3F);
    }
    const std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

ChannelResponse refusal(int status, std::string_view text) {
  ChannelResponse response;
  response.status = status;
  response.content_type = "text/plain; charset=utf-8";
  response.body.assign(text.begin(), text.end());
  return response;
}

const std::string* header(const ChannelRequest& request, std::string_view name) {
  const auto it = request.headers.find(text::lower_ascii(name));
  return it == request.headers.end() ? nullptr : &it->second;
}

// "noralux-ipc://localhost/<command>" -> the encoded command; nullopt otherwise.
std::optional<std::string_view> channel_path(std::string_view uri) {
  const std::string prefix = std::string(kChannelScheme) + "://" + std::string(kOwnHost) + "/";
  if (uri.size() < prefix.size() || text::lower_ascii(uri.substr(0, prefix.size())) != prefix) {
    return std::nullopt;
  }
  std::string_view path = uri.substr(prefix.size());
  path = path.substr(0, path.find_first_of("?#"));
  return path;
}

}  // namespace

std::string origin_of(std::string_view url) {
  const auto colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0)
    return {};
  const std::string_view scheme = url.substr(0, colon);
  std::string_view authority = url.substr(colon + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // Credentials are not part of an origin.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority = authority.substr(at + 1);
  }
  if (authority.empty())
    return {};
  return text::lower_ascii(scheme) + "://" + text::lower_ascii(authority);
}

std::optional<std::string> percent_decode_strict(std::string_view text) {
  auto decoded = text::percent_decode_strict(text);
  if (!decoded || !valid_utf8(*decoded))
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
  if (key == nullptr || *key != invoke_key)
    return refusal(403, "invalid invoke key");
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
  if (!command || command->empty())
    return Failure{std::string(kMalformed) + "bad command name"};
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
  const std::string media = type ? text::lower_ascii(type->substr(0, type->find(';'))) : "";
  if (media == "application/json") {
    if (!request.body.empty()) {
      call.args = nlohmann::json::parse(request.body.begin(), request.body.end(), nullptr,
                                        /*allow_exceptions=*/false);
      if (call.args.is_discarded())
        return Failure{std::string(kMalformed) + "not JSON"};
    }
  } else {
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
  const std::string prefix = std::string(kAssetScheme) + "://";
  if (!uri.starts_with(prefix))
    return std::nullopt;
  std::string_view rest = uri.substr(prefix.size());
  const auto end = rest.find_first_of("/?#");
  const std::string_view host = rest.substr(0, end);
  if (host != kOwnHost)
    return std::nullopt;
  if (end == std::string_view::npos)
    return std::string("/");
  std::string path(rest.substr(end));
  if (!path.starts_with("/"))
    path.insert(0, "/");
  return path;
}

}  // namespace noralux::platform
