#pragma once
// The sources the relay serves, by id. A source belongs to the page that
// registered it; releasing it or the page going away forgets it and stops the
// relayed requests still running for it. Safe from any thread.
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/http/request_rules.hpp"
#include "core/ipc/invocation.hpp"
#include "core/scope/url_scope.hpp"

namespace noralux::media {

class UpstreamTransfer;

struct Source {
  ipc::PageId page = 0;
  std::shared_ptr<const scope::ParsedUrl> target;  // checked against the scope at registration
  std::vector<http::Header> headers;               // sent with every relayed request
  // A file on this machine (a completed download) served instead of `target`.
  std::filesystem::path local_file;
};

class SourceRegistry {
 public:
  // False once the registry is closed.
  bool add(std::string id, Source source);
  std::optional<Source> find(const std::string& id) const;

  // Ties a running transfer to its source so that forgetting the source stops
  // it. False when the source is gone (the request then ends as unknown).
  bool attach(const std::string& id, UpstreamTransfer& transfer);
  // Before the transfer is destroyed.
  void detach(const std::string& id, UpstreamTransfer& transfer);

  // Another page's id counts as unknown. Forgetting an unknown id is no error.
  void release(std::string_view id, ipc::PageId page);
  void page_gone(ipc::PageId page);
  // Forgets everything, stops every transfer and refuses new sources.
  void close();

  std::size_t size() const;

 private:
  // Removes the id and stops its transfers; the mutex is held.
  void forget(std::string id);  // a copy: the map's key dies on the way

  mutable std::mutex mutex_;
  bool closed_ = false;
  std::map<std::string, Source, std::less<>> sources_;
  std::multimap<std::string, UpstreamTransfer*, std::less<>> running_;
};

}  // namespace noralux::media
