#pragma once
// Routes command messages from pages to the host's own commands and to command
// families ("plugin:<family>|<command>"), after the invoke-key check and, for
// families, the permission check. Runs on the main thread.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/acl/permissions.hpp"
#include "core/ipc/invocation.hpp"
#include "core/ipc/reply.hpp"
#include "core/result.hpp"

namespace noralux::ipc {

// A family of commands addressed as "plugin:<family>|<command>".
class CommandFamily {
 public:
  virtual ~CommandFamily() = default;
  // `command` is the part after "|"; `grant` is the permission entry that allowed
  // the call (its URL scope, for families that fetch).
  virtual void invoke(std::string_view command, const Invocation& call,
                      const acl::CommandGrant& grant, Responder respond) = 0;
  // The document `page` is gone (closed, reloaded, navigated): drop what it owned.
  virtual void page_gone(PageId /*page*/) {}
};

class Dispatcher {
 public:
  using Handler = std::function<void(const Invocation&, Responder)>;

  Dispatcher(std::string invoke_key, std::shared_ptr<const acl::PermissionTable> permissions,
             std::string own_origin);

  // One of the host's own commands, matched byte for byte.
  void add_command(std::string name, Handler handler);
  // Fails for the names the command layer keeps for itself.
  Status add_family(std::string name, std::shared_ptr<CommandFamily> family);

  void dispatch(const Invocation& call, Responder respond) const;
  void page_gone(PageId page) const;

  const std::string& own_origin() const { return own_origin_; }

 private:
  std::string invoke_key_;
  std::shared_ptr<const acl::PermissionTable> permissions_;
  std::string own_origin_;
  std::map<std::string, Handler, std::less<>> commands_;
  std::map<std::string, std::shared_ptr<CommandFamily>, std::less<>> families_;
};

}  // namespace noralux::ipc
