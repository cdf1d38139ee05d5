#include "platform/linux/secrets/libsecret_store.hpp"

#include <libsecret/secret.h>

#include <memory>

namespace noralux::platform {

namespace {

using credentials::CredentialIdentity;

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct GObjectUnref {
  void operator()(gpointer o) const { g_object_unref(o); }
};
struct HashTableUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct SecretValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
struct ObjectListFree {
  void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using CollectionPtr = std::unique_ptr<SecretCollection, GObjectUnref>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;
using ItemListPtr = std::unique_ptr<GList, ObjectListFree>;

const SecretSchema* credential_schema() {
  static const SecretSchema schema = {"com.larklabs.noralux.desktop.Credential",
                                      SECRET_SCHEMA_NONE,
                                      {
                                          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

AttributesPtr attributes_of(const CredentialIdentity& identity) {
  AttributesPtr table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  g_hash_table_insert(table.get(), g_strdup("service"), g_strdup(identity.service.c_str()));
  g_hash_table_insert(table.get(), g_strdup("username"), g_strdup(identity.user.c_str()));
  return table;
}

std::string failure_text(const GError* error) {
  return secret_service_failure_text(g_quark_to_string(error->domain), error->code, error->message);
}

std::string locked_text() {
  return credentials::no_storage_access_text("the secret collection is locked");
}

Result<ServicePtr> connect() {
  GError* raw = nullptr;
  ServicePtr service(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw));
  ErrorPtr error(raw);
  if (error)
    return Failure{failure_text(error.get())};
  if (!service)
    return Failure{credentials::no_storage_access_text("no secret service")};
  return service;
}

// An object the store named a moment ago has gone: another command or program
// deleted the item between a search and the next call on it.
bool object_gone(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT);
}

// Every item of our schema with the identity's attributes, locked ones included.
// A locked item cannot be read: lookups that only see unlocked items would
// mistake it for "no credential".
struct Search {
  ItemListPtr items;
  bool any_locked = false;
};

Result<Search> search_once(SecretService* service, const CredentialIdentity& identity, bool& gone) {
  auto attributes = attributes_of(identity);
  GError* raw = nullptr;
  ItemListPtr items(secret_service_search_sync(
      service, credential_schema(), attributes.get(),
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
      &raw));
  ErrorPtr error(raw);
  gone = error && object_gone(error.get());
  if (error)
    return Failure{failure_text(error.get())};
  Search found{std::move(items)};
  for (GList* it = found.items.get(); it; it = it->next) {
    if (secret_item_get_locked(SECRET_ITEM(it->data)))
      found.any_locked = true;
  }
  return found;
}

// The search loads each item it finds; one deleted in between fails the whole
// search, so it runs once more and sees the store as it is now.
Result<Search> search(SecretService* service, const CredentialIdentity& identity) {
  bool gone = false;
  auto found = search_once(service, identity, gone);
  if (!found && gone)
    return search_once(service, identity, gone);
  return found;
}

// Whether the collection new secrets go to is locked. A store that keeps a locked
// collection's items hidden answers every search with nothing, so "nothing found"
// is only trusted when that collection is open.
Result<bool> default_collection_locked(SecretService* service) {
  GError* raw = nullptr;
  CollectionPtr collection(secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                            SECRET_COLLECTION_NONE, nullptr, &raw));
  ErrorPtr error(raw);
  if (error)
    return Failure{failure_text(error.get())};
  if (!collection)
    return false;  // no default collection yet: nothing can be stored in it
  return secret_collection_get_locked(collection.get()) != FALSE;
}

}  // namespace

std::string secret_service_failure_text(std::string_view domain, int code,
                                        std::string_view message) {
  // The bus itself unreachable, or no Secret Service provider on it.
  const bool unreachable =
      domain == "g-io-error-quark" ||
      (domain == "g-dbus-error-quark" &&
       (code == G_DBUS_ERROR_SERVICE_UNKNOWN || code == G_DBUS_ERROR_NAME_HAS_NO_OWNER ||
        code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND || code == G_DBUS_ERROR_NO_SERVER ||
        code == G_DBUS_ERROR_DISCONNECTED || code == G_DBUS_ERROR_SPAWN_FAILED));
  return unreachable ? credentials::no_storage_access_text(message)
                     : credentials::platform_failure_text(message);
}

Result<std::optional<std::string>> LibsecretStore::read(const CredentialIdentity& identity) {
  auto service = connect();
  if (!service)
    return Failure{service.error()};
  auto found = search(service.value().get(), identity);
  if (!found)
    return Failure{found.error()};
  for (GList* it = found.value().items.get(); it; it = it->next) {
    auto* item = SECRET_ITEM(it->data);
    if (secret_item_get_locked(item))
      continue;
    ValuePtr value(secret_item_get_secret(item));
    if (!value)
      continue;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    auto text = credentials::decode_utf8_secret(std::string_view(bytes, length));
    if (!text)
      return Failure{text.error()};
    return std::optional<std::string>(std::move(text).value());
  }
  if (found.value().any_locked)
    return Failure{locked_text()};
  auto locked = default_collection_locked(service.value().get());
  if (!locked)
    return Failure{locked.error()};
  if (locked.value())
    return Failure{locked_text()};
  return std::optional<std::string>();
}

Status LibsecretStore::write(const CredentialIdentity& identity, const std::string& secret) {
  auto service = connect();
  if (!service)
    return Failure{service.error()};
  auto attributes = attributes_of(identity);
  ValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  const std::string label = identity.target();
  GError* raw = nullptr;
  // Replaces an item with the same attributes in one step; on failure the old
  // item stays as it was.
  const gboolean stored = secret_service_store_sync(service.value().get(), credential_schema(),
                                                    attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                    label.c_str(), value.get(), nullptr, &raw);
  ErrorPtr error(raw);
  if (error)
    return Failure{failure_text(error.get())};
  if (!stored)
    return Failure{credentials::platform_failure_text("the secret was not stored")};
  return Done{};
}

Status LibsecretStore::remove(const CredentialIdentity& identity) {
  auto service = connect();
  if (!service)
    return Failure{service.error()};
  auto found = search(service.value().get(), identity);
  if (!found)
    return Failure{found.error()};
  // Deleting a locked item would need an interactive unlock; fail instead of
  // reporting success while the token stays behind.
  if (found.value().any_locked)
    return Failure{locked_text()};
  return delete_items(found.value().items.get());
}

Status delete_items(GList* items) {
  for (GList* it = items; it; it = it->next) {
    GError* raw = nullptr;
    secret_item_delete_sync(SECRET_ITEM(it->data), nullptr, &raw);
    ErrorPtr error(raw);
    // Deleted by someone else since the search: gone is what was asked for.
    if (error && !object_gone(error.get()))
      return Failure{failure_text(error.get())};
  }
  return Done{};
}

}  // namespace noralux::platform
