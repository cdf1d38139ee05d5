#pragma once
// A platform's credential store, as the credential commands use it. Calls block
// and may come from several worker threads at once. Failure texts are already
// worded for the page (see credential_rules.hpp).
#include <optional>
#include <string>

#include "core/credentials/credential_rules.hpp"
#include "core/result.hpp"

namespace noralux::credentials {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The stored secret, or nullopt when there is none.
  virtual Result<std::optional<std::string>> read(const CredentialIdentity& identity) = 0;
  // Replaces any previous secret; on failure the previous one stays.
  virtual Status write(const CredentialIdentity& identity, const std::string& secret) = 0;
  // Removing a secret that does not exist succeeds.
  virtual Status remove(const CredentialIdentity& identity) = 0;
};

}  // namespace noralux::credentials
