#pragma once
// The desktop's folder chooser and documents folder for the download family.
#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace noralux::platform {

// "Noralux" inside the user's documents folder (XDG_DOCUMENTS_DIR, else
// ~/Documents).
std::filesystem::path default_download_folder();
// The file that keeps the folder the user chose, in the host's data folder.
std::filesystem::path download_folder_setting_file(const std::string& app_id);

// Shows the folder chooser over `parent` (may be null) and answers once, on the
// main thread, with the chosen path or nullopt.
void choose_folder(GtkWindow* parent, const std::filesystem::path& start,
                   std::function<void(std::optional<std::string>)> done);

}  // namespace noralux::platform
