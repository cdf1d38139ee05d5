// Process entry: the startup order of the desktop host.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/application_context.hpp"
#include "app/commands.hpp"
#include "build_settings.hpp"
#include "core/bridge/bridge_script.hpp"
#include "core/ipc/dispatcher.hpp"
#include "platform/linux/big_stack_thread.hpp"
#include "platform/linux/bridge_template.hpp"
#include "platform/linux/command_message.hpp"
#include "platform/linux/gateway_trust.hpp"
#include "platform/linux/invoke_key_source.hpp"
#include "platform/linux/main_thread.hpp"
#include "platform/linux/web_host.hpp"

namespace {

using namespace noralux;

// The client only knows the installer builds; the bridge names the platform so.
constexpr std::string_view kOsName = "windows";
constexpr std::string_view kWindowTitle = "نورالوکس";
constexpr std::string_view kRunFailure = "failed to run Noralux desktop application";

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(EXIT_FAILURE);
}

bool has_flag(int argc, char** argv, std::string_view flag) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == flag)
      return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // --automation lets a WebDriver session drive the host; off otherwise.
  const bool automation = has_flag(argc, argv, "--automation");

  // 1. The invoke key and the bridge script.
  auto key_bytes = platform::draw_invoke_key();
  if (!key_bytes)
    fail(std::string(kRunFailure) + ": " + key_bytes.error());
  const std::string invoke_key = bridge::render_invoke_key(key_bytes.value());
  std::string bridge_script =
      bridge::build_bridge_script(platform::bridge_script_template(), invoke_key, kOsName);

  // 2. The builder's defaults: no startup step, no page-load handler, no menu, no
  // window-event handler, no shared state; just the services commands may use.
  app::HostServices services{platform::main_thread_poster(),
                             std::make_shared<platform::MainWindowState>(), app::package_info()};
  app::FamilyList families;

  // 3. The HTTP transport family.
  app::register_http_family(families, services);
  app::register_builtin_families(families, services);

  // 4. The dispatcher of the host's own commands, installed once it exists (it
  // checks against the context's permission table).
  const auto install_commands = [&services](ipc::Dispatcher& dispatcher) {
    app::register_host_commands(dispatcher, services);
  };

  // 5. The application context, on a thread with an 8 MiB stack, joined.
  std::optional<Result<app::ApplicationContext>> built;
  const Status started = platform::run_on_thread_with_stack(
      platform::kContextStackBytes, [&built] { built.emplace(app::build_application_context()); });
  if (!started)
    fail("unable to create thread with 8MiB stack");
  if (!built || !*built) {
    fail("the generated application context failed during creation: " +
         (built ? built->error() : std::string("no context")));
  }
  app::ApplicationContext context = std::move(*built).value();

  // 6. The application: dispatcher, families, window, asset and command handlers.
  auto dispatcher = std::make_shared<ipc::Dispatcher>(invoke_key, context.permissions,
                                                      std::string(platform::kOwnOrigin));
  for (auto& [name, family] : families) {
    if (auto added = dispatcher->add_family(name, family); !added) {
      fail(std::string(kRunFailure) + ": " + added.error());
    }
  }
  install_commands(*dispatcher);

  if (!gtk_init_check(&argc, &argv)) {
    fail(std::string(kRunFailure) + ": cannot open the display");
  }
  platform::WebHostSettings settings;
  settings.app_id = context.package.identifier;
  settings.app_name = context.package.name;
  settings.version = context.package.version;
  settings.window_title = std::string(kWindowTitle);
  settings.invoke_key = invoke_key;
  settings.bridge_script = std::move(bridge_script);
  settings.assets = context.assets;
  settings.icon_rgba = context.icon_rgba;
  settings.icon_size = context.icon_size;
  settings.automation = automation;
  if constexpr (build::kTrustLocalGatewayCertificate) {
    const char* pinned = g_getenv("NORALUX_GATEWAY_CERTIFICATE");
    settings.gateway_certificate = platform::gateway_certificate_path(
        pinned != nullptr ? std::optional<std::string>(pinned) : std::nullopt,
        g_get_user_data_dir());
  }
  auto host = platform::WebHost::create(std::move(settings), dispatcher, services.main_window);
  if (!host)
    fail(std::string(kRunFailure) + ": " + host.error());

  // 7. The event loop, until the main window closes.
  if (auto ran = host.value()->run(); !ran)
    fail(std::string(kRunFailure) + ": " + ran.error());

  host.value().reset();
  app::shutdown_commands();
  return EXIT_SUCCESS;
}
