#pragma once
// The "http" command family: requests the page describes are performed natively
// on libcurl's multi interface, on a thread of their own, and bodies stream back
// chunk by chunk as raw bytes.
//
//   fetch            -> request id (nothing sent yet)
//   fetch_send       -> response head {status, statusText, url, headers, rid}
//   fetch_read_body  -> next chunk: data + byte 0, or the single byte 1 at the end
//   fetch_cancel     -> null; an unanswered fetch_send fails with "Request canceled"
//   fetch_cancel_body-> null
//
// Ids belong to the page that created them and die with it (page_gone).
#include <atomic>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/ipc/dispatcher.hpp"

namespace noralux::http {

struct TransportSettings {
  std::string user_agent;                            // sent when the client gives none
  std::optional<std::filesystem::path> cookie_file;  // read at start, written at shutdown
  // Bytes a body may hold ahead of the page before its transfer is paused.
  std::size_t body_buffer_limit = 2 * 1024 * 1024;
};

class HttpTransport final : public ipc::CommandFamily {
 public:
  HttpTransport(ipc::PostToMain post_to_main, TransportSettings settings);
  ~HttpTransport() override;  // shutdown()
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;

  void invoke(std::string_view command, const ipc::Invocation& call, const acl::CommandGrant& grant,
              ipc::Responder respond) override;
  void page_gone(ipc::PageId page) override;

  // Stops the network thread (pending calls fail with "Request canceled") and
  // writes the cookie jar. Idempotent; called at application exit.
  void shutdown();

  // Requests and bodies currently held (for tests).
  std::size_t open_resources();

  struct Engine;  // lives on the network thread

 private:
  void enqueue(std::function<void(Engine&)> op);

  ipc::PostToMain post_to_main_;
  TransportSettings settings_;
  std::unique_ptr<Engine> engine_;
  std::thread thread_;
  std::atomic<std::uint64_t> next_id_{1};
  bool stopped_ = false;
};

}  // namespace noralux::http
