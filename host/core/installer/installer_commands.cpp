/*
 * Registers the two installer host commands. open_app_download checks the address on the calling
 * thread and replies at once when it is refused. Only a valid address reaches the blocking pool,
 * and the reply then comes from the pool's completion callback.
 */
#include "core/installer/installer_commands.hpp"

#include "core/installer/download_address.hpp"
#include "core/ipc/args.hpp"

namespace noralux::installer {

void register_platform_command(ipc::Dispatcher& dispatcher) {
  dispatcher.add_command("desktop_platform", [](const ipc::Invocation&, ipc::Responder respond) {
    respond(ipc::json_reply("windows"));
  });
}

void register_download_command(ipc::Dispatcher& dispatcher,
                               std::shared_ptr<tasks::BlockingPool> pool, UrlOpener opener,
                               std::string prefix) {
  dispatcher.add_command(
      "open_app_download", [pool, opener = std::move(opener), prefix = std::move(prefix)](
                               const ipc::Invocation& call, ipc::Responder respond) {
        auto url = ipc::require_string(call, "url");
        if (!url)
          return respond(ipc::error_reply(url.error()));
        if (!is_download_address(url.value(), prefix)) {
          return respond(ipc::error_reply(std::string(kInvalidAddressText)));
        }
        // The opener and the url are captured by value into the task. An empty optional result is
        // treated as a failure, the same as a false status.
        pool->run<bool>([opener, url = std::move(url).value()] { return opener(url).ok(); },
                        [respond = std::move(respond)](std::optional<bool> opened) {
                          if (opened.value_or(false))
                            return respond(ipc::json_reply(nullptr));
                          respond(ipc::error_reply(std::string(kOpenFailedText)));
                        });
      });
}

}  // namespace noralux::installer
