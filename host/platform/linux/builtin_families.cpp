/*
 * Implements the three built-in command families. Each invoke compares the command name against a
 * fixed set and answers through the responder, falling back to the unsupported-command text for
 * any other name. AppFamily answers from the package info it was built with. WindowFamily and
 * EventFamily act on the shared main-window state, and answer with the reader's error text when a
 * required argument is missing or mistyped.
 */
#include "platform/linux/builtin_families.hpp"

#include "core/ipc/args.hpp"

namespace noralux::platform {

// For family "window" and command "minimize" this yields "Command plugin:window|minimize is not
// supported by this host".
std::string unsupported_command_text(std::string_view family, std::string_view command) {
  return "Command plugin:" + std::string(family) + "|" + std::string(command) +
         " is not supported by this host";
}

void AppFamily::invoke(std::string_view command, const ipc::Invocation& /*call*/,
                       const acl::CommandGrant& /*grant*/, ipc::Responder respond) {
  if (command == "version")
    return respond(ipc::json_reply(info_.version));
  if (command == "name")
    return respond(ipc::json_reply(info_.name));
  if (command == "identifier")
    return respond(ipc::json_reply(info_.identifier));
  respond(ipc::error_reply(unsupported_command_text("app", command)));
}

void WindowFamily::invoke(std::string_view command, const ipc::Invocation& call,
                          const acl::CommandGrant& /*grant*/, ipc::Responder respond) {
  if (command == "is_fullscreen")
    return respond(ipc::json_reply(window_->is_fullscreen()));
  if (command == "set_fullscreen") {
    auto value = ipc::require_bool(call, "value");
    if (!value)
      return respond(ipc::error_reply(value.error()));
    // The responder moves into the completion callback, so null is sent only when the window state
    // calls it, not when invoke returns.
    window_->request_fullscreen(
        value.value(), [respond = std::move(respond)] { respond(ipc::json_reply(nullptr)); });
    return;
  }
  respond(ipc::error_reply(unsupported_command_text("window", command)));
}

void EventFamily::invoke(std::string_view command, const ipc::Invocation& call,
                         const acl::CommandGrant& /*grant*/, ipc::Responder respond) {
  if (command == "listen") {
    auto event = ipc::require_string(call, "event");
    if (!event)
      return respond(ipc::error_reply(event.error()));
    auto handler = ipc::require_uint(call, "handler");
    if (!handler)
      return respond(ipc::error_reply(handler.error()));
    // Listeners are keyed by the calling page, which lets page_gone drop them; the id returned is
    // the eventId that unlisten expects.
    const std::uint64_t id =
        window_->events().listen(call.page, std::move(event.value()), handler.value());
    return respond(ipc::json_reply(id));
  }
  if (command == "unlisten") {
    auto event = ipc::require_string(call, "event");
    if (!event)
      return respond(ipc::error_reply(event.error()));
    auto id = ipc::require_uint(call, "eventId");
    if (!id)
      return respond(ipc::error_reply(id.error()));
    // Ending a listener that is already gone is not an error for the page.
    window_->events().unlisten(call.page, event.value(), id.value());
    return respond(ipc::json_reply(nullptr));
  }
  respond(ipc::error_reply(unsupported_command_text("event", command)));
}

void EventFamily::page_gone(ipc::PageId page) {
  window_->events().page_gone(page);
}

}  // namespace noralux::platform
