#pragma once
// The read-only application context: identity, the permission table, the embedded
// asset table and the window icon. Built once per launch on the context thread.
#include <memory>
#include <span>

#include "core/acl/permissions.hpp"
#include "core/assets/asset_table.hpp"
#include "core/result.hpp"
#include "platform/linux/builtin_families.hpp"

namespace noralux::app {

struct ApplicationContext {
  platform::PackageInfo package;
  std::shared_ptr<const acl::PermissionTable> permissions;
  const assets::AssetTable* assets = nullptr;
  std::span<const std::uint8_t> icon_rgba;
  int icon_size = 0;
};

// The package facts that need no tables (known before the context is built).
platform::PackageInfo package_info();

// Fails when the compiled-in tables are unusable (no entry document, a scope
// pattern that does not parse).
Result<ApplicationContext> build_application_context();

}  // namespace noralux::app
