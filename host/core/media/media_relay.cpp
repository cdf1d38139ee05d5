/*
 * Implements the media command family. A registration checks the url against the grant's scope,
 * filters the page's headers, draws an id and starts the relay server on first use. It then stores
 * the source in the registry it shares with that server and answers the id with its loopback
 * address. register_file does the same for a local file, without scope or header checks. shutdown
 * closes the registry before it stops the server.
 */
#include "core/media/media_relay.hpp"

#include <utility>

#include "core/http/request_rules.hpp"
#include "core/ipc/args.hpp"
#include "core/media/source_id.hpp"
#include "core/scope/url_scope.hpp"
#include "core/text/ascii.hpp"

namespace noralux::media {
namespace {

// Answered after shutdown, and when the registry refuses an add because close has already run.
constexpr std::string_view kStoppedText = "the media relay has stopped";

// The source's headers under the transport's rules: names are tokens, values
// free of CR, LF and NUL, and the names a page may not set are dropped. Range
// and If-Range are the player's own.
Result<std::vector<http::Header>> source_headers(const ipc::Invocation& call,
                                                 const std::string& url) {
  // Runs the page's headers field through the transport's client-config parser; without that field
  // the config holds only the method and the url.
  nlohmann::json config = {{"method", "GET"}, {"url", url}};
  if (const auto headers = call.args.find("headers"); headers != call.args.end())
    config["headers"] = *headers;
  auto plan = http::parse_client_config(config);
  if (!plan)
    return Failure{ipc::invalid_args_text("headers", call.command, plan.error())};
  std::vector<http::Header> kept;
  // Example: headers {"X-Token": "a", "Range": "bytes=0-"} keep X-Token and lose Range, which the
  // relay server takes from each player request instead.
  for (auto& [name, value] : plan.value().headers) {
    if (http::is_forbidden_header(name, value) || text::equals_ignoring_ascii_case(name, "range") ||
        text::equals_ignoring_ascii_case(name, "if-range")) {
      continue;
    }
    kept.emplace_back(std::move(name), std::move(value));
  }
  return kept;
}

}  // namespace

// gauge_ is declared before server_, so the server, which holds a pointer to the gauge, is
// destroyed first.
MediaRelay::MediaRelay(RelaySettings settings)
    : settings_(std::move(settings)), registry_(std::make_shared<SourceRegistry>()) {}

MediaRelay::~MediaRelay() {
  shutdown();
}

void MediaRelay::shutdown() {
  if (stopped_)
    return;
  // Set before the registry closes, so invoke and register_file reject at once; server_ stays
  // allocated until destruction.
  stopped_ = true;
  registry_->close();
  if (server_)
    server_->stop();
}

Result<RelayServer*> MediaRelay::running_server() {
  // A failed start leaves server_ empty, so the next registration tries again.
  if (!server_) {
    auto started = RelayServer::start(registry_, settings_, gauge_);
    if (!started)
      return Failure{started.error()};
    server_ = std::move(started).value();
  }
  return server_.get();
}

void MediaRelay::invoke(std::string_view command, const ipc::Invocation& call,
                        const acl::CommandGrant& grant, ipc::Responder respond) {
  if (stopped_)
    return respond(ipc::error_reply(std::string(kStoppedText)));
  if (command == "register_source")
    return register_source(call, grant, std::move(respond));
  if (command == "release_source") {
    auto id = ipc::require_string(call, "id");
    if (!id)
      return respond(ipc::error_reply(id.error()));
    // Forgets the source only when the id belongs to the calling page; an unknown id or another
    // page's id still answers null.
    registry_->release(id.value(), call.page);
    return respond(ipc::json_reply(nullptr));
  }
  respond(ipc::error_reply("Command " + call.command + " not found"));
}

void MediaRelay::register_source(const ipc::Invocation& call, const acl::CommandGrant& grant,
                                 ipc::Responder respond) {
  auto url = ipc::require_string(call, "url");
  if (!url)
    return respond(ipc::error_reply(url.error()));
  auto target = scope::ParsedUrl::parse(url.value());
  // An unparsable url, a grant without a scope and an address outside the scope all get the same
  // rejection.
  if (!target || !grant.scope || !grant.scope->allows(target.value())) {
    return respond(ipc::error_reply("url not allowed on the configured scope: " + url.value()));
  }
  auto headers = source_headers(call, url.value());
  if (!headers)
    return respond(ipc::error_reply(headers.error()));
  auto id = draw_source_id();
  if (!id)
    return respond(ipc::error_reply(id.error()));
  // The id and the server come before the source is built, so a failure in either leaves nothing
  // registered.
  auto server = running_server();
  if (!server)
    return respond(ipc::error_reply(server.error()));

  Source source;
  source.page = call.page;
  source.target = std::make_shared<const scope::ParsedUrl>(std::move(target).value());
  source.headers = std::move(headers).value();
  // add fails only after close; a repeated id would replace the earlier source.
  if (!registry_->add(id.value(), std::move(source)))
    return respond(ipc::error_reply(std::string(kStoppedText)));
  respond(ipc::json_reply({{"id", id.value()}, {"url", server.value()->address_of(id.value())}}));
}

Result<std::pair<std::string, std::string>> MediaRelay::register_file(std::filesystem::path path,
                                                                      ipc::PageId page) {
  if (stopped_)
    return Failure{std::string(kStoppedText)};
  auto id = draw_source_id();
  if (!id)
    return Failure{id.error()};
  auto server = running_server();
  if (!server)
    return Failure{server.error()};
  Source source;
  source.page = page;
  source.local_file = std::move(path);
  if (!registry_->add(id.value(), std::move(source)))
    return Failure{std::string(kStoppedText)};
  return std::pair{id.value(), server.value()->address_of(id.value())};
}

void MediaRelay::page_gone(ipc::PageId page) {
  registry_->page_gone(page);
}

}  // namespace noralux::media
