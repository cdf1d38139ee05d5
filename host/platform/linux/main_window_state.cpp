/*
 * Tracks the main window's fullscreen state and size and forwards hub events to the current
 * document. A fullscreen request adds a Waiter that ends in one of three ways. fullscreen_changed
 * ends it when the window reports the target state, the kFullscreenWaitMs timer ends it by id, and
 * detach ends them all. Whichever path runs first removes the waiter, so its done runs once.
 * Resize events pass through the EventHub and reach the view as injected script, and only for the
 * page given by set_current_page.
 */
#include "platform/linux/main_window_state.hpp"

#include <string>
#include <utility>

#include "platform/linux/main_thread.hpp"

namespace noralux::platform {

void MainWindowState::attach(GtkWindow* window, WebKitWebView* view) {
  window_ = window;
  view_ = view;
}

void MainWindowState::detach() {
  window_ = nullptr;
  view_ = nullptr;
  finish_waiters(/*all=*/true);
}

void MainWindowState::request_fullscreen(bool fullscreen, std::function<void()> done) {
  // Nothing to wait for: answers at once without registering a waiter.
  if (window_ == nullptr || fullscreen == fullscreen_) {
    done();
    return;
  }
  const std::uint64_t id = next_waiter_++;
  waiters_.push_back(Waiter{id, fullscreen, std::move(done)});
  if (fullscreen) {
    gtk_window_fullscreen(window_);
  } else {
    gtk_window_unfullscreen(window_);
  }
  // Without a window manager the change never comes; answer anyway.
  run_after(kFullscreenWaitMs, [weak = weak_from_this(), id] {
    auto self = weak.lock();
    if (!self)
      return;
    // Callbacks run after the erase, on moved-out waiters, so a done that requests again never
    // touches waiters_ mid-erase.
    std::vector<Waiter> expired;
    std::erase_if(self->waiters_, [&](Waiter& waiter) {
      if (waiter.id != id)
        return false;
      expired.push_back(std::move(waiter));
      return true;
    });
    for (auto& waiter : expired)
      waiter.done();
  });
}

void MainWindowState::fullscreen_changed(bool fullscreen) {
  fullscreen_ = fullscreen;
  finish_waiters(/*all=*/false);
}

void MainWindowState::finish_waiters(bool all) {
  std::vector<Waiter> finished;
  std::erase_if(waiters_, [&](Waiter& waiter) {
    // all=true (from detach) finishes every waiter; otherwise only those whose target matches the
    // reported state.
    if (!all && waiter.target != fullscreen_)
      return false;
    finished.push_back(std::move(waiter));
    return true;
  });
  for (auto& waiter : finished)
    waiter.done();
}

void MainWindowState::resized(int width, int height) {
  // Repeated configure events of the same size emit nothing.
  if (width == width_ && height == height_)
    return;
  width_ = width;
  height_ = height;
  // Logical size times scale factor gives physical pixels, e.g. 800×600 at scale 2 emits
  // 1600×1200.
  const int scale = window_ ? gtk_widget_get_scale_factor(GTK_WIDGET(window_)) : 1;
  const nlohmann::json payload{{"width", width * scale}, {"height", height * scale}};
  emit(kResizeEvent, payload);
}

void MainWindowState::emit(std::string_view event, const nlohmann::json& payload) {
  for (const auto& delivery : events_.emit(event, payload))
    deliver(delivery);
}

void MainWindowState::deliver(const EventHub::Delivery& delivery) {
  // Only the document that registered the listener may receive it.
  if (view_ == nullptr || delivery.page != current_page_)
    return;
  const std::string script =
      "window.__NORALUX_IPC__&&window.__NORALUX_IPC__.__deliver(" +
      std::to_string(delivery.callback) + "," +
      delivery.value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ")";
  // Fire and forget: no cancellable and no callback, so the script's result is ignored.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace noralux::platform
