/*
 * Builds the compiled-in command grant and answers per-call permission checks. shipped expands the
 * family tables into full "plugin:<family>|<command>" names, marks the http, media and downloads
 * commands as carrying the URL scope, and turns the build settings into allow patterns. check
 * requires own content and a matching window label before it looks a command up. Setting text is
 * escaped before it goes into a pattern, so a literal '*' or '\\' in a setting cannot widen the
 * scope.
 */
#include "core/acl/permissions.hpp"

#include <array>

namespace noralux::acl {
namespace {

struct FamilyCommands {
  std::string_view family;
  std::initializer_list<std::string_view> commands;
};

// The built-in families' default sets, plus window set_fullscreen for the player.
const std::array<FamilyCommands, 9> kBuiltInGrant = {{
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
      "supports_multiple_windows", "version", "command_layer_version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
      "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
      "set_title", "set_tooltip", "set_visible"}},
    {"webview",
     {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name",
      "available_monitors",
      "current_monitor",
      "cursor_position",
      "get_all_windows",
      "inner_position",
      "inner_size",
      "internal_toggle_maximize",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "monitor_from_point",
      "outer_position",
      "outer_size",
      "primary_monitor",
      "scale_factor",
      "scene_identifier",
      "set_fullscreen",
      "theme",
      "title"}},
}};

// Besides commands_, these names also go into http_commands_, so their grants carry the URL scope.
constexpr std::array<std::string_view, 5> kHttpCommands = {"fetch", "fetch_send", "fetch_read_body",
                                                           "fetch_cancel", "fetch_cancel_body"};
// The media relay fetches too: its sources are held to the same URL scope.
constexpr std::array<std::string_view, 2> kMediaCommands = {"register_source", "release_source"};
// Downloads fetch too: every command gets the scope, `start` checks its address.
constexpr std::array<std::string_view, 6> kDownloadCommands = {"start", "pause",  "remove",
                                                               "play",  "folder", "choose_folder"};

// Glob match for window labels: "*" any run, "?" one character.
bool glob_matches(std::string_view pattern, std::string_view text) {
  // An empty pattern matches only empty text; this ends the recursion.
  if (pattern.empty())
    return text.empty();
  if (pattern.front() == '*') {
    // Tries every length for the '*' run, from empty up to the rest of the text; e.g. "ma*"
    // against "main" succeeds at skip 2 with the empty pattern left over.
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (glob_matches(pattern.substr(1), text.substr(skip)))
        return true;
    }
    return false;
  }
  if (text.empty())
    return false;
  // '?' consumes any single character; any other pattern character must equal the text character
  // exactly.
  if (pattern.front() != '?' && pattern.front() != text.front())
    return false;
  return glob_matches(pattern.substr(1), text.substr(1));
}

// Pattern syntax characters in a setting are matched literally.
std::string escape_pattern_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Each '*' or '\\' gets a backslash in front, so "a*b" becomes "a\\*b".
    if (c == '*' || c == '\\')
      out += '\\';
    out += c;
  }
  return out;
}

// "host[:port]" of an origin or URL setting; the scheme is the table's, not the
// setting's, and a port is kept only when the setting names a non-default one.
std::string host_and_port(std::string_view setting) {
  const auto parsed = scope::ParsedUrl::parse(setting);
  // An unparsable setting gives a fixed host, so the pattern still forms.
  if (!parsed)
    return "invalid.invalid";
  const auto& url = parsed.value();
  const std::string host = escape_pattern_text(url.host());
  const std::uint16_t default_port = url.scheme() == "https" ? 443 : 80;
  return url.port() == default_port ? host : host + ":" + std::to_string(url.port());
}

}  // namespace

PermissionTable PermissionTable::shipped(const ScopeSettings& settings) {
  PermissionTable table;
  // The pattern has no glob characters, so only the label "main" matches.
  table.window_pattern_ = "main";
  for (const auto& family : kBuiltInGrant) {
    for (std::string_view command : family.commands) {
      // Every built-in family command is granted but not marked HTTP, so its grant has a null
      // scope; e.g. "plugin:window|set_fullscreen".
      table.commands_.insert("plugin:" + std::string(family.family) + "|" + std::string(command));
    }
  }
  for (std::string_view command : kHttpCommands) {
    const std::string name = "plugin:http|" + std::string(command);
    table.commands_.insert(name);
    table.http_commands_.insert(name);
  }
  for (std::string_view command : kMediaCommands) {
    const std::string name = "plugin:media|" + std::string(command);
    table.commands_.insert(name);
    table.http_commands_.insert(name);
  }
  for (std::string_view command : kDownloadCommands) {
    const std::string name = "plugin:downloads|" + std::string(command);
    table.commands_.insert(name);
    table.http_commands_.insert(name);
  }
  // The second pattern is fixed and does not come from the settings; the release owner is escaped
  // because it goes into the path.
  const std::array<std::string, 3> allow = {
      "https://" + host_and_port(settings.api_base_url) + "/**",
      "http://localhost:8080/**",
      "https://" + host_and_port(settings.github_api_origin) + "/repos/" +
          escape_pattern_text(settings.release_owner) + "/noralux-releases/releases*",
  };
  // A pattern that fails to parse is skipped without error; build_application_context catches that
  // by the count.
  for (const auto& text : allow) {
    if (auto pattern = scope::UrlPattern::parse(text)) {
      table.http_scope_.allow.push_back(std::move(*pattern));
    }
  }
  return table;
}

std::optional<CommandGrant> PermissionTable::check(std::string_view window_label, bool own_content,
                                                   std::string_view command) const {
  // Foreign content or another window label is refused before the command is even looked up.
  if (!own_content || !glob_matches(window_pattern_, window_label))
    return std::nullopt;
  // std::less<> lets the string_view be looked up without building a std::string.
  const auto found = commands_.find(command);
  if (found == commands_.end())
    return std::nullopt;
  const bool http = http_commands_.contains(command);
  // The scope is a pointer into this table, so the grant is usable only while the table lives.
  return CommandGrant{*found, http ? &http_scope_ : nullptr};
}

bool PermissionTable::contains(std::string_view command) const {
  return commands_.contains(command);
}

}  // namespace noralux::acl
