#pragma once
// The loopback HTTP server of the media relay: 127.0.0.1 on an ephemeral port,
// GET and HEAD for "/<id>" of a registered source, relayed to the source's
// address with its headers and the player's Range and If-Range. The answer's
// status, length, Content-Range, Content-Type and Accept-Ranges (and the ETag
// and Last-Modified an If-Range names) come back as the upstream gave them; a
// redirect or a failed upstream is a 502. The host's own origin may also fetch
// through it (CORS).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/media/source_registry.hpp"
#include "core/media/upstream_transfer.hpp"
#include "core/result.hpp"

namespace noralux::media {

struct RelaySettings {
  std::string own_origin;  // answered with CORS headers, e.g. "noralux://localhost"
  std::string user_agent;  // sent upstream unless the source's headers name one
  // Body bytes one relayed request holds ahead of the player before its
  // upstream transfer pauses.
  std::size_t buffer_limit = 1024 * 1024;
};

class RelayServer {
 public:
  // Binds and starts serving on threads of its own.
  static Result<std::unique_ptr<RelayServer>> start(std::shared_ptr<SourceRegistry> registry,
                                                    RelaySettings settings, BufferGauge& gauge);
  ~RelayServer();  // stop()
  RelayServer(const RelayServer&) = delete;
  RelayServer& operator=(const RelayServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>/<id>"
  std::string address_of(const std::string& id) const;

  // Closes the registry (running transfers stop), stops accepting and joins
  // every server thread. Idempotent.
  void stop();

  struct Impl;
  explicit RelayServer(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
};

}  // namespace noralux::media
