/*
 * Assembles the launch's read-only context from compiled-in build settings: package identity, the
 * shipped permission table, the embedded asset table and the window icon pixels. The builder
 * checks two tables before returning, so an unusable HTTP scope or a missing entry document
 * becomes a Failure rather than a context.
 */
#include "app/application_context.hpp"

#include "build_settings.hpp"
#include "platform/linux/window_icon_pixels.hpp"

namespace noralux::app {

platform::PackageInfo package_info() {
  return platform::PackageInfo{"Noralux", std::string(build::kVersion), std::string(build::kAppId)};
}

Result<ApplicationContext> build_application_context() {
  ApplicationContext context;
  context.package = package_info();
  context.permissions = std::make_shared<const acl::PermissionTable>(acl::PermissionTable::shipped(
      acl::ScopeSettings{std::string(build::kApiBaseUrl), std::string(build::kGithubApiOrigin),
                         std::string(build::kReleaseOwner)}));
  // shipped drops any allow pattern that fails to parse, so a count other than 3 is how a bad
  // build setting surfaces here.
  if (context.permissions->http_scope().allow.size() != 3) {
    return Failure{"the HTTP scope has " +
                   std::to_string(context.permissions->http_scope().allow.size()) +
                   " allow patterns instead of 3"};
  }
  context.assets = &assets::embedded_assets();
  if (assets::find_asset(*context.assets, "/index.html") == nullptr) {
    return Failure{"the embedded assets hold no /index.html"};
  }
  context.icon_rgba = platform::kWindowIconPixels;
  context.icon_size = static_cast<int>(platform::kWindowIconSize);
  return context;
}

}  // namespace noralux::app
