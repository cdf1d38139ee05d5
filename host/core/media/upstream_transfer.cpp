/*
 * Runs one upstream request on a libcurl multi handle of its own, driven by whoever calls
 * wait_for_head and wait_for_data; both call advance until the head is final or bytes are held.
 * on_header marks the head complete, and on_body appends to a buffer bounded by buffer_limit,
 * pausing curl when the buffer would overflow. consume empties the buffer and resumes a paused
 * transfer, while stop makes waits that still need progress fail. BufferGauge totals the buffered
 * bytes of all transfers and tracks their peak.
 */
#include "core/media/upstream_transfer.hpp"

#include <algorithm>
#include <mutex>

#include "core/http/ca_bundle.hpp"
#include "core/http/curl_handles.hpp"

namespace noralux::media {
namespace {

// What a player may see of the upstream answer besides the status and length.
// ETag and Last-Modified are the validators an If-Range needs.
constexpr std::string_view kPassedHeaders[] = {"Content-Range", "Content-Type", "Accept-Ranges",
                                               "ETag", "Last-Modified"};

// Bounds each wait in advance, so a transfer that gets no wakeup still rechecks its flags within
// about a second.
constexpr int kPollMilliseconds = 1000;

}  // namespace

void BufferGauge::add(std::size_t bytes) {
  // fetch_add returns the old total, so adding bytes gives the new one; compare_exchange_weak
  // reloads peak on failure, and the loop stops once this total is stored or a larger peak is
  // seen.
  const std::size_t now = current_.fetch_add(bytes) + bytes;
  std::size_t peak = peak_.load();
  while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
  }
}

void BufferGauge::remove(std::size_t bytes) {
  current_.fetch_sub(bytes);
}

struct UpstreamTransfer::Curl {
  http::UrlPtr url;
  http::SlistPtr headers;
  http::MultiPtr multi;
  http::EasyPtr easy;
  bool in_multi = false;
  char error_buffer[CURL_ERROR_SIZE] = {};

  // Removes the easy handle from the multi handle before the members go; those are destroyed in
  // reverse order, easy before multi, headers and url.
  ~Curl() {
    if (in_multi)
      curl_multi_remove_handle(multi.get(), easy.get());
  }
};

UpstreamTransfer::UpstreamTransfer(Private, BufferGauge& gauge, std::size_t buffer_limit)
    : gauge_(gauge), buffer_limit_(buffer_limit), curl_(std::make_unique<Curl>()) {}

UpstreamTransfer::~UpstreamTransfer() {
  gauge_.remove(buffer_.size());
}

Result<std::unique_ptr<UpstreamTransfer>> UpstreamTransfer::start(const UpstreamRequest& request,
                                                                  BufferGauge& gauge) {
  http::curl_global_once();
  auto transfer = std::make_unique<UpstreamTransfer>(Private{}, gauge, request.buffer_limit);
  auto& curl = *transfer->curl_;
  curl.url.reset(curl_url_dup(request.url));
  curl.multi.reset(curl_multi_init());
  curl.easy.reset(curl_easy_init());
  if (!curl.url || !curl.multi || !curl.easy)
    return Failure{"failed to create an HTTP request"};

  CURL* e = curl.easy.get();
  const auto ca = http::builtin_ca_bundle();
  curl_blob ca_blob{const_cast<char*>(ca.data()), ca.size(), CURL_BLOB_NOCOPY};
  curl_easy_setopt(e, CURLOPT_CURLU, curl.url.get());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, curl.error_buffer);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // Allows only http and https and follows no redirects; the empty proxy string means no proxy is
  // used, and NOSIGNAL keeps curl from using signals for timeouts.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_PROXY, "");
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &ca_blob);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &UpstreamTransfer::on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, transfer.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &UpstreamTransfer::on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, transfer.get());
  if (request.head_only) {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  }
  if (!request.user_agent.empty())
    curl_easy_setopt(e, CURLOPT_USERAGENT, request.user_agent.c_str());

  curl_slist* list = nullptr;
  const auto append = [&](const std::string& line) {
    if (auto* grown = curl_slist_append(list, line.c_str()))
      list = grown;
  };
  for (const auto& [name, value] : request.headers) {
    // "Name;" is libcurl's way of sending a header with an empty value.
    append(value.empty() ? name + ";" : name + ": " + value);
  }
  // The bytes go to the player as they are: a range counts identity bytes.
  append("Accept-Encoding: identity");
  // curl reads the list during the transfer without copying it, so Curl keeps it alive.
  curl.headers.reset(list);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);

  if (const CURLMcode added = curl_multi_add_handle(curl.multi.get(), e); added != CURLM_OK)
    return Failure{curl_multi_strerror(added)};
  // Set only after a successful add, so the destructor removes only a handle that was added.
  curl.in_multi = true;
  return transfer;
}

size_t UpstreamTransfer::on_header(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<UpstreamTransfer*>(user);
  const size_t length = size * count;
  const std::string_view line(data, length);
  // curl passes each head line here, with the blank line last; with status 100 that line leaves
  // the head open, and with 200 it completes it.
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(transfer.curl_->easy.get(), CURLINFO_RESPONSE_CODE, &status);
    // An interim answer (100 Continue, 103 Early Hints) is followed by the real one.
    if (status >= 200 || status == 101)
      transfer.head_complete_ = true;
  }
  return length;
}

size_t UpstreamTransfer::on_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<UpstreamTransfer*>(user);
  const size_t length = size * count;
  if (transfer.stopped_)
    return 0;  // ends the transfer with a write error
  // Hold a bounded amount ahead of the player; the rest waits in the network.
  if (!transfer.buffer_.empty() && transfer.buffer_.size() + length > transfer.buffer_limit_) {
    transfer.paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  transfer.buffer_.append(data, length);
  transfer.gauge_.add(length);
  return length;
}

void UpstreamTransfer::advance() {
  CURLM* multi = curl_->multi.get();
  const bool head_before = head_complete_;
  const std::size_t held_before = buffer_.size();
  int running = 0;
  curl_multi_perform(multi, &running);
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg == CURLMSG_DONE) {
      finished_ = true;
      result_ = message->data.result;
    }
  }
  const bool changed = finished_ || head_complete_ != head_before || buffer_.size() != held_before;
  // Waits on the sockets until there is activity, the poll limit passes or stop sends its wakeup;
  // a stopped transfer skips the wait so its caller returns at once.
  if (!changed && !stopped_)
    curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
}

std::string UpstreamTransfer::failure_text() const {
  if (curl_->error_buffer[0])
    return curl_->error_buffer;
  // A transfer that ended well but without a final head got nothing usable.
  return curl_easy_strerror(result_ != CURLE_OK ? result_ : CURLE_GOT_NOTHING);
}

Result<UpstreamHead> UpstreamTransfer::wait_for_head() {
  while (!head_complete_) {
    if (stopped_)
      return Failure{"transfer stopped"};
    if (finished_) {
      return Failure{failure_text()};
    }
    advance();
  }
  CURL* e = curl_->easy.get();
  UpstreamHead head;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &head.status);
  curl_off_t length = -1;
  // An unknown length leaves content_length empty, and the relay server then answers chunked.
  if (curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length >= 0) {
    head.content_length = static_cast<std::uint64_t>(length);
  }
  for (const std::string_view name : kPassedHeaders) {
    curl_header* found = nullptr;
    // Request -1 reads the headers of the last request, and index 0 takes the first of a repeated
    // name.
    if (curl_easy_header(e, std::string(name).c_str(), 0, CURLH_HEADER, -1, &found) == CURLHE_OK &&
        found) {
      head.headers.emplace_back(std::string(name), found->value);
    }
  }
  return head;
}

Result<std::string_view> UpstreamTransfer::wait_for_data() {
  // The view points into buffer_ and holds until consume; an empty view means the upstream ended
  // well.
  while (buffer_.empty()) {
    if (stopped_)
      return Failure{"transfer stopped"};
    if (finished_) {
      if (result_ != CURLE_OK)
        return Failure{failure_text()};
      return std::string_view();
    }
    advance();
  }
  return std::string_view(buffer_);
}

void UpstreamTransfer::consume() {
  gauge_.remove(buffer_.size());
  buffer_.clear();
  if (paused_ && !finished_) {
    paused_ = false;
    // May hand the held-back bytes to on_body right away.
    curl_easy_pause(curl_->easy.get(), CURLPAUSE_CONT);
  }
}

void UpstreamTransfer::stop() {
  // The flag makes on_body end the transfer with a write error and makes waits that need more
  // progress fail; the wakeup cuts short a poll inside advance.
  stopped_ = true;
  curl_multi_wakeup(curl_->multi.get());
}

}  // namespace noralux::media
