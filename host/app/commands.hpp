#pragma once
// Every command and command family the host offers, registered in one place.
// Add a host command or family here and nowhere else.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/ipc/dispatcher.hpp"
#include "core/ipc/reply.hpp"
#include "platform/linux/builtin_families.hpp"
#include "platform/linux/main_window_state.hpp"

namespace noralux::app {

// What command bodies may use from the running host.
struct HostServices {
  ipc::PostToMain post_to_main;
  std::shared_ptr<platform::MainWindowState> main_window;
  platform::PackageInfo package;
};

// Families are created before the dispatcher (which needs the application
// context's permission table) and added to it when the application is built.
using FamilyList = std::vector<std::pair<std::string, std::shared_ptr<ipc::CommandFamily>>>;

// The optional "http" family (the native HTTP transport).
void register_http_family(FamilyList& families, const HostServices& services);

// The built-in families the client uses: app, window, event.
void register_builtin_families(FamilyList& families, const HostServices& services);

// The host's own commands (desktop_platform, the credential commands,
// open_app_download).
void register_host_commands(ipc::Dispatcher& dispatcher, const HostServices& services);

// Stops what the registered commands started (network thread, workers) and saves
// what they keep (the cookie jar). Runs once the event loop has ended.
void shutdown_commands();

}  // namespace noralux::app
