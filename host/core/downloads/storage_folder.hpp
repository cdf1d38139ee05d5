#pragma once
// Where downloaded files live: one storage folder, files directly inside it.
// A name from the page is a plain file name or it is refused, so nothing is
// ever written outside the folder whatever the name holds.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace noralux::downloads {

// The folder's default name inside the user's documents folder.
inline constexpr std::string_view kFolderName = "Noralux";
// A transfer writes here and renames to the final name only once complete.
inline constexpr std::string_view kPartialSuffix = ".part";
// Beside the partial file: the validator its bytes were fetched under.
inline constexpr std::string_view kValidatorSuffix = ".part.validator";

// The final file's path for `name`: one path component, not "." or "..", no
// slash, backslash, control character or NUL, valid UTF-8, at most 255 bytes,
// not ending in the partial or validator suffix.
Result<std::filesystem::path> file_in_folder(const std::filesystem::path& folder,
                                             std::string_view name);

std::filesystem::path partial_path_of(const std::filesystem::path& final_path);
std::filesystem::path validator_path_of(const std::filesystem::path& final_path);

// Creates the folder with its parents when missing; fails with a Persian text
// when it cannot be created or is not a writable folder.
Status prepare_folder(const std::filesystem::path& folder);

// The validator stored beside a partial file (empty when none).
std::string read_validator(const std::filesystem::path& final_path);
Status write_validator(const std::filesystem::path& final_path, std::string_view validator);

// The chosen folder, kept in a one-line file; nullopt when none was chosen.
std::optional<std::filesystem::path> read_folder_setting(const std::filesystem::path& setting_file);
Status write_folder_setting(const std::filesystem::path& setting_file,
                            const std::filesystem::path& folder);

// Persian failure texts shown on the entry.
inline constexpr std::string_view kFolderNotWritableText = "پوشهٔ ذخیرهٔ دانلودها قابل نوشتن نیست.";
inline constexpr std::string_view kDiskFullText = "فضای خالی کافی برای ذخیرهٔ فایل نیست.";
inline constexpr std::string_view kTransferFailedText = "دانلود فایل انجام نشد. دوباره تلاش کنید.";

}  // namespace noralux::downloads
