#pragma once
// One download into the storage folder, run to its end on the calling thread
// (the download family gives each transfer a thread of its own). The body goes
// straight from libcurl's buffer to a partial file beside the final one; only a
// complete body is flushed to disk and renamed to the final name. A transfer
// that continues a partial file asks for the rest with Range and If-Range under
// the validator the earlier bytes came with; a server that answers with the
// whole file (it changed) starts the file again. No redirect is followed and
// TLS is verified against the transport's built-in authorities.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/http/request_rules.hpp"
#include "core/scope/url_scope.hpp"

namespace noralux::downloads {

struct TransferRequest {
  std::shared_ptr<const scope::ParsedUrl> url;  // already checked against the scope
  std::vector<http::Header> headers;
  std::string user_agent;
  std::filesystem::path final_path;  // inside the storage folder
  // The validator the partial file's bytes came with; when empty, the one kept
  // beside the partial file. Without either the file starts again.
  std::string validator;
  // Bytes per second at most; 0 for no limit.
  std::uint64_t max_bytes_per_second = 0;
};

struct TransferProgress {
  std::uint64_t bytes_written = 0;
  std::optional<std::uint64_t> total_bytes;  // when the server said
};

enum class TransferEnd { completed, stopped, failed };

struct TransferOutcome {
  TransferEnd end = TransferEnd::failed;
  std::uint64_t bytes_written = 0;  // on disk: the final file's size when completed
  std::optional<std::uint64_t> total_bytes;
  std::string validator;  // what a later ranged request names in If-Range
  std::string error;      // Persian, for `failed`
};

// How often progress is reported at most.
inline constexpr int kProgressIntervalMs = 250;

// `stop` ends the transfer early (TransferEnd::stopped), keeping the partial
// file flushed for a later continuation. `progress` runs on this thread.
TransferOutcome run_transfer(const TransferRequest& request, const std::atomic<bool>& stop,
                             const std::function<void(const TransferProgress&)>& progress);

}  // namespace noralux::downloads
