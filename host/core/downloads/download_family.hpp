#pragma once
// The "downloads" command family: files saved into the storage folder for
// viewing without a connection.
//
//   folder        {}                                  -> {path}
//   choose_folder {}                                  -> {path} or null when cancelled
//   start         {id, url, fileName, headers?, validator?}
//                                                     -> {path, fileName}
//   pause         {id}                                -> the end event's payload (below)
//   remove        {fileName, id?}                     -> null
//   play          {fileName}                          -> {id, url} of the media relay
//
// `start` continues a partial file left by an earlier transfer of the same name
// (a pause, a failure, a host that was killed) with a ranged request. Progress
// and ends reach the page as events:
//   noralux://download-progress {id, bytesWritten, totalBytes}
//   noralux://download-end      {id, status: completed|paused|error, bytesWritten,
//                                totalBytes, validator, path, error}
// Transfers run on threads of their own and outlive the page that started them.
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/downloads/file_transfer.hpp"
#include "core/ipc/dispatcher.hpp"
#include "core/media/media_relay.hpp"

namespace noralux::downloads {

inline constexpr std::string_view kProgressEvent = "noralux://download-progress";
inline constexpr std::string_view kEndEvent = "noralux://download-end";

struct DownloadSettings {
  std::filesystem::path default_folder;  // "Noralux" in the documents folder
  std::filesystem::path setting_file;    // keeps the folder the user chose
  std::string user_agent;
  std::uint64_t max_bytes_per_second = 0;  // 0: no limit
  ipc::PostToMain post_to_main;
  // Delivers an event to the pages listening for it (main thread).
  std::function<void(std::string_view event, const nlohmann::json& payload)> emit;
  // Asks the user for a folder with the desktop's own chooser (main thread);
  // the answer is nullopt when the user cancelled.
  std::function<void(std::function<void(std::optional<std::string>)>)> choose_folder;
  std::shared_ptr<media::MediaRelay> relay;  // plays completed files; may be null
};

class DownloadFamily final : public ipc::CommandFamily,
                             public std::enable_shared_from_this<DownloadFamily> {
 public:
  explicit DownloadFamily(DownloadSettings settings);
  ~DownloadFamily() override;  // shutdown()
  DownloadFamily(const DownloadFamily&) = delete;
  DownloadFamily& operator=(const DownloadFamily&) = delete;

  void invoke(std::string_view command, const ipc::Invocation& call, const acl::CommandGrant& grant,
              ipc::Responder respond) override;

  // Stops every transfer, keeping its partial file for a later start, and
  // joins the threads. Idempotent; called at application exit.
  void shutdown();

  std::filesystem::path folder() const;
  std::size_t running_count() const { return running_.size(); }

 private:
  struct Running {
    std::thread thread;
    std::atomic<bool> stop{false};
    std::filesystem::path final_path;
    std::vector<ipc::Responder> pause_waiters;
    std::vector<ipc::Responder> remove_waiters;
  };

  void start(const ipc::Invocation& call, const acl::CommandGrant& grant, ipc::Responder respond);
  void pause(const ipc::Invocation& call, ipc::Responder respond);
  void remove(const ipc::Invocation& call, ipc::Responder respond);
  void play(const ipc::Invocation& call, ipc::Responder respond);
  void choose(ipc::Responder respond);
  void progressed(const std::string& id, const TransferProgress& progress);
  void finished(const std::string& id, const TransferOutcome& outcome);

  DownloadSettings settings_;
  std::map<std::string, std::unique_ptr<Running>, std::less<>> running_;
  bool stopped_ = false;
};

// Removes the final file, the partial file and its validator; missing ones are fine.
void delete_download_files(const std::filesystem::path& final_path);

}  // namespace noralux::downloads
