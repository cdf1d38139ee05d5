/*
 * Runs the downloads command family on the main thread. Each start puts a Running entry in
 * running_, keyed by the page's id, and launches a thread that runs the transfer. The thread
 * shares only the atomic stop flag with the main thread. Progress and the end are posted back
 * through post_to_main and reach the family through a weak pointer; if the family is gone, they
 * are dropped. The family must be owned by a shared_ptr, or weak_from_this is empty and no event
 * is delivered. Pause and remove set the stop flag and queue their responders, and finished
 * answers them once the thread is joined.
 */
#include "core/downloads/download_family.hpp"

#include <system_error>
#include <utility>

#include "core/downloads/storage_folder.hpp"
#include "core/http/request_rules.hpp"
#include "core/ipc/args.hpp"
#include "core/text/ascii.hpp"

namespace noralux::downloads {
namespace {

constexpr std::string_view kStoppedText = "the download facility has stopped";

// An unknown total is sent as JSON null rather than as zero.
nlohmann::json total_json(const std::optional<std::uint64_t>& total) {
  return total ? nlohmann::json(*total) : nlohmann::json(nullptr);
}

// The request headers under the transport's rules; Range and If-Range are the
// transfer's own.
Result<std::vector<http::Header>> request_headers(const ipc::Invocation& call,
                                                  const std::string& url) {
  // The page's headers are validated by building a full GET request config, so they follow the
  // same parsing rules as other HTTP requests.
  nlohmann::json config = {{"method", "GET"}, {"url", url}};
  if (const auto headers = call.args.find("headers"); headers != call.args.end())
    config["headers"] = *headers;
  auto plan = http::parse_client_config(config);
  if (!plan)
    return Failure{ipc::invalid_args_text("headers", call.command, plan.error())};
  std::vector<http::Header> kept;
  for (auto& [name, value] : plan.value().headers) {
    // A Range, If-Range or Accept-Encoding from the page is dropped, as is any header the
    // transport forbids. The remaining headers keep their order.
    if (http::is_forbidden_header(name, value) || text::equals_ignoring_ascii_case(name, "range") ||
        text::equals_ignoring_ascii_case(name, "if-range") ||
        text::equals_ignoring_ascii_case(name, "accept-encoding")) {
      continue;
    }
    kept.emplace_back(std::move(name), std::move(value));
  }
  return kept;
}

// A missing key and a non-string value both give an empty string rather than an error.
std::string optional_string(const ipc::Invocation& call, std::string_view key) {
  const auto found = call.args.find(std::string(key));
  if (found == call.args.end() || !found->is_string())
    return {};
  return found->get<std::string>();
}

}  // namespace

void delete_download_files(const std::filesystem::path& final_path) {
  // The one error_code is shared and ignored, so a failed or missing file does not stop the other
  // two removals.
  std::error_code error;
  std::filesystem::remove(final_path, error);
  std::filesystem::remove(partial_path_of(final_path), error);
  std::filesystem::remove(validator_path_of(final_path), error);
}

DownloadFamily::DownloadFamily(DownloadSettings settings) : settings_(std::move(settings)) {}

DownloadFamily::~DownloadFamily() {
  shutdown();
}

// Setting every stop flag before joining any thread lets all transfers wind down at once, instead
// of one after another. Posts from those threads that arrive later find running_ empty and are
// ignored.
void DownloadFamily::shutdown() {
  if (stopped_)
    return;
  stopped_ = true;
  for (auto& [id, running] : running_)
    running->stop = true;
  for (auto& [id, running] : running_) {
    if (running->thread.joinable())
      running->thread.join();
  }
  running_.clear();
}

std::filesystem::path DownloadFamily::folder() const {
  // The setting file is read on every call, so a folder saved by choose_folder applies to the next
  // command without a restart.
  if (auto chosen = read_folder_setting(settings_.setting_file))
    return *chosen;
  return settings_.default_folder;
}

void DownloadFamily::invoke(std::string_view command, const ipc::Invocation& call,
                            const acl::CommandGrant& grant, ipc::Responder respond) {
  // After shutdown, every command, including folder, is refused with the same text.
  if (stopped_)
    return respond(ipc::error_reply(std::string(kStoppedText)));
  if (command == "start")
    return start(call, grant, std::move(respond));
  if (command == "pause")
    return pause(call, std::move(respond));
  if (command == "remove")
    return remove(call, std::move(respond));
  if (command == "play")
    return play(call, std::move(respond));
  if (command == "folder")
    return respond(ipc::json_reply({{"path", folder().native()}}));
  if (command == "choose_folder")
    return choose(std::move(respond));
  // The error quotes the invocation's own command name, not the family-local command.
  respond(ipc::error_reply("Command " + call.command + " not found"));
}

void DownloadFamily::start(const ipc::Invocation& call, const acl::CommandGrant& grant,
                           ipc::Responder respond) {
  auto id = ipc::require_string(call, "id");
  if (!id)
    return respond(ipc::error_reply(id.error()));
  auto url = ipc::require_string(call, "url");
  if (!url)
    return respond(ipc::error_reply(url.error()));
  auto name = ipc::require_string(call, "fileName");
  if (!name)
    return respond(ipc::error_reply(name.error()));
  auto target = scope::ParsedUrl::parse(url.value());
  // A URL that fails to parse, a grant without a scope and a URL outside the scope are all refused
  // with the same text.
  if (!target || !grant.scope || !grant.scope->allows(target.value()))
    return respond(ipc::error_reply("url not allowed on the configured scope: " + url.value()));
  auto headers = request_headers(call, url.value());
  if (!headers)
    return respond(ipc::error_reply(headers.error()));
  const auto storage = folder();
  auto final_path = file_in_folder(storage, name.value());
  if (!final_path)
    return respond(ipc::error_reply(final_path.error()));
  // The folder is prepared before the duplicate check below, so even a repeated start creates the
  // folder if it is missing.
  if (auto prepared = prepare_folder(storage); !prepared)
    return respond(ipc::error_reply(prepared.error()));

  const nlohmann::json answer = {{"path", final_path.value().native()}, {"fileName", name.value()}};
  // A second start with an id that is still running gets the same answer and starts no second
  // transfer, even when its URL or headers differ.
  if (running_.contains(id.value()))
    return respond(ipc::json_reply(answer));  // already on its way

  TransferRequest request;
  request.url = std::make_shared<const scope::ParsedUrl>(std::move(target).value());
  request.headers = std::move(headers).value();
  request.user_agent = settings_.user_agent;
  request.final_path = final_path.value();
  request.validator = optional_string(call, "validator");
  request.max_bytes_per_second = settings_.max_bytes_per_second;

  auto running = std::make_unique<Running>();
  running->final_path = final_path.value();
  // The raw pointer stays valid for the whole thread. The entry leaves running_ only in finished
  // or shutdown, and both join the thread before the Running is destroyed.
  Running* raw = running.get();
  running_.emplace(id.value(), std::move(running));
  // The entry is placed in running_ before the thread starts, so a pause or the thread's own end
  // event always finds it.
  raw->thread = std::thread([weak = weak_from_this(), post = settings_.post_to_main,
                             request = std::move(request), id = id.value(), raw] {
    // Progress is posted to the main thread; the thread itself never touches running_ or
    // settings_.emit.
    const auto report = [&](const TransferProgress& progress) {
      post([weak, id, progress] {
        if (auto self = weak.lock())
          self->progressed(id, progress);
      });
    };
    const TransferOutcome outcome = run_transfer(request, raw->stop, report);
    post([weak, id, outcome] {
      if (auto self = weak.lock())
        self->finished(id, outcome);
    });
  });
  respond(ipc::json_reply(answer));
}

void DownloadFamily::progressed(const std::string& id, const TransferProgress& progress) {
  const auto found = running_.find(id);
  // Once a pause or removal has set the stop flag, further progress is suppressed.
  if (found == running_.end() || found->second->stop)
    return;  // a pause or removal is on its way: the page hears of it instead
  settings_.emit(kProgressEvent, {{"id", id},
                                  {"bytesWritten", progress.bytes_written},
                                  {"totalBytes", total_json(progress.total_bytes)}});
}

void DownloadFamily::finished(const std::string& id, const TransferOutcome& outcome) {
  const auto found = running_.find(id);
  if (found == running_.end())
    return;
  // The entry is taken out of the map before the join, so no later command can find it. The join
  // returns promptly, because the thread posts this call as its last step.
  std::unique_ptr<Running> running = std::move(found->second);
  running_.erase(found);
  if (running->thread.joinable())
    running->thread.join();

  // Removal wins over pause. The files are deleted, every remove waiter gets null, every pause
  // waiter gets an error, and no end event is emitted.
  if (!running->remove_waiters.empty()) {
    delete_download_files(running->final_path);
    for (auto& waiter : running->remove_waiters)
      waiter(ipc::json_reply(nullptr));
    for (auto& waiter : running->pause_waiters)
      waiter(ipc::error_reply("the download was removed"));
    return;
  }
  // A completed end maps to "completed" and a stopped end to "paused"; every other end is reported
  // as "error".
  const char* status = outcome.end == TransferEnd::completed ? "completed"
                       : outcome.end == TransferEnd::stopped ? "paused"
                                                             : "error";
  // A pause can arrive after the transfer has already ended otherwise: its answer
  // says how, since the page may hear it before the end event.
  const nlohmann::json payload = {
      {"id", id},
      {"status", status},
      {"bytesWritten", outcome.bytes_written},
      {"totalBytes", total_json(outcome.total_bytes)},
      {"validator", outcome.validator},
      {"path", running->final_path.native()},
      {"error", outcome.end == TransferEnd::failed ? nlohmann::json(outcome.error)
                                                   : nlohmann::json(nullptr)}};
  // Every queued pause is answered with the same payload as the end event, in the order the pauses
  // arrived.
  for (auto& waiter : running->pause_waiters)
    waiter(ipc::json_reply(payload));
  settings_.emit(kEndEvent, payload);
}

// A pause is answered only in finished, so several pauses of one download are all answered
// together when its thread ends.
void DownloadFamily::pause(const ipc::Invocation& call, ipc::Responder respond) {
  auto id = ipc::require_string(call, "id");
  if (!id)
    return respond(ipc::error_reply(id.error()));
  const auto found = running_.find(id.value());
  if (found == running_.end())
    return respond(ipc::error_reply("no running download: " + id.value()));
  // The flag only asks the transfer to stop; the download stays in running_ until finished.
  found->second->stop = true;
  found->second->pause_waiters.push_back(std::move(respond));
}

void DownloadFamily::remove(const ipc::Invocation& call, ipc::Responder respond) {
  auto name = ipc::require_string(call, "fileName");
  if (!name)
    return respond(ipc::error_reply(name.error()));
  auto final_path = file_in_folder(folder(), name.value());
  if (!final_path)
    return respond(ipc::error_reply(final_path.error()));
  const std::string id = optional_string(call, "id");
  // With a running id, deleting the files waits until finished has joined the thread. Without an
  // id, or with one that is not running, the files are deleted at once.
  if (const auto found = running_.find(id); !id.empty() && found != running_.end()) {
    found->second->stop = true;
    found->second->remove_waiters.push_back(std::move(respond));
    return;
  }
  delete_download_files(final_path.value());
  respond(ipc::json_reply(nullptr));
}

void DownloadFamily::play(const ipc::Invocation& call, ipc::Responder respond) {
  auto name = ipc::require_string(call, "fileName");
  if (!name)
    return respond(ipc::error_reply(name.error()));
  auto final_path = file_in_folder(folder(), name.value());
  if (!final_path)
    return respond(ipc::error_reply(final_path.error()));
  std::error_code error;
  // Only a regular file at the final path counts; a partial file alone is refused with a fixed
  // text.
  if (!std::filesystem::is_regular_file(final_path.value(), error))
    return respond(ipc::error_reply("فایل دانلودشده پیدا نشد یا هنوز آماده نیست."));
  if (!settings_.relay)
    return respond(ipc::error_reply("the media relay is not available"));
  // The relay registers the file for the calling page, and its id and URL are passed back to the
  // page as they are.
  auto registered = settings_.relay->register_file(final_path.value(), call.page);
  if (!registered)
    return respond(ipc::error_reply(registered.error()));
  respond(ipc::json_reply({{"id", registered.value().first}, {"url", registered.value().second}}));
}

void DownloadFamily::choose(ipc::Responder respond) {
  // With no chooser configured, the command behaves like a cancel and answers null.
  if (!settings_.choose_folder)
    return respond(ipc::json_reply(nullptr));
  settings_.choose_folder(
      [weak = weak_from_this(), respond = std::move(respond)](std::optional<std::string> chosen) {
        auto self = weak.lock();
        if (!self || !chosen)
          return respond(ipc::json_reply(nullptr));
        const std::filesystem::path path(*chosen);
        // A relative path, or one containing a newline, is answered as a cancel, not an error, and
        // nothing is saved.
        if (!path.is_absolute() || chosen->find('\n') != std::string::npos)
          return respond(ipc::json_reply(nullptr));
        if (auto prepared = prepare_folder(path); !prepared)
          return respond(ipc::error_reply(prepared.error()));
        // The folder is prepared before it is saved, so a folder that cannot be prepared is never
        // stored as the setting.
        if (auto saved = write_folder_setting(self->settings_.setting_file, path); !saved)
          return respond(ipc::error_reply(saved.error()));
        respond(ipc::json_reply({{"path", path.native()}}));
      });
}

}  // namespace noralux::downloads
