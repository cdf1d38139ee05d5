#pragma once
// Listeners that pages registered through plugin:event|listen. Each belongs to the
// document that registered it and dies with it. Pure bookkeeping: delivery to the
// page is the caller's job.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/ipc/invocation.hpp"

namespace noralux::platform {

// The main window's resize event; its payload is {"width", "height"} in physical
// pixels. Fullscreen changes resize the window, so the player listens to it.
inline constexpr std::string_view kResizeEvent = "noralux://resize";

class EventHub {
 public:
  struct Delivery {
    ipc::PageId page;
    std::uint64_t callback;  // the page's callback id (transformCallback)
    nlohmann::json value;    // {"event", "id", "payload"}
  };

  // Returns the listener's event id (unique per hub).
  std::uint64_t listen(ipc::PageId page, std::string event, std::uint64_t callback);
  // False when the page holds no such listener.
  bool unlisten(ipc::PageId page, std::string_view event, std::uint64_t event_id);
  void page_gone(ipc::PageId page);

  // One delivery per listener of `event`, in registration order.
  std::vector<Delivery> emit(std::string_view event, const nlohmann::json& payload) const;
  std::size_t size() const { return listeners_.size(); }

 private:
  struct Listener {
    ipc::PageId page;
    std::string event;
    std::uint64_t callback;
  };
  std::map<std::uint64_t, Listener> listeners_;  // by event id
  std::uint64_t next_id_ = 1;
};

}  // namespace noralux::platform
