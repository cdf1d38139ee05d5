#pragma once
// The compiled-in grant: which "plugin:<family>|<command>" the main window's own
// pages may call, and the URL scope of the HTTP family.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/scope/url_scope.hpp"

namespace noralux::acl {

struct CommandGrant {
  std::string command;           // full name, "plugin:http|fetch"
  const scope::UrlScope* scope;  // the URL scope for HTTP commands; nullptr otherwise
};

// The origins the shipped scope is built from (build-time settings).
struct ScopeSettings {
  std::string api_base_url;       // e.g. "https://api.example.com/api/v1"
  std::string github_api_origin;  // e.g. "https://api.github.com"
  std::string release_owner;
};

class PermissionTable {
 public:
  // The shipped table: the built-in families' default sets, set_fullscreen, and the
  // HTTP family bound to the three allow patterns.
  static PermissionTable shipped(const ScopeSettings& settings);

  // Allowed when the label matches the grant's window pattern and the page is the
  // host's own content; nullopt means "Command {} not allowed by ACL".
  std::optional<CommandGrant> check(std::string_view window_label, bool own_content,
                                    std::string_view command) const;

  bool contains(std::string_view command) const;
  std::size_t size() const { return commands_.size(); }
  const scope::UrlScope& http_scope() const { return http_scope_; }

 private:
  std::string window_pattern_;
  std::set<std::string, std::less<>> commands_;
  std::set<std::string, std::less<>> http_commands_;
  scope::UrlScope http_scope_;
};

}  // namespace noralux::acl
