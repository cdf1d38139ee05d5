// One command message from the page, end to end on the host's side: the
// channel checks, the decoding of the command name and its arguments, the
// dispatcher with its permission check, the argument readers of the commands,
// and the answer written back. Input layout: one byte choosing the body's
// content type and the caller, the command path up to the first newline, then
// the body.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/acl/permissions.hpp"
#include "core/ipc/args.hpp"
#include "core/ipc/dispatcher.hpp"
#include "core/text/ascii.hpp"
#include "platform/linux/command_message.hpp"

namespace {

using namespace noralux;

constexpr std::string_view kKey = "0123456789abcdefghij";

// Answers with what the argument readers made of the call, as real commands do.
ipc::Reply read_arguments(const ipc::Invocation& call) {
  if (call.has_raw_body)
    return ipc::bytes_reply(call.raw_body);
  nlohmann::json seen = nlohmann::json::object();
  if (auto text = ipc::require_string(call, "token"))
    seen["token"] = text.value();
  if (auto id = ipc::require_uint(call, "rid"))
    seen["rid"] = id.value();
  if (auto flag = ipc::require_bool(call, "value"))
    seen["value"] = flag.value();
  if (auto config = ipc::require_value(call, "clientConfig"); !config)
    return ipc::error_reply(config.error());
  return ipc::json_reply(std::move(seen));
}

class ArgumentFamily final : public ipc::CommandFamily {
 public:
  void invoke(std::string_view, const ipc::Invocation& call, const acl::CommandGrant&,
              ipc::Responder respond) override {
    respond(read_arguments(call));
  }
};

const ipc::Dispatcher& dispatcher() {
  static const auto instance = [] {
    auto table = std::make_shared<acl::PermissionTable>(acl::PermissionTable::shipped(
        {"https://api.noralux.example/api/v1", "https://api.github.example", "larklabs"}));
    ipc::Dispatcher d(std::string(kKey), table, std::string(platform::kOwnOrigin));
    for (const char* family : {"http", "app", "window", "event"})
      (void)d.add_family(family, std::make_shared<ArgumentFamily>());
    for (const char* command : {"get_access_token", "set_access_token", "clear_access_token"}) {
      d.add_command(command, [](const ipc::Invocation& call, ipc::Responder respond) {
        respond(read_arguments(call));
      });
    }
    return d;
  }();
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::uint8_t selector = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto newline = rest.find('\n');
  const std::string_view path = rest.substr(0, newline);
  const std::string_view body =
      newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);

  platform::ChannelRequest request;
  request.method = (selector & 4) ? "GET" : "POST";
  request.uri = std::string(platform::kChannelScheme) + "://localhost/" + std::string(path);
  request.headers["origin"] = (selector & 8) ? "noralux://evil" : std::string(platform::kOwnOrigin);
  request.headers["content-type"] =
      (selector & 1) ? "application/octet-stream" : "application/json";
  if (!(selector & 2))
    request.headers[text::lower_ascii(platform::kKeyHeader)] = std::string(kKey);
  request.body.assign(body.begin(), body.end());

  const platform::CallerDocument caller{
      (selector & 16) ? "popup" : "main",
      (selector & 32) ? "https://gateway.example" : std::string(platform::kOwnOrigin), 1};
  (void)platform::origin_of(path);
  (void)platform::asset_request_path(path);
  if (platform::refuse_channel_request(request, caller, kKey))
    return 0;
  auto call = platform::parse_channel_request(std::move(request), caller);
  if (!call) {
    (void)platform::channel_response(ipc::error_reply(call.error()));
    return 0;
  }
  dispatcher().dispatch(
      call.value(), [](ipc::Reply reply) { (void)platform::channel_response(std::move(reply)); });
  return 0;
}
