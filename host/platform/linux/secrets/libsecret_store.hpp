#pragma once
// The access token in the desktop's Secret Service (gnome-keyring and the like),
// keyed by service and user name. No plaintext fallback: when no secret service
// is reachable every call fails with the store's failure text.
#include <glib.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/credentials/secret_store.hpp"

namespace noralux::platform {

class LibsecretStore final : public credentials::SecretStore {
 public:
  Result<std::optional<std::string>> read(const credentials::CredentialIdentity& identity) override;
  Status write(const credentials::CredentialIdentity& identity, const std::string& secret) override;
  Status remove(const credentials::CredentialIdentity& identity) override;
};

// Deletes the SecretItems of a search (a GList of SecretItem*). An item that has
// gone since the search (another command or program deleted it first) counts as
// deleted, so two clears at once both succeed.
Status delete_items(GList* items);

// Words a Secret Service failure for the page: an unreachable bus or service is
// "Couldn't access platform secure storage: ...", anything else
// "Platform secure storage failure: ...". `domain` is the GError domain's name.
std::string secret_service_failure_text(std::string_view domain, int code,
                                        std::string_view message);

}  // namespace noralux::platform
