/*
 * Sends each incoming call to a command family or to a host command, after checking the launch key
 * and permissions. A name of the form "plugin:<family>|<command>" is checked against the
 * permission table and then handed to the family with only the command part and the grant. Any
 * other name is a host command, open only to the main window's own pages. Each refusal replies at
 * once and returns; otherwise respond is moved into the family or the command.
 */
#include "core/ipc/dispatcher.hpp"

#include <array>
#include <utility>

namespace noralux::ipc {
namespace {

constexpr std::string_view kFamilyPrefix = "plugin:";
// Family names the command layer keeps for itself.
constexpr std::array<std::string_view, 2> kReservedFamilies = {"core", "ipc"};

std::string not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}
std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace

Dispatcher::Dispatcher(std::string invoke_key,
                       std::shared_ptr<const acl::PermissionTable> permissions,
                       std::string own_origin)
    : invoke_key_(std::move(invoke_key)),
      permissions_(std::move(permissions)),
      own_origin_(std::move(own_origin)) {}

// Registering the same name a second time replaces the first handler.
void Dispatcher::add_command(std::string name, Handler handler) {
  commands_.insert_or_assign(std::move(name), std::move(handler));
}

// Reserved names are refused with a failure. Any other name replaces an earlier family of the same
// name.
Status Dispatcher::add_family(std::string name, std::shared_ptr<CommandFamily> family) {
  for (std::string_view reserved : kReservedFamilies) {
    if (name == reserved) {
      return Failure{"the command family name `" + name + "` is reserved"};
    }
  }
  families_.insert_or_assign(std::move(name), std::move(family));
  return Done{};
}

void Dispatcher::dispatch(const Invocation& call, Responder respond) const {
  // A message without this launch's key (a stale document, a foreign script) runs nothing.
  if (!call.invoke_key || *call.invoke_key != invoke_key_) {
    respond(error_reply("invalid invoke key"));
    return;
  }
  const bool own_content = call.page_origin == own_origin_;

  if (call.command.starts_with(kFamilyPrefix)) {
    const std::string_view rest = std::string_view(call.command).substr(kFamilyPrefix.size());
    const auto bar = rest.find('|');
    // Permission is checked before the family is looked up. So a call without a grant to a family
    // that does not exist is answered "not allowed" rather than "not found".
    auto grant = permissions_->check(call.window_label, own_content, call.command);
    if (!grant) {
      respond(error_reply(not_allowed_text(call.command)));
      return;
    }
    // A granted name always has the "<family>|<command>" shape.
    const std::string_view family_name = rest.substr(0, bar);
    // For "plugin:http|fetch", family_name is "http" and the family receives "fetch".
    const auto family = families_.find(family_name);
    if (family == families_.end()) {
      respond(error_reply("plugin " + std::string(family_name) + " not found"));
      return;
    }
    family->second->invoke(rest.substr(bar + 1), call, *grant, std::move(respond));
    return;
  }

  // The host's own commands belong to the main window's own pages only.
  if (!own_content || call.window_label != "main") {
    respond(error_reply(not_allowed_text(call.command)));
    return;
  }
  const auto command = commands_.find(call.command);
  if (command == commands_.end()) {
    respond(error_reply(not_found_text(call.command)));
    return;
  }
  command->second(call, std::move(respond));
}

void Dispatcher::page_gone(PageId page) const {
  // Every registered family is told about each closed page, whether or not it served that page.
  for (const auto& [name, family] : families_)
    family->page_gone(page);
}

}  // namespace noralux::ipc
