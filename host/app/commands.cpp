#include "app/commands.hpp"

#include <cstdlib>

#include "build_settings.hpp"
#include "core/credentials/credential_commands.hpp"
#include "core/downloads/download_family.hpp"
#include "core/http/cookie_file.hpp"
#include "core/http/http_transport.hpp"
#include "core/installer/download_address.hpp"
#include "core/installer/installer_commands.hpp"
#include "core/media/media_relay.hpp"
#include "core/tasks/blocking_pool.hpp"
#include "platform/linux/command_message.hpp"
#include "platform/linux/downloads/folder_chooser.hpp"
#include "platform/linux/opener/url_opener.hpp"
#include "platform/linux/secrets/libsecret_store.hpp"

namespace noralux::app {
namespace {

// Held here so shutdown_commands can stop it and write the cookie jar.
std::shared_ptr<http::HttpTransport> g_http_transport;
// Held here so shutdown_commands can stop its server threads.
std::shared_ptr<media::MediaRelay> g_media_relay;
// Held here so shutdown_commands can stop its transfers (partial files stay).
std::shared_ptr<downloads::DownloadFamily> g_downloads;

}  // namespace

void register_http_family(FamilyList& families, const HostServices& services) {
  http::TransportSettings settings;
  settings.user_agent = services.package.name + "/" + services.package.version;
  settings.cookie_file = http::default_cookie_file(build::kAppId);
  g_http_transport = std::make_shared<http::HttpTransport>(services.post_to_main, settings);
  families.emplace_back("http", g_http_transport);

  // The media relay serves the video element what the transport would fetch.
  media::RelaySettings relay;
  relay.own_origin = std::string(platform::kOwnOrigin);
  relay.user_agent = settings.user_agent;
  g_media_relay = std::make_shared<media::MediaRelay>(relay);
  families.emplace_back("media", g_media_relay);

  // Downloads into the storage folder, played back through the same relay.
  downloads::DownloadSettings saving;
  saving.default_folder = platform::default_download_folder();
  saving.setting_file = platform::download_folder_setting_file(std::string(build::kAppId));
  saving.user_agent = settings.user_agent;
  // The end-to-end tests slow transfers down to catch them running.
  if (const char* limit = std::getenv("NORALUX_DOWNLOAD_MAX_BYTES_PER_SECOND"))
    saving.max_bytes_per_second = std::strtoull(limit, nullptr, 10);
  saving.post_to_main = services.post_to_main;
  saving.emit = [window = services.main_window](std::string_view event,
                                                const nlohmann::json& payload) {
    window->emit(event, payload);
  };
  saving.choose_folder = [window = services.main_window,
                          folder = saving.default_folder](auto done) {
    platform::choose_folder(window->window(), folder.parent_path(), std::move(done));
  };
  saving.relay = g_media_relay;
  g_downloads = std::make_shared<downloads::DownloadFamily>(saving);
  families.emplace_back("downloads", g_downloads);
}

void register_builtin_families(FamilyList& families, const HostServices& services) {
  families.emplace_back("app", std::make_shared<platform::AppFamily>(services.package));
  families.emplace_back("window", std::make_shared<platform::WindowFamily>(services.main_window));
  families.emplace_back("event", std::make_shared<platform::EventFamily>(services.main_window));
}

void register_host_commands(ipc::Dispatcher& dispatcher, const HostServices& services) {
  installer::register_platform_command(dispatcher);
  // Credential and installer work blocks: it runs on the pool's workers.
  auto pool = std::make_shared<tasks::BlockingPool>(services.post_to_main);
  credentials::register_credential_commands(dispatcher,
                                            std::make_shared<platform::LibsecretStore>(), pool,
                                            credentials::access_token_identity(build::kAppId));
  installer::register_download_command(
      dispatcher, pool,
      [](const std::string& url) {
        return platform::open_url_with(platform::url_opener_program(), url);
      },
      installer::download_prefix(build::kGithubWebOrigin, build::kReleaseOwner));
}

void shutdown_commands() {
  if (g_http_transport)
    g_http_transport->shutdown();
  if (g_downloads)
    g_downloads->shutdown();
  if (g_media_relay)
    g_media_relay->shutdown();
}

}  // namespace noralux::app
