#pragma once
// What the command families know about the main window: its fullscreen state, the
// document currently loaded in its web view, and the event listeners of that
// document. The window itself is attached once it exists and detached when it is
// destroyed; every operation copes with its absence.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/ipc/invocation.hpp"
#include "platform/linux/event_hub.hpp"

namespace noralux::platform {

class MainWindowState : public std::enable_shared_from_this<MainWindowState> {
 public:
  // How long set_fullscreen waits for the window manager to confirm the change.
  static constexpr unsigned kFullscreenWaitMs = 3000;

  void attach(GtkWindow* window, WebKitWebView* view);
  void detach();

  bool is_fullscreen() const { return fullscreen_; }
  GtkWindow* window() const { return window_; }  // null before attach and after destroy
  // Asks for the state and calls `done` once the window reports it (or after the
  // wait above, or at once when nothing needs to change).
  void request_fullscreen(bool fullscreen, std::function<void()> done);
  // From the window's state events.
  void fullscreen_changed(bool fullscreen);
  // From the window's configure events: emits the resize event when the size changed.
  void resized(int width, int height);

  // The document now shown by the main view; the previous one is gone.
  ipc::PageId current_page() const { return current_page_; }
  void set_current_page(ipc::PageId page) { current_page_ = page; }

  EventHub& events() { return events_; }
  // Delivers `event` to the current document's listeners.
  void emit(std::string_view event, const nlohmann::json& payload);

 private:
  struct Waiter {
    std::uint64_t id;
    bool target;
    std::function<void()> done;
  };
  void finish_waiters(bool all);
  void deliver(const EventHub::Delivery& delivery);

  GtkWindow* window_ = nullptr;  // not owned; cleared on destroy
  WebKitWebView* view_ = nullptr;
  bool fullscreen_ = false;
  int width_ = 0;
  int height_ = 0;
  ipc::PageId current_page_ = 0;
  std::vector<Waiter> waiters_;
  std::uint64_t next_waiter_ = 1;
  EventHub events_;
};

}  // namespace noralux::platform
