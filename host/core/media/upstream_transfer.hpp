#pragma once
// One relayed request to the registered address, run by libcurl on the thread
// of the player's connection. The body is held in a bounded buffer: when the
// player falls behind, the transfer pauses and the rest waits in the network.
// No redirect is followed, no content coding is asked for, and TLS is verified
// against the transport's built-in authorities.
#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/http/request_rules.hpp"
#include "core/result.hpp"

namespace noralux::media {

// Body bytes held by all transfers at once, and the most ever held (for tests).
class BufferGauge {
 public:
  void add(std::size_t bytes);
  void remove(std::size_t bytes);
  std::size_t current() const { return current_.load(); }
  std::size_t peak() const { return peak_.load(); }

 private:
  std::atomic<std::size_t> current_{0};
  std::atomic<std::size_t> peak_{0};
};

struct UpstreamRequest {
  CURLU* url = nullptr;  // the checked address; the transfer works on its own copy
  bool head_only = false;
  std::vector<http::Header> headers;
  std::string user_agent;
  std::size_t buffer_limit = 1024 * 1024;
};

struct UpstreamHead {
  long status = 0;
  std::optional<std::uint64_t> content_length;
  std::vector<http::Header> headers;  // the ones a player may see
};

class UpstreamTransfer {
  struct Private {};

 public:
  UpstreamTransfer(Private, BufferGauge& gauge, std::size_t buffer_limit);
  static Result<std::unique_ptr<UpstreamTransfer>> start(const UpstreamRequest& request,
                                                         BufferGauge& gauge);
  ~UpstreamTransfer();
  UpstreamTransfer(const UpstreamTransfer&) = delete;
  UpstreamTransfer& operator=(const UpstreamTransfer&) = delete;

  // Runs the transfer until the final response head has arrived.
  Result<UpstreamHead> wait_for_head();
  // The body bytes held for the player, empty once the body is complete. A
  // failure means the upstream broke off or the transfer was stopped.
  Result<std::string_view> wait_for_data();
  // The bytes wait_for_data gave have been passed on: the buffer is free again.
  void consume();

  // Safe from any thread: the transfer ends at its next step.
  void stop();

 private:
  struct Curl;

  static size_t on_header(char* data, size_t size, size_t count, void* user);
  static size_t on_body(char* data, size_t size, size_t count, void* user);
  // One round of libcurl's work, then a wait for the network when nothing changed.
  void advance();
  std::string failure_text() const;

  BufferGauge& gauge_;
  std::size_t buffer_limit_;
  std::unique_ptr<Curl> curl_;
  std::atomic<bool> stopped_{false};
  bool head_complete_ = false;
  bool finished_ = false;
  CURLcode result_ = CURLE_OK;
  bool paused_ = false;
  std::string buffer_;
};

}  // namespace noralux::media
