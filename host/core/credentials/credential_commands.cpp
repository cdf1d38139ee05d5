/*
 * Registers the three access-token commands on the dispatcher and provides their blocking bodies.
 * Each command captures the shared store, pool and a copy of the identity. It hands the store call
 * to the pool and turns the result into a reply: null, the token, or failure text. When the pool
 * reports no outcome, the command's fixed text is sent instead.
 */
#include "core/credentials/credential_commands.hpp"

#include "core/ipc/args.hpp"

namespace noralux::credentials {

Result<std::optional<std::string>> get_access_token(SecretStore& store,
                                                    const CredentialIdentity& identity) {
  return store.read(identity);
}

Status set_access_token(SecretStore& store, const CredentialIdentity& identity,
                        const std::string& token) {
  // Limits are checked before the store is touched, so an over-long token fails without replacing
  // the secret already stored.
  if (auto limits = check_limits(identity, token); !limits)
    return limits;
  return store.write(identity, token);
}

Status clear_access_token(SecretStore& store, const CredentialIdentity& identity) {
  return store.remove(identity);
}

namespace {

// Answers a status as null or its failure text; work that did not complete is
// answered with the command's own fixed text.
void answer_status(const std::optional<Status>& outcome, std::string_view incomplete_text,
                   const ipc::Responder& respond) {
  // A missing outcome means the blocking work never produced a status. The page then gets the
  // fixed text rather than a store message.
  if (!outcome)
    return respond(ipc::error_reply(std::string(incomplete_text)));
  if (!*outcome)
    return respond(ipc::error_reply(outcome->error()));
  respond(ipc::json_reply(nullptr));
}

}  // namespace

void register_credential_commands(ipc::Dispatcher& dispatcher, std::shared_ptr<SecretStore> store,
                                  std::shared_ptr<tasks::BlockingPool> pool,
                                  CredentialIdentity identity) {
  using TokenResult = Result<std::optional<std::string>>;

  dispatcher.add_command(
      "get_access_token", [store, pool, identity](const ipc::Invocation&, ipc::Responder respond) {
        // The store read runs on the pool. The second callback receives the result, or nullopt
        // when the work did not complete.
        pool->run<TokenResult>(
            [store, identity] { return get_access_token(*store, identity); },
            [respond = std::move(respond)](std::optional<TokenResult> outcome) {
              if (!outcome)
                return respond(ipc::error_reply(std::string(kReadFailedText)));
              if (!*outcome)
                return respond(ipc::error_reply(outcome->error()));
              const auto& token = outcome->value();
              // A stored token is answered as a JSON string and an absent one as JSON null, so the
              // page can tell "none" from a failure.
              respond(ipc::json_reply(token ? nlohmann::json(*token) : nlohmann::json(nullptr)));
            });
      });

  dispatcher.add_command("set_access_token", [store, pool, identity](const ipc::Invocation& call,
                                                                     ipc::Responder respond) {
    // Arguments are validated on the calling side, before any pool work is queued. A missing or
    // non-string token is answered at once.
    auto token = ipc::require_string(call, "token");
    if (!token)
      return respond(ipc::error_reply(token.error()));
    pool->run<Status>(
        [store, identity, token = std::move(token).value()] {
          return set_access_token(*store, identity, token);
        },
        [respond = std::move(respond)](std::optional<Status> outcome) {
          answer_status(outcome, kSaveFailedText, respond);
        });
  });

  dispatcher.add_command("clear_access_token", [store, pool, identity](const ipc::Invocation&,
                                                                       ipc::Responder respond) {
    pool->run<Status>([store, identity] { return clear_access_token(*store, identity); },
                      [respond = std::move(respond)](std::optional<Status> outcome) {
                        answer_status(outcome, kClearFailedText, respond);
                      });
  });
}

}  // namespace noralux::credentials
