#pragma once
// The built-in command families the client uses: "app", "window" and "event".
// Granted commands of these families that the host does not offer are answered
// with unsupported_command_text; families it does not register at all (menu, tray,
// image, path, resources, webview) get the dispatcher's "plugin {} not found".
#include <memory>
#include <string>
#include <string_view>

#include "core/ipc/dispatcher.hpp"
#include "platform/linux/main_window_state.hpp"

namespace noralux::platform {

std::string unsupported_command_text(std::string_view family, std::string_view command);

struct PackageInfo {
  std::string name;        // "Noralux"
  std::string version;     // "1.0.2"
  std::string identifier;  // the application id
};

// version, name, identifier.
class AppFamily final : public ipc::CommandFamily {
 public:
  explicit AppFamily(PackageInfo info) : info_(std::move(info)) {}
  void invoke(std::string_view command, const ipc::Invocation& call, const acl::CommandGrant& grant,
              ipc::Responder respond) override;

 private:
  PackageInfo info_;
};

// is_fullscreen, set_fullscreen {value: boolean}; always the main window.
class WindowFamily final : public ipc::CommandFamily {
 public:
  explicit WindowFamily(std::shared_ptr<MainWindowState> window) : window_(std::move(window)) {}
  void invoke(std::string_view command, const ipc::Invocation& call, const acl::CommandGrant& grant,
              ipc::Responder respond) override;

 private:
  std::shared_ptr<MainWindowState> window_;
};

// listen {event, handler: callback id, target?} -> event id;
// unlisten {event, eventId} -> null. Listeners die with their document.
class EventFamily final : public ipc::CommandFamily {
 public:
  explicit EventFamily(std::shared_ptr<MainWindowState> window) : window_(std::move(window)) {}
  void invoke(std::string_view command, const ipc::Invocation& call, const acl::CommandGrant& grant,
              ipc::Responder respond) override;
  void page_gone(ipc::PageId page) override;

 private:
  std::shared_ptr<MainWindowState> window_;
};

}  // namespace noralux::platform
