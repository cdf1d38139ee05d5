#pragma once
// get_access_token, set_access_token and clear_access_token: each runs its store
// access on the blocking pool and answers on the main thread.
#include <memory>
#include <optional>
#include <string>

#include "core/credentials/secret_store.hpp"
#include "core/ipc/dispatcher.hpp"
#include "core/tasks/blocking_pool.hpp"

namespace noralux::credentials {

// The blocking bodies, usable without a dispatcher.
Result<std::optional<std::string>> get_access_token(SecretStore& store,
                                                    const CredentialIdentity& identity);
Status set_access_token(SecretStore& store, const CredentialIdentity& identity,
                        const std::string& token);
Status clear_access_token(SecretStore& store, const CredentialIdentity& identity);

void register_credential_commands(ipc::Dispatcher& dispatcher, std::shared_ptr<SecretStore> store,
                                  std::shared_ptr<tasks::BlockingPool> pool,
                                  CredentialIdentity identity);

}  // namespace noralux::credentials
