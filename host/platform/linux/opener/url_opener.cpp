/*
 * Picks the URL-opening program and runs it synchronously with g_spawn_sync, turning start and
 * exit failures into Failure messages.
 */
#include "platform/linux/opener/url_opener.hpp"

#include <glib.h>

#include <cstdlib>
#include <memory>

namespace noralux::platform {

std::string url_opener_program() {
  const char* program = std::getenv("NORALUX_URL_OPENER");
  // An empty variable counts as unset.
  return program && *program ? program : "xdg-open";
}

Status open_url_with(const std::string& program, const std::string& url) {
  // Copied because argv needs mutable gchar* and the parameters are const.
  std::string program_arg = program;
  std::string url_arg = url;
  gchar* argv[] = {program_arg.data(), url_arg.data(), nullptr};
  gint wait_status = 0;
  GError* raw = nullptr;
  // Search-path flag finds the program on PATH; null environment and output pointers leave the
  // child the host's environment and streams.
  const gboolean started =
      g_spawn_sync(nullptr, argv, nullptr,
                   static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_CHILD_INHERITS_STDIN),
                   nullptr, nullptr, nullptr, nullptr, &wait_status, &raw);
  std::unique_ptr<GError, decltype(&g_error_free)> error(raw, &g_error_free);
  if (!started)
    return Failure{error ? error->message : "could not start " + program};
  GError* exit_raw = nullptr;
  // Start success says nothing of the exit; a non-zero exit or a signal turns into a failure here.
  const gboolean succeeded = g_spawn_check_wait_status(wait_status, &exit_raw);
  std::unique_ptr<GError, decltype(&g_error_free)> exit_error(exit_raw, &g_error_free);
  if (!succeeded)
    return Failure{exit_error ? exit_error->message : program + " failed"};
  return Done{};
}

}  // namespace noralux::platform
