/*
 * Finds the default download folder and its setting file through GLib's user directories, and asks
 * for a folder with the native GTK chooser. choose_folder returns at once. It hands a heap Pending
 * to the response signal as user data. on_response takes it back, reads the path, drops the dialog
 * and calls the caller's callback once.
 */
#include "platform/linux/downloads/folder_chooser.hpp"

#include <memory>
#include <utility>

#include "core/downloads/storage_folder.hpp"
#include "platform/linux/gobject_ptr.hpp"

namespace noralux::platform {
namespace {

// Lives from choose_folder until the response signal; on_response owns and frees it.
struct Pending {
  GtkFileChooserNative* dialog = nullptr;
  std::function<void(std::optional<std::string>)> done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  std::optional<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    // Freed with g_free; a null path (no local filename) answers nullopt, as a cancel does.
    GCharPtr path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
    if (path)
      chosen = path.get();
  }
  // Drops the reference from gtk_file_chooser_native_new before the callback runs; done receives
  // only the path string.
  g_object_unref(dialog);
  pending->done(std::move(chosen));
}

}  // namespace

std::filesystem::path default_download_folder() {
  const gchar* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  std::filesystem::path base = documents != nullptr
                                   ? std::filesystem::path(documents)
                                   : std::filesystem::path(g_get_home_dir()) / "Documents";
  return base / std::string(downloads::kFolderName);
}

std::filesystem::path download_folder_setting_file(const std::string& app_id) {
  return std::filesystem::path(g_get_user_data_dir()) / app_id / "download-folder";
}

void choose_folder(GtkWindow* parent, const std::filesystem::path& start,
                   std::function<void(std::optional<std::string>)> done) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      "پوشهٔ ذخیرهٔ دانلودها", parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "انتخاب", "انصراف");
  std::error_code error;
  // Only an existing directory becomes the start folder; the error_code overload keeps a failed
  // check from throwing.
  if (std::filesystem::is_directory(start, error))
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start.c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // Released so it outlives this call; on_response adopts it again.
  auto* pending = std::make_unique<Pending>(Pending{dialog, std::move(done)}).release();
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace noralux::platform
