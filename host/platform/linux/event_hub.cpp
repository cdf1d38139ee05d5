/*
 * Keeps listeners in a map keyed by a rising event id, so emit walks them in registration order
 * and unlisten finds one directly. Entries leave only through unlisten or page_gone.
 */
#include "platform/linux/event_hub.hpp"

#include <utility>

namespace noralux::platform {

std::uint64_t EventHub::listen(ipc::PageId page, std::string event, std::uint64_t callback) {
  // Ids start at 1 and only grow, so none is reused within one hub.
  const std::uint64_t id = next_id_++;
  listeners_.emplace(id, Listener{page, std::move(event), callback});
  return id;
}

bool EventHub::unlisten(ipc::PageId page, std::string_view event, std::uint64_t event_id) {
  const auto it = listeners_.find(event_id);
  // Page and event name must match as well, so one page cannot remove another page's listener by
  // its id.
  if (it == listeners_.end() || it->second.page != page || it->second.event != event) {
    return false;
  }
  listeners_.erase(it);
  return true;
}

void EventHub::page_gone(ipc::PageId page) {
  // Removes every listener of that page in one pass.
  std::erase_if(listeners_, [page](const auto& entry) { return entry.second.page == page; });
}

std::vector<EventHub::Delivery> EventHub::emit(std::string_view event,
                                               const nlohmann::json& payload) const {
  std::vector<Delivery> deliveries;
  for (const auto& [id, listener] : listeners_) {
    if (listener.event != event)
      continue;
    deliveries.push_back(
        Delivery{listener.page, listener.callback,
                 nlohmann::json{{"event", listener.event}, {"id", id}, {"payload", payload}}});
  }
  return deliveries;
}

}  // namespace noralux::platform
