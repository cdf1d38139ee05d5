#pragma once
// desktop_platform and open_app_download.
#include <functional>
#include <memory>
#include <string>

#include "core/ipc/dispatcher.hpp"
#include "core/result.hpp"
#include "core/tasks/blocking_pool.hpp"

namespace noralux::installer {

// Hands an address to the system's URL opener and waits for it (blocking).
using UrlOpener = std::function<Status(const std::string& url)>;

// `desktop_platform` answers "windows" at once: the client's update notice only
// knows the installer builds, and this host ships the Windows one.
void register_platform_command(ipc::Dispatcher& dispatcher);

// `open_app_download`: validates `url` against `prefix`, then runs `opener` on
// the blocking pool.
void register_download_command(ipc::Dispatcher& dispatcher,
                               std::shared_ptr<tasks::BlockingPool> pool, UrlOpener opener,
                               std::string prefix);

}  // namespace noralux::installer
