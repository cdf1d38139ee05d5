/*
 * Runs the pages' fetch commands on one network thread that drives a libcurl multi handle. invoke
 * checks a "fetch" on the calling thread (scheme, scope and refused settings), takes an id from
 * next_id_ and queues the Transfer into the engine's requests table; the later commands are queued
 * as Engine member calls, which run executes in order between curl_multi_perform passes. When a
 * response head arrives, deliver_head moves the transfer to the bodies table under a fresh id, and
 * body bytes are buffered up to a limit, pausing libcurl until the page reads. Each reply is
 * posted to the main thread, and cookies live in a libcurl share that is loaded from the jar at
 * construction and written back at shutdown.
 */
#include "core/http/http_transport.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <vector>

#include "core/http/ca_bundle.hpp"
#include "core/http/cookie_file.hpp"
#include "core/http/curl_handles.hpp"
#include "core/http/data_url.hpp"
#include "core/http/request_rules.hpp"
#include "core/ipc/args.hpp"
#include "core/scope/url_scope.hpp"
#include "core/text/ascii.hpp"

namespace noralux::http {

namespace {

constexpr std::string_view kCanceledText = "Request canceled";

// Also trims CR and LF at the end, so header lines from libcurl lose their line ending.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

std::string invalid_id_text(std::uint64_t id) {
  return "resource id " + std::to_string(id) + " is invalid";
}

// Redirects the transport follows when following is on; other 3xx are final answers.
bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string scope_refusal_text(std::string_view url) {
  return "url not allowed on the configured scope: " + std::string(url);
}

// Decides whether an Authorization header survives a redirect hop.
bool same_origin(const scope::ParsedUrl& a, const scope::ParsedUrl& b) {
  return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
}

// The headers that describe a request body; dropped when a redirect turns the
// request into a GET.
bool is_body_header(std::string_view name) {
  for (std::string_view body : {"content-type", "content-length", "content-encoding",
                                "content-language", "content-location"}) {
    if (text::equals_ignoring_ascii_case(name, body))
      return true;
  }
  return false;
}

// A body libcurl decoded no longer has the coding or the length the server named.
std::vector<Header> headers_for_page(std::vector<Header> headers, bool decoded) {
  // A Content-Encoding of "identity", in any case and with surrounding spaces, does not count as
  // coded, so the headers then stay as they are even when decoding is on.
  const auto coded = std::find_if(headers.begin(), headers.end(), [](const Header& h) {
    return text::equals_ignoring_ascii_case(h.first, "content-encoding") &&
           !text::equals_ignoring_ascii_case(trim(h.second), "identity");
  });
  if (!decoded || coded == headers.end())
    return headers;
  // Both headers go because the page receives the decoded bytes: a gzip body of 300 bytes that
  // inflates to 1000 would otherwise still report a Content-Length of 300.
  std::erase_if(headers, [](const Header& h) {
    return text::equals_ignoring_ascii_case(h.first, "content-encoding") ||
           text::equals_ignoring_ascii_case(h.first, "content-length");
  });
  return headers;
}

}  // namespace

// State of one fetch. Once queued it is touched only on the network thread, and libcurl's
// callbacks reach it through the raw pointer set as PRIVATE, HEADERDATA and WRITEDATA.
struct Transfer {
  HttpTransport::Engine* engine = nullptr;
  ipc::PageId page = 0;
  std::uint64_t request_id = 0;
  // Stays 0 until deliver_head assigns it; drop erases a bodies entry only when it is set.
  std::uint64_t body_id = 0;

  RequestPlan plan;
  std::vector<Header> headers;  // as they go out
  std::string scheme;
  // Set for data: URLs, which are answered from memory and never get an easy handle.
  std::optional<DataUrlBody> data_body;
  // The checked address; the transfer connects with this very handle.
  std::optional<scope::ParsedUrl> url;
  const scope::UrlScope* scope = nullptr;  // every redirect hop is checked against it
  long redirects_followed = 0;

  EasyPtr easy;
  SlistPtr header_list;
  // libcurl writes its message here; failure_text prefers it, and each redirect hop clears it.
  char error_buffer[CURL_ERROR_SIZE] = {};
  bool in_multi = false;
  bool follows_redirects = false;
  bool decoding = false;  // libcurl decodes the content coding

  // The header block being received; the last one is the response's.
  std::vector<Header> response_headers;
  std::optional<std::string> location;
  std::optional<std::string> redirect_to;  // set when the head just received is followed
  bool head_delivered = false;
  std::optional<ipc::Responder> send_responder;

  std::vector<std::uint8_t> buffer;  // received, not yet read by the page
  // Set when on_body returns the pause code; read resumes the transfer and clears it once the
  // buffer has been drained.
  bool paused = false;
  bool finished = false;
  std::optional<std::string> failure;
  std::optional<ipc::Responder> read_responder;
};

// requests holds transfers keyed by request id until their head is delivered, and deliver_head
// then moves them to bodies under a body id. The queue and stop are shared with the calling
// threads under mutex; everything else is used only by run.
struct HttpTransport::Engine {
  ipc::PostToMain post;
  TransportSettings settings;
  // Points at HttpTransport's counter, so request ids and body ids come from one sequence and
  // never clash.
  std::atomic<std::uint64_t>* next_id = nullptr;
  MultiPtr multi;
  SharePtr share;

  std::mutex mutex;
  std::deque<std::function<void(Engine&)>> queue;
  bool stop = false;

  std::map<std::uint64_t, std::shared_ptr<Transfer>> requests;
  std::map<std::uint64_t, std::shared_ptr<Transfer>> bodies;

  // Responders are only ever called (and destroyed) on the main thread.
  void answer(ipc::Responder respond, ipc::Reply reply) {
    post([respond = std::move(respond), reply = std::move(reply)]() mutable {
      respond(std::move(reply));
    });
  }

  std::shared_ptr<Transfer> find(std::map<std::uint64_t, std::shared_ptr<Transfer>>& table,
                                 std::uint64_t id, ipc::PageId page) {
    const auto it = table.find(id);
    // Another page's id is treated as unknown.
    if (it == table.end() || it->second->page != page)
      return nullptr;
    return it->second;
  }

  void detach(Transfer& transfer) {
    if (transfer.in_multi) {
      curl_multi_remove_handle(multi.get(), transfer.easy.get());
      transfer.in_multi = false;
    }
  }

  // Fails whatever the page still waits for on this transfer.
  void fail_waiters(Transfer& transfer, std::string_view text) {
    if (transfer.send_responder) {
      answer(std::move(*transfer.send_responder), ipc::error_reply(std::string(text)));
      transfer.send_responder.reset();
    }
    if (transfer.read_responder) {
      answer(std::move(*transfer.read_responder), ipc::error_reply(std::string(text)));
      transfer.read_responder.reset();
    }
  }

  // Detaches the handle, fails any waiting send or read with the text and erases both table
  // entries; the shared_ptr parameter keeps the transfer alive until drop returns, even when those
  // entries were its last owners.
  void drop(std::shared_ptr<Transfer> transfer, std::string_view text) {
    detach(*transfer);
    fail_waiters(*transfer, text);
    requests.erase(transfer->request_id);
    if (transfer->body_id)
      bodies.erase(transfer->body_id);
  }

  std::string failure_text(Transfer& transfer, CURLcode code) {
    if (transfer.error_buffer[0])
      return transfer.error_buffer;
    return curl_easy_strerror(code);
  }

  // Runs at most once per transfer. The status and the final URL come from libcurl; a data:
  // transfer has no handle and reports 200 with the planned URL. The transfer moves to bodies
  // under a new id, which the head carries as "rid", and each header pair becomes a two-element
  // JSON array.
  void deliver_head(Transfer& transfer) {
    if (transfer.head_delivered)
      return;
    transfer.head_delivered = true;
    long status = 200;
    std::string url = transfer.plan.url;
    if (transfer.easy) {
      curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
      char* effective = nullptr;
      if (curl_easy_getinfo(transfer.easy.get(), CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK &&
          effective) {
        url = effective;
      }
    }
    transfer.body_id = next_id->fetch_add(1);
    if (auto it = requests.find(transfer.request_id); it != requests.end()) {
      bodies[transfer.body_id] = it->second;
      requests.erase(it);
    }
    nlohmann::json headers = nlohmann::json::array();
    for (const auto& [name, value] :
         headers_for_page(std::move(transfer.response_headers), transfer.decoding)) {
      headers.push_back({name, value});
    }
    transfer.response_headers.clear();
    nlohmann::json head = {{"status", status},
                           {"statusText", std::string(reason_phrase(status))},
                           {"url", url},
                           {"headers", std::move(headers)},
                           {"rid", transfer.body_id}};
    if (transfer.send_responder) {
      answer(std::move(*transfer.send_responder), ipc::json_reply(std::move(head)));
      transfer.send_responder.reset();
    }
  }

  // Answers a waiting read if there is something to answer with.
  void serve_read(Transfer& transfer) {
    if (!transfer.read_responder)
      return;
    if (!transfer.buffer.empty()) {
      std::vector<std::uint8_t> chunk;
      chunk.swap(transfer.buffer);
      // A data reply ends in an added 0 byte; the reply at a clean end of the body is the single
      // byte 1.
      chunk.push_back(0);
      answer(std::move(*transfer.read_responder), ipc::bytes_reply(std::move(chunk)));
      transfer.read_responder.reset();
      return;
    }
    // Nothing is buffered and more is to come, so the read stays waiting until on_body or on_done
    // calls back in.
    if (!transfer.finished)
      return;
    auto respond = std::move(*transfer.read_responder);
    transfer.read_responder.reset();
    if (transfer.failure) {
      answer(std::move(respond), ipc::error_reply(*transfer.failure));
    } else {
      answer(std::move(respond), ipc::bytes_reply({1}));
    }
    bodies.erase(transfer.body_id);  // may destroy the transfer: nothing after this
  }

  // libcurl calls this for every header line, including status lines and the blank line that
  // closes each block. A status line starts a new block, so headers from interim or redirect
  // answers are discarded. At the blank line, 1xx answers other than 101 are skipped, a followable
  // redirect with a Location is noted, and any other answer is delivered as the head.
  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    const std::string_view line = trim(std::string_view(data, length));
    if (std::string_view(data, length).starts_with("HTTP/")) {
      transfer.response_headers.clear();
      transfer.location.reset();
    } else if (line.empty()) {
      long status = 0;
      curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
      if (status >= 100 && status < 200 && status != 101)
        return length;  // more to come
      if (transfer.follows_redirects && is_followed_redirect(status) && transfer.location) {
        // Followed by the engine once this hop is checked; its body is not wanted.
        transfer.redirect_to = std::move(transfer.location);
        // Returning less than the length makes libcurl end the transfer with an error; on_done
        // ignores that code because redirect_to is set.
        return 0;
      }
      transfer.engine->deliver_head(transfer);
    } else if ((data[0] == ' ' || data[0] == '\t') && !transfer.response_headers.empty()) {
      // A continuation line is joined to the previous header with one space.
      transfer.response_headers.back().second += " " + std::string(line);  // folded line
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      std::string name(trim(line.substr(0, colon)));
      std::string value(trim(line.substr(colon + 1)));
      if (text::equals_ignoring_ascii_case(name, "location"))
        transfer.location = value;
      transfer.response_headers.emplace_back(std::move(name), std::move(value));
    }
    return length;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    auto& engine = *transfer.engine;
    const size_t length = size * count;
    if (!transfer.head_delivered)
      engine.deliver_head(transfer);
    // Hold a bounded amount ahead of the page; the rest waits in the network.
    if (!transfer.buffer.empty() &&
        transfer.buffer.size() + length > engine.settings.body_buffer_limit) {
      transfer.paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    transfer.buffer.insert(transfer.buffer.end(), data, data + length);
    engine.serve_read(transfer);
    return length;
  }

  // Builds a fresh easy handle from the transfer's current url and plan. It runs for the first
  // request and again for each redirect hop, and the new handle and header list replace the
  // previous ones.
  Status configure(Transfer& transfer) {
    EasyPtr easy(curl_easy_init());
    if (!easy)
      return Failure{"failed to create an HTTP request"};
    CURL* e = easy.get();
    const auto& plan = transfer.plan;
    const auto ca = builtin_ca_bundle();
    // With CURL_BLOB_NOCOPY libcurl reads the bundle where it lies instead of copying it.
    curl_blob ca_blob{const_cast<char*>(ca.data()), ca.size(), CURL_BLOB_NOCOPY};

    curl_easy_setopt(e, CURLOPT_CURLU, transfer.url->handle());
    // Lets on_done find the Transfer from the finished easy handle.
    curl_easy_setopt(e, CURLOPT_PRIVATE, &transfer);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, transfer.error_buffer);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SHARE, share.get());
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");  // the engine on; cookies come from the share
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, hop by hop, each checked against the scope.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &ca_blob);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Engine::on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Engine::on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);

    // A limit of 0 turns following off; on_header then delivers any 3xx as the final head.
    transfer.follows_redirects = plan.max_redirections.value_or(kDefaultMaxRedirections) > 0;
    if (plan.connect_timeout_ms) {
      curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, *plan.connect_timeout_ms);
    }
    // Only the page's own choices decide where a request goes: no proxy from the
    // environment either.
    curl_easy_setopt(e, CURLOPT_PROXY, "");

    const bool ranged =
        std::any_of(transfer.headers.begin(), transfer.headers.end(),
                    [](const Header& h) { return text::lower_ascii(h.first) == "range"; });
    // Compressed answers are decoded here; a ranged read asks for identity bytes.
    transfer.decoding = !ranged;
    if (transfer.decoding)
      curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");

    const auto& method = plan.method;
    const std::vector<std::uint8_t> empty;
    const auto& data = plan.data ? *plan.data : empty;
    // GET with no data uses HTTPGET and HEAD asks for no body. Any other case sends POST, or the
    // method as a custom verb, and attaches the data when there is some; a GET with data therefore
    // goes out as a custom "GET" carrying a body.
    if (method == "GET" && data.empty()) {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
      if (method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
      } else {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
      }
      if (method == "POST" || !data.empty()) {
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
        // The size is set before COPYPOSTFIELDS so libcurl copies exactly that many bytes, zero
        // bytes included.
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS,
                         data.empty() ? "" : reinterpret_cast<const char*>(data.data()));
      }
    }

    curl_slist* list = nullptr;
    const auto append = [&](const std::string& line) {
      // A failed append keeps the list built so far, and only that one header is left out.
      if (auto* grown = curl_slist_append(list, line.c_str()))
        list = grown;
    };
    for (const auto& [name, value] : transfer.headers) {
      // "Name;" is libcurl's way of sending a header with an empty value.
      append(value.empty() ? name + ";" : name + ": " + value);
    }
    append("Expect:");  // no 100-continue round trip
    transfer.header_list.reset(list);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
    transfer.easy = std::move(easy);
    return Done{};
  }

  // --- operations, run on the network thread in the order they were asked for

  void send(std::uint64_t id, ipc::PageId page, ipc::Responder respond) {
    auto transfer = find(requests, id, page);
    // Refused when the id is unknown or belongs to another page, when a send already waits, or
    // when the transfer is already running.
    if (!transfer || transfer->send_responder || transfer->in_multi) {
      return answer(std::move(respond), ipc::error_reply(invalid_id_text(id)));
    }
    transfer->send_responder = std::move(respond);
    // The decoded bytes become the buffered body, and finished is set before the head goes out, so
    // the first read returns the bytes and the next one the end marker.
    if (transfer->data_body) {
      transfer->response_headers = {{"content-type", transfer->data_body->content_type}};
      transfer->buffer = std::move(transfer->data_body->bytes);
      transfer->finished = true;
      deliver_head(*transfer);
      return;
    }
    if (auto configured = configure(*transfer); !configured) {
      answer(std::move(*transfer->send_responder), ipc::error_reply(configured.error()));
      requests.erase(id);
      return;
    }
    const CURLMcode added = curl_multi_add_handle(multi.get(), transfer->easy.get());
    if (added != CURLM_OK) {
      answer(std::move(*transfer->send_responder), ipc::error_reply(curl_multi_strerror(added)));
      requests.erase(id);
      return;
    }
    transfer->in_multi = true;
  }

  void read(std::uint64_t id, ipc::PageId page, ipc::Responder respond) {
    auto transfer = find(bodies, id, page);
    if (!transfer)
      return answer(std::move(respond), ipc::error_reply(invalid_id_text(id)));
    if (transfer->read_responder) {
      return answer(std::move(respond),
                    ipc::error_reply("body " + std::to_string(id) + " is already being read"));
    }
    transfer->read_responder = std::move(respond);
    serve_read(*transfer);
    // The transfer resumes only once the page has taken everything buffered; resuming earlier
    // would just make on_body pause again.
    if (transfer->paused && transfer->buffer.empty()) {
      transfer->paused = false;
      // May deliver the held-back data to on_body right away.
      curl_easy_pause(transfer->easy.get(), CURLPAUSE_CONT);
    }
  }

  void cancel(std::uint64_t id, ipc::PageId page, ipc::Responder respond) {
    if (auto transfer = find(requests, id, page)) {
      drop(transfer, kCanceledText);
    } else if (id == 0 || id >= next_id->load()) {
      return answer(std::move(respond), ipc::error_reply(invalid_id_text(id)));
    }
    // A request whose head has arrived has become a body with an id of its own;
    // abandoning the request then is a no-op, not an error.
    answer(std::move(respond), ipc::json_reply(nullptr));
  }

  void cancel_body(std::uint64_t id, ipc::PageId page, ipc::Responder respond) {
    auto transfer = find(bodies, id, page);
    if (!transfer)
      return answer(std::move(respond), ipc::error_reply(invalid_id_text(id)));
    drop(transfer, kCanceledText);
    answer(std::move(respond), ipc::json_reply(nullptr));
  }

  void page_gone(ipc::PageId page) {
    std::vector<std::shared_ptr<Transfer>> gone;
    // Transfers are collected first because drop erases entries from the tables being walked.
    for (auto* table : {&requests, &bodies}) {
      for (const auto& [id, transfer] : *table) {
        if (transfer->page == page)
          gone.push_back(transfer);
      }
    }
    for (auto& transfer : gone)
      drop(transfer, kCanceledText);
  }

  // Fails a transfer whose head the page still waits for.
  void fail_before_head(Transfer& transfer, std::string text) {
    transfer.finished = true;
    if (transfer.send_responder) {
      answer(std::move(*transfer.send_responder), ipc::error_reply(std::move(text)));
      transfer.send_responder.reset();
    }
    requests.erase(transfer.request_id);  // may destroy the transfer: nothing after this
  }

  // The next hop of a redirect: resolved against the current address, checked
  // against the scope like the first one, never from HTTPS down to HTTP.
  void follow_redirect(Transfer& transfer) {
    const std::string location = std::move(*transfer.redirect_to);
    transfer.redirect_to.reset();
    const long limit = transfer.plan.max_redirections.value_or(kDefaultMaxRedirections);
    // The count covers the whole transfer: with a limit of 5, the sixth redirect fails the request
    // with "Maximum (5) redirects followed".
    if (++transfer.redirects_followed > limit) {
      return fail_before_head(transfer,
                              "Maximum (" + std::to_string(limit) + ") redirects followed");
    }
    if (!transfer.scope)
      return fail_before_head(transfer, scope_refusal_text(location));
    auto next = scope::redirect_target(*transfer.url, location, *transfer.scope);
    if (!next)
      return fail_before_head(transfer, next.error());
    long status = 0;
    curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    auto& plan = transfer.plan;
    // A 303 turns anything but HEAD into a GET; 301 and 302 do so only for POST, so a PUT answered
    // with 302 is repeated as a PUT with its body.
    const bool becomes_get = (status == 303 && plan.method != "HEAD") ||
                             ((status == 301 || status == 302) && plan.method == "POST");
    if (becomes_get) {
      plan.method = "GET";
      plan.data.reset();
      std::erase_if(transfer.headers, [](const Header& h) { return is_body_header(h.first); });
    }
    if (!same_origin(*transfer.url, next.value())) {
      // Credentials meant for one origin are not handed to another.
      std::erase_if(transfer.headers, [](const Header& h) {
        return text::equals_ignoring_ascii_case(h.first, "authorization");
      });
    }
    // The url is replaced only after the origin comparison above, which still needs the old
    // address.
    transfer.url = std::move(next).value();
    transfer.response_headers.clear();
    transfer.location.reset();
    // Cleared so that a message left from the aborted hop is not reported for the next one.
    transfer.error_buffer[0] = '\0';
    if (auto configured = configure(transfer); !configured)
      return fail_before_head(transfer, configured.error());
    if (const CURLMcode added = curl_multi_add_handle(multi.get(), transfer.easy.get())) {
      return fail_before_head(transfer, curl_multi_strerror(added));
    }
    transfer.in_multi = true;
  }

  // Called by run for each transfer that libcurl reports finished.
  void on_done(CURL* easy, CURLcode code) {
    Transfer* raw = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &raw);
    if (!raw)
      return;
    detach(*raw);
    // The hop was aborted on purpose, so its error code is not looked at.
    if (raw->redirect_to)
      return follow_redirect(*raw);
    raw->finished = true;
    if (code != CURLE_OK)
      raw->failure = failure_text(*raw, code);
    if (!raw->head_delivered) {
      if (!raw->failure) {
        deliver_head(*raw);  // an answer whose header block end was not seen
      } else {
        if (raw->send_responder) {
          answer(std::move(*raw->send_responder), ipc::error_reply(*raw->failure));
          raw->send_responder.reset();
        }
        requests.erase(raw->request_id);
        return;
      }
    }
    serve_read(*raw);
  }

  // Each pass takes the queued operations under the lock, runs them outside it, drives the
  // transfers, handles the finished ones and then waits up to a second in curl_multi_poll, which
  // curl_multi_wakeup cuts short. When stop is seen, the operations already taken still run, and
  // every open transfer is then dropped as canceled.
  void run() {
    while (true) {
      std::deque<std::function<void(Engine&)>> ops;
      bool stopping = false;
      {
        std::lock_guard lock(mutex);
        ops.swap(queue);
        stopping = stop;
      }
      for (auto& op : ops)
        op(*this);
      if (stopping)
        break;
      int running = 0;
      curl_multi_perform(multi.get(), &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE)
          on_done(message->easy_handle, message->data.result);
      }
      curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    }
    std::vector<std::shared_ptr<Transfer>> all;
    for (auto* table : {&requests, &bodies}) {
      for (const auto& [id, transfer] : *table)
        all.push_back(transfer);
    }
    for (auto& transfer : all)
      drop(transfer, kCanceledText);
  }

  // A throwaway handle attached to the share: each Netscape line given through CURLOPT_COOKIELIST
  // lands in the shared cookie store.
  void load_cookies(const std::filesystem::path& file) {
    EasyPtr easy(curl_easy_init());
    if (!easy)
      return;
    curl_easy_setopt(easy.get(), CURLOPT_SHARE, share.get());
    for (const auto& line : load_cookie_file(file)) {
      curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, line.c_str());
    }
  }

  Status save_cookies(const std::filesystem::path& file) {
    EasyPtr easy(curl_easy_init());
    if (!easy)
      return Failure{"failed to read the cookie jar"};
    curl_easy_setopt(easy.get(), CURLOPT_SHARE, share.get());
    // Turns the cookie engine on for this handle, as configure does for transfers, before the
    // share's cookies are listed.
    curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, "");
    curl_slist* raw = nullptr;
    curl_easy_getinfo(easy.get(), CURLINFO_COOKIELIST, &raw);
    SlistPtr list(raw);
    std::vector<std::string> lines;
    for (auto* item = list.get(); item; item = item->next)
      lines.emplace_back(item->data);
    return save_cookie_file(file, lines);
  }
};

// The multi handle, the share and the loaded jar are all ready before the thread starts, so the
// first request already sees stored cookies.
HttpTransport::HttpTransport(ipc::PostToMain post_to_main, TransportSettings settings)
    : post_to_main_(std::move(post_to_main)), settings_(std::move(settings)) {
  curl_global_once();
  engine_ = std::make_unique<Engine>();
  engine_->post = post_to_main_;
  engine_->settings = settings_;
  engine_->next_id = &next_id_;
  engine_->multi.reset(curl_multi_init());
  engine_->share.reset(curl_share_init());
  curl_share_setopt(engine_->share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  if (settings_.cookie_file)
    engine_->load_cookies(*settings_.cookie_file);
  // The thread keeps a raw pointer to the engine; shutdown joins it before engine_ can be
  // destroyed.
  thread_ = std::thread([engine = engine_.get()] { engine->run(); });
}

HttpTransport::~HttpTransport() {
  shutdown();
}

// Only the first call does anything. It stops the thread, which cancels what is still open, and
// saves cookies only after the join, so no transfer changes the share while it is read.
void HttpTransport::shutdown() {
  if (stopped_)
    return;
  stopped_ = true;
  {
    std::lock_guard lock(engine_->mutex);
    engine_->stop = true;
  }
  curl_multi_wakeup(engine_->multi.get());
  if (thread_.joinable())
    thread_.join();
  if (settings_.cookie_file)
    (void)engine_->save_cookies(*settings_.cookie_file);
}

void HttpTransport::enqueue(std::function<void(Engine&)> op) {
  {
    std::lock_guard lock(engine_->mutex);
    // Once stop is set, a new operation is discarded together with any responder it holds.
    if (engine_->stop)
      return;
    engine_->queue.push_back(std::move(op));
  }
  curl_multi_wakeup(engine_->multi.get());
}

// The count is taken on the network thread; 0 is returned when no answer comes within ten seconds.
std::size_t HttpTransport::open_resources() {
  auto counted = std::make_shared<std::promise<std::size_t>>();
  auto result = counted->get_future();
  enqueue([counted](Engine& engine) {
    counted->set_value(engine.requests.size() + engine.bodies.size());
  });
  return result.wait_for(std::chrono::seconds(10)) == std::future_status::ready ? result.get() : 0;
}

// A "fetch" is checked and planned here on the calling thread; the other commands only have their
// rid read before they are queued.
void HttpTransport::invoke(std::string_view command, const ipc::Invocation& call,
                           const acl::CommandGrant& grant, ipc::Responder respond) {
  if (stopped_)
    return respond(ipc::error_reply(std::string(kCanceledText)));
  const auto page = call.page;

  if (command == "fetch") {
    auto config = ipc::require_value(call, "clientConfig");
    if (!config)
      return respond(ipc::error_reply(config.error()));
    auto plan = parse_client_config(config.value());
    if (!plan) {
      return respond(
          ipc::error_reply(ipc::invalid_args_text("clientConfig", call.command, plan.error())));
    }
    auto transfer = std::make_shared<Transfer>();
    transfer->page = page;
    transfer->scheme = url_scheme(plan.value().url);
    const auto& url = plan.value().url;
    if (transfer->scheme == "data") {
      auto body = decode_data_url(url);
      if (!body)
        return respond(ipc::error_reply(body.error()));
      transfer->data_body = std::move(body).value();
    } else if (transfer->scheme == "http" || transfer->scheme == "https") {
      auto parsed = scope::ParsedUrl::parse(url);
      // An http(s) URL must parse and be allowed by the grant's scope, and plans with danger or
      // proxy settings are refused.
      if (!parsed || !grant.scope || !grant.scope->allows(parsed.value()))
        return respond(ipc::error_reply(scope_refusal_text(url)));
      if (plan.value().danger) {
        return respond(ipc::error_reply("dangerous settings used but are not enabled"));
      }
      if (plan.value().proxy)
        return respond(ipc::error_reply("proxy settings used but are not enabled"));
      transfer->url = std::move(parsed).value();
      transfer->scope = grant.scope;
      // Built once here; follow_redirect later edits this list for each hop.
      transfer->headers = outgoing_headers(plan.value(), call.page_origin, settings_.user_agent);
    } else if (transfer->scheme.empty()) {
      return respond(ipc::error_reply("relative URL without a base"));
    } else {
      return respond(ipc::error_reply("scheme " + transfer->scheme + " not supported"));
    }
    transfer->plan = std::move(plan).value();
    transfer->engine = engine_.get();
    // The id is answered before the queued insert runs; a later fetch_send still finds it because
    // queued operations run in order.
    const std::uint64_t id = next_id_.fetch_add(1);
    transfer->request_id = id;
    enqueue([id, transfer](Engine& engine) { engine.requests[id] = transfer; });
    return respond(ipc::json_reply(id));
  }

  using Op = void (Engine::*)(std::uint64_t, ipc::PageId, ipc::Responder);
  Op op = nullptr;
  // Each command maps to the Engine member that will run it on the network thread.
  if (command == "fetch_send")
    op = &Engine::send;
  if (command == "fetch_read_body")
    op = &Engine::read;
  if (command == "fetch_cancel")
    op = &Engine::cancel;
  if (command == "fetch_cancel_body")
    op = &Engine::cancel_body;
  if (!op)
    return respond(ipc::error_reply("Command " + call.command + " not found"));
  auto rid = ipc::require_uint(call, "rid");
  if (!rid)
    return respond(ipc::error_reply(rid.error()));
  enqueue([op, id = rid.value(), page, respond = std::move(respond)](Engine& engine) mutable {
    (engine.*op)(id, page, std::move(respond));
  });
}

void HttpTransport::page_gone(ipc::PageId page) {
  enqueue([page](Engine& engine) { engine.page_gone(page); });
}

}  // namespace noralux::http
