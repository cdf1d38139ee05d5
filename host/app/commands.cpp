#include "app/commands.hpp"

#include "build_settings.hpp"
#include "core/http/cookie_file.hpp"
#include "core/http/http_transport.hpp"
#include "core/installer/installer_commands.hpp"

namespace noralux::app {
namespace {

// Held here so shutdown_commands can stop it and write the cookie jar.
std::shared_ptr<http::HttpTransport> g_http_transport;

}  // namespace

void register_http_family(FamilyList& families, const HostServices& services) {
  http::TransportSettings settings;
  settings.user_agent = services.package.name + "/" + services.package.version;
  settings.cookie_file = http::default_cookie_file(build::kAppId);
  g_http_transport = std::make_shared<http::HttpTransport>(services.post_to_main, settings);
  families.emplace_back("http", g_http_transport);
}

void register_builtin_families(FamilyList& families, const HostServices& services) {
  families.emplace_back("app", std::make_shared<platform::AppFamily>(services.package));
  families.emplace_back("window", std::make_shared<platform::WindowFamily>(services.main_window));
  families.emplace_back("event", std::make_shared<platform::EventFamily>(services.main_window));
}

void register_host_commands(ipc::Dispatcher& dispatcher, const HostServices& /*services*/) {
  installer::register_platform_command(dispatcher);
  // get_access_token, set_access_token, clear_access_token and open_app_download
  // are registered here once their bodies are wired; until then the dispatcher
  // answers them "Command {} not found".
}

void shutdown_commands() {
  if (g_http_transport)
    g_http_transport->shutdown();
}

}  // namespace noralux::app
