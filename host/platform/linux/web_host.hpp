#pragma once
// The Linux application: GTK window "main" with a WebKit web view that serves the
// embedded client from the private scheme "noralux://localhost", carries command
// messages to the dispatcher, and opens pop-ups in windows of their own.
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/assets/asset_table.hpp"
#include "core/ipc/dispatcher.hpp"
#include "core/result.hpp"
#include "platform/linux/main_window_state.hpp"

namespace noralux::platform {

struct WebHostSettings {
  std::string app_id;        // names the per-user data and cache folders
  std::string app_name;      // shown to automation clients
  std::string version;       // "major.minor.patch"
  std::string window_title;  // "نورالوکس"
  std::string invoke_key;    // Z85 text
  std::string bridge_script;
  const assets::AssetTable* assets = nullptr;
  std::span<const std::uint8_t> icon_rgba;  // square, straight alpha
  int icon_size = 0;
  bool automation = false;  // let a WebDriver session drive the host
  // The local gateway's certificate file, trusted for the loopback gateway only;
  // none in builds that must not trust it.
  std::optional<std::string> gateway_certificate;
};

class WebHost {
 public:
  // Needs GTK initialised. Builds the web context; the main window is created by
  // start() (or, under automation, when the session asks for a browsing context).
  static Result<std::unique_ptr<WebHost>> create(WebHostSettings settings,
                                                 std::shared_ptr<const ipc::Dispatcher> dispatcher,
                                                 std::shared_ptr<MainWindowState> window_state);
  ~WebHost();
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  // Creates the main window (unless automation creates it) and runs the GTK loop
  // until the main window is closed.
  Status run();

  struct Impl;
  explicit WebHost(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace noralux::platform
