/*
 * Keeps the sources and the transfers relaying them under one mutex. The relay server finds a
 * source, attaches its transfer and detaches it when the request ends. release, page_gone and
 * close forget sources and stop the transfers attached to them.
 */
#include "core/media/source_registry.hpp"

#include "core/media/upstream_transfer.hpp"

namespace noralux::media {

bool SourceRegistry::add(std::string id, Source source) {
  std::lock_guard lock(mutex_);
  if (closed_)
    return false;
  // A repeated id replaces the earlier source.
  sources_.insert_or_assign(std::move(id), std::move(source));
  return true;
}

std::optional<Source> SourceRegistry::find(const std::string& id) const {
  std::lock_guard lock(mutex_);
  const auto found = sources_.find(id);
  if (found == sources_.end())
    return std::nullopt;
  // Returns a copy, so the caller may use it after the lock is released.
  return found->second;
}

bool SourceRegistry::attach(const std::string& id, UpstreamTransfer& transfer) {
  std::lock_guard lock(mutex_);
  if (!sources_.contains(id))
    return false;
  // Each player connection to one id adds its own entry; detach removes only the entry that holds
  // this transfer.
  running_.emplace(id, &transfer);
  return true;
}

void SourceRegistry::detach(const std::string& id, UpstreamTransfer& transfer) {
  std::lock_guard lock(mutex_);
  const auto [first, last] = running_.equal_range(id);
  for (auto it = first; it != last; ++it) {
    if (it->second == &transfer) {
      running_.erase(it);
      return;
    }
  }
}

void SourceRegistry::forget(std::string id) {
  sources_.erase(id);
  const auto [first, last] = running_.equal_range(id);
  // stop flags the transfer and wakes its poll; the entry stays in running_ until detach removes
  // it.
  for (auto it = first; it != last; ++it)
    it->second->stop();  // the transfer detaches itself when its request ends
}

void SourceRegistry::release(std::string_view id, ipc::PageId page) {
  std::lock_guard lock(mutex_);
  const auto found = sources_.find(id);
  if (found != sources_.end() && found->second.page == page)
    forget(std::string(id));
}

void SourceRegistry::page_gone(ipc::PageId page) {
  std::lock_guard lock(mutex_);
  // The ids are gathered first because forget erases from sources_, the map this loop walks.
  std::vector<std::string> gone;
  for (const auto& [id, source] : sources_) {
    if (source.page == page)
      gone.push_back(id);
  }
  for (const auto& id : gone)
    forget(id);
}

void SourceRegistry::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  // running_ is kept so that the later detach calls still find their entries.
  sources_.clear();
  for (const auto& [id, transfer] : running_)
    transfer->stop();
}

std::size_t SourceRegistry::size() const {
  std::lock_guard lock(mutex_);
  return sources_.size();
}

}  // namespace noralux::media
