#include "platform/linux/main_thread.hpp"

#include <glib.h>

#include <memory>
#include <utility>

namespace noralux::platform {
namespace {

using Task = std::function<void()>;

gboolean run_task(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

void free_task(gpointer data) {
  std::unique_ptr<Task>(static_cast<Task*>(data));
}

}  // namespace

ipc::PostToMain main_thread_poster() {
  return [](Task task) {
    auto owned = std::make_unique<Task>(std::move(task));
    // The idle source owns the task; free_task releases it after it ran (or when
    // the source is destroyed unrun).
    g_idle_add_full(G_PRIORITY_DEFAULT, run_task, owned.release(), free_task);
  };
}

void run_after(unsigned milliseconds, std::function<void()> task) {
  auto owned = std::make_unique<Task>(std::move(task));
  g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, run_task, owned.release(), free_task);
}

}  // namespace noralux::platform
