#pragma once
// The "media" command family: the page registers a source (an address in the
// HTTP scope plus the headers it needs) and plays it from a loopback relay
// address, so the video element never carries the source's credentials.
//
//   register_source {url, headers} -> {id, url}: url is http://127.0.0.1:<port>/<id>
//   release_source  {id}           -> null, also for an id already released
//
// The relay server starts with the first registration. Sources belong to the
// page that registered them and die with it (page_gone).
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "core/ipc/dispatcher.hpp"
#include "core/media/relay_server.hpp"
#include "core/media/source_registry.hpp"
#include "core/media/upstream_transfer.hpp"

namespace noralux::media {

class MediaRelay final : public ipc::CommandFamily {
 public:
  explicit MediaRelay(RelaySettings settings);
  ~MediaRelay() override;  // shutdown()
  MediaRelay(const MediaRelay&) = delete;
  MediaRelay& operator=(const MediaRelay&) = delete;

  void invoke(std::string_view command, const ipc::Invocation& call, const acl::CommandGrant& grant,
              ipc::Responder respond) override;
  void page_gone(ipc::PageId page) override;

  // Serves a file of this machine at a relay address of its own, with ranges;
  // the caller has checked the path. Answers {id, url}.
  Result<std::pair<std::string, std::string>> register_file(std::filesystem::path path,
                                                            ipc::PageId page);

  // Stops the relay server and joins its threads; running transfers end.
  // Idempotent; called at application exit.
  void shutdown();

  // For tests: sources registered, and body bytes held for players now and at most.
  std::size_t source_count() const { return registry_->size(); }
  std::size_t buffered_bytes() const { return gauge_.current(); }
  std::size_t peak_buffered_bytes() const { return gauge_.peak(); }

 private:
  void register_source(const ipc::Invocation& call, const acl::CommandGrant& grant,
                       ipc::Responder respond);
  Result<RelayServer*> running_server();

  RelaySettings settings_;
  BufferGauge gauge_;
  std::shared_ptr<SourceRegistry> registry_;
  std::unique_ptr<RelayServer> server_;
  bool stopped_ = false;
};

}  // namespace noralux::media
