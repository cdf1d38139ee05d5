/*
 * Turns a page's file name into a path directly inside the storage folder, derives the partial and
 * validator paths beside a final file by appending a suffix, and keeps two one-line files: a
 * transfer's validator and the chosen folder. The setting is written to a sibling and renamed over
 * the old file, so a reader sees either the old line or the new one.
 */
#include "core/downloads/storage_folder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

#include "core/text/utf8.hpp"

namespace noralux::downloads {
namespace {

constexpr std::size_t kMaxNameBytes = 255;  // NAME_MAX

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

Result<std::filesystem::path> file_in_folder(const std::filesystem::path& folder,
                                             std::string_view name) {
  // Length counts bytes, not letters: a name of 200 two-byte Persian letters is 400 bytes and is
  // refused.
  if (name.empty() || name.size() > kMaxNameBytes || name == "." || name == "..")
    return Failure{"invalid file name"};
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || c == '/' || c == '\\')
      return Failure{"invalid file name"};
  }
  // A name such as "a.pdf.part" would equal partial_path_of for "a.pdf", letting one download
  // write over another's partial file.
  if (!text::is_valid_utf8(name) || ends_with(name, kPartialSuffix) ||
      ends_with(name, kValidatorSuffix)) {
    return Failure{"invalid file name"};
  }
  return folder / std::filesystem::path(std::string(name));
}

std::filesystem::path partial_path_of(const std::filesystem::path& final_path) {
  // The suffix is appended rather than replacing the extension, so "a.tar.gz" gives
  // "a.tar.gz.part".
  return std::filesystem::path(final_path.native() + std::string(kPartialSuffix));
}

std::filesystem::path validator_path_of(const std::filesystem::path& final_path) {
  return std::filesystem::path(final_path.native() + std::string(kValidatorSuffix));
}

Status prepare_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // A failure of create_directories is left to this check: write permission lets entries be
  // created, search permission (X_OK) lets them be opened.
  if (!std::filesystem::is_directory(folder, error) || ::access(folder.c_str(), W_OK | X_OK) != 0)
    return Failure{std::string(kFolderNotWritableText)};
  return Done{};
}

std::string read_validator(const std::filesystem::path& final_path) {
  std::ifstream in(validator_path_of(final_path));
  std::string line;
  // Only the first line is read; a missing file leaves it empty.
  std::getline(in, line);
  return line;
}

Status write_validator(const std::filesystem::path& final_path, std::string_view validator) {
  std::ofstream out(validator_path_of(final_path), std::ios::trunc);
  out << validator << '\n';
  out.flush();
  if (!out)
    return Failure{std::string(kFolderNotWritableText)};
  return Done{};
}

std::optional<std::filesystem::path> read_folder_setting(
    const std::filesystem::path& setting_file) {
  std::ifstream in(setting_file);
  std::string line;
  // Only an absolute path is taken; a missing file, an empty line or a relative path all give
  // nullopt.
  if (!std::getline(in, line) || line.empty() || line.front() != '/')
    return std::nullopt;
  return std::filesystem::path(line);
}

Status write_folder_setting(const std::filesystem::path& setting_file,
                            const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(setting_file.parent_path(), error);
  const auto temporary = std::filesystem::path(setting_file.native() + ".new");
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << folder.native() << '\n';
    out.flush();
    if (!out)
      return Failure{"cannot save the download folder"};
  }
  std::filesystem::rename(temporary, setting_file, error);
  if (error)
    return Failure{"cannot save the download folder"};
  return Done{};
}

}  // namespace noralux::downloads
