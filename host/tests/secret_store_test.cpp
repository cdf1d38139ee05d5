// Runs against a real Secret Service: the test binary must run inside
// tools/desktop-session (private D-Bus bus and an unlocked gnome-keyring).
#include <glib.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/credentials/credential_commands.hpp"
#include "platform/linux/secrets/libsecret_store.hpp"

namespace {

using namespace noralux;
using credentials::CredentialIdentity;

// The marker counts only when it is exactly "1"; unset or any other value means the keyring tests
// are skipped.
bool in_desktop_session() {
  const char* marker = std::getenv("NORALUX_IN_DESKTOP_SESSION");
  return marker && std::string(marker) == "1";
}

// Each test uses its own service name so tests never see each other's secrets.
CredentialIdentity test_identity() {
  // Building the service name from the test name and the process id keeps two runs of the binary
  // apart as well as two tests within one run.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return CredentialIdentity{"access-token", std::string("com.larklabs.noralux.desktop.test.") +
                                                info->name() + "." + std::to_string(getpid())};
}

// Used to build long tokens from a multi-byte piece; an empty piece or zero times gives an empty
// string.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i)
    out += piece;
  return out;
}

class SecretStoreTest : public ::testing::Test {
 protected:
  // Skipping leaves identity_ default-constructed, which is why TearDown checks the session marker
  // again instead of removing under an empty identity.
  void SetUp() override {
    if (!in_desktop_session())
      GTEST_SKIP() << "needs tools/desktop-session (keyring)";
    identity_ = test_identity();
  }
  void TearDown() override {
    if (in_desktop_session())
      (void)platform::LibsecretStore().remove(identity_);
  }
  // A failed read yields "<failed>" instead of the empty optional, so a broken store can never
  // pass a check that expects nullopt.
  std::optional<std::string> read_ok(credentials::SecretStore& store) {
    auto token = credentials::get_access_token(store, identity_);
    EXPECT_TRUE(token.ok()) << (token.ok() ? "" : token.error());
    return token.ok() ? token.value() : std::optional<std::string>("<failed>");
  }
  CredentialIdentity identity_;
};

TEST_F(SecretStoreTest, NeverSetReadsNull) {
  platform::LibsecretStore store;
  EXPECT_EQ(read_ok(store), std::nullopt);
}

TEST_F(SecretStoreTest, SetThenGetAlsoFromAFreshStore) {
  {
    platform::LibsecretStore store;
    ASSERT_TRUE(credentials::set_access_token(store, identity_, "first").ok());
    ASSERT_TRUE(credentials::set_access_token(store, identity_, "tok.123").ok());
    EXPECT_EQ(read_ok(store), "tok.123");
  }
  // A second store object must find the token, which shows the value lives in the keyring and not
  // in the first object.
  platform::LibsecretStore restarted;
  EXPECT_EQ(read_ok(restarted), "tok.123");
}

TEST_F(SecretStoreTest, ClearTwiceSucceedsAndLeavesNothing) {
  platform::LibsecretStore store;
  ASSERT_TRUE(credentials::set_access_token(store, identity_, "x").ok());
  EXPECT_TRUE(credentials::clear_access_token(store, identity_).ok());
  EXPECT_TRUE(credentials::clear_access_token(store, identity_).ok());
  EXPECT_EQ(read_ok(store), std::nullopt);
}

TEST_F(SecretStoreTest, ClearSucceedsWhenTheItemWentBetweenSearchAndDelete) {
  platform::LibsecretStore store;
  ASSERT_TRUE(credentials::set_access_token(store, identity_, "gone-soon").ok());
  // The items a clear found ...
  GError* error = nullptr;
  // This code finds the item on its own, as another clear would, so its list holds a handle to an
  // item that is deleted before the test uses it.
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  ASSERT_TRUE(service) << (error ? error->message : "");
  // With no destroy functions the table only borrows these strings; identity_ must stay alive
  // until the search returns.
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"), identity_.service.data());
  g_hash_table_insert(attributes, const_cast<char*>("username"), identity_.user.data());
  GList* found =
      secret_service_search_sync(service, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
  g_hash_table_unref(attributes);
  g_object_unref(service);
  // Exactly one match shows that the "service" and "username" attributes are the ones the stored
  // item carries.
  ASSERT_EQ(g_list_length(found), 1u) << (error ? error->message : "");
  // ... are deleted by another clear before this one gets to them.
  EXPECT_TRUE(credentials::clear_access_token(store, identity_).ok());
  // Deleting items that are already gone must still report success; this is the step a racing
  // clear would hit.
  const auto stale = platform::delete_items(found);
  // The list's references to the items are released only after delete_items has used them.
  g_list_free_full(found, g_object_unref);
  EXPECT_TRUE(stale.ok()) << stale.error();
  EXPECT_EQ(read_ok(store), std::nullopt);
}

TEST_F(SecretStoreTest, ClearsAtOnceAllSucceed) {
  // Ten rounds of three simultaneous clears make a race between a search and a delete likely to
  // occur at least once.
  for (int round = 0; round < 10; ++round) {
    ASSERT_TRUE(platform::LibsecretStore().write(identity_, "t" + std::to_string(round)).ok());
    // Each slot starts as success, and each thread writes only its own slot, so no lock is needed;
    // the outcomes are read only after every thread has joined.
    std::vector<Status> outcomes(3, Status(Done{}));
    std::vector<std::thread> clears;
    for (auto& outcome : outcomes) {
      clears.emplace_back([this, &outcome] {
        // Each thread uses its own store object, so the threads share only the keyring item.
        platform::LibsecretStore store;
        outcome = credentials::clear_access_token(store, identity_);
      });
    }
    for (auto& clear : clears)
      clear.join();
    for (const auto& outcome : outcomes)
      EXPECT_TRUE(outcome.ok()) << "round " << round << ": " << outcome.error();
    platform::LibsecretStore store;
    EXPECT_EQ(read_ok(store), std::nullopt) << "round " << round;
  }
}

TEST_F(SecretStoreTest, LimitIs1280Utf16UnitsAndARefusalKeepsThePreviousToken) {
  platform::LibsecretStore store;
  // Each emoji is a surrogate pair, two UTF-16 units: 639 × 2 + 2 = 1,280 units, exactly the
  // limit.
  const std::string longest = repeat("😀", 639) + "ab";  // 1,280 units
  ASSERT_TRUE(credentials::set_access_token(store, identity_, longest).ok());
  EXPECT_EQ(read_ok(store), longest);

  // One more character makes 1,281 units. The refusal states the limit as 2560, twice the unit
  // count, and must leave the stored token unchanged.
  const auto refused = credentials::set_access_token(store, identity_, longest + "c");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars");
  EXPECT_EQ(read_ok(store), longest);
}

TEST_F(SecretStoreTest, NonBmpAndEmptyTokensRoundTrip) {
  platform::LibsecretStore store;
  const std::string token = "𝒯ok😀ن";
  ASSERT_TRUE(credentials::set_access_token(store, identity_, token).ok());
  EXPECT_EQ(read_ok(store), token);
  ASSERT_TRUE(credentials::set_access_token(store, identity_, "").ok());
  EXPECT_EQ(read_ok(store), std::optional<std::string>(""));  // stored, not absent
}

TEST_F(SecretStoreTest, ASecretThatIsNotUtf8FailsToRead) {
  // Written by another program under the same attributes.
  static const SecretSchema schema = {"com.larklabs.noralux.desktop.Credential",
                                      SECRET_SCHEMA_NONE,
                                      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  // These bytes are stored as an opaque binary value, so nothing checks their encoding when they
  // are written.
  SecretValue* value = secret_value_new("\xff\xfe\x41", 3, "application/octet-stream");
  GError* error = nullptr;
  const gboolean stored = secret_password_store_binary_sync(
      &schema, SECRET_COLLECTION_DEFAULT, "foreign", value, nullptr, &error, "service",
      identity_.service.c_str(), "username", identity_.user.c_str(), nullptr);
  // The store call has returned by now, so the test drops its own reference to the value.
  secret_value_unref(value);
  ASSERT_TRUE(stored) << (error ? error->message : "");
  platform::LibsecretStore store;
  const auto token = credentials::get_access_token(store, identity_);
  ASSERT_FALSE(token.ok());
  // Reading must fail with the decoding error; it must not return mangled text or treat the item
  // as missing.
  EXPECT_EQ(token.error(), "Data is not UTF-8 encoded");
}

// Without a reachable bus: run this binary again with a bus address that leads
// nowhere; the store must answer with the failure text, not crash or fall back.
TEST(SecretStoreWithoutService, FailsWithTheAccessText) {
  // In the child run, all three operations are attempted and each result is printed in brackets.
  // Nothing is asserted, so the child exits cleanly unless the store crashes.
  if (std::getenv("NORALUX_SECRET_CHILD")) {
    platform::LibsecretStore store;
    const auto identity = CredentialIdentity{"access-token", "com.larklabs.noralux.desktop.nobus"};
    const auto read = store.read(identity);
    const auto write = store.write(identity, "t");
    const auto remove = store.remove(identity);
    std::printf("READ[%s]\nWRITE[%s]\nREMOVE[%s]\n", read.ok() ? "ok" : read.error().c_str(),
                write.ok() ? "ok" : write.error().c_str(),
                remove.ok() ? "ok" : remove.error().c_str());
    return;
  }
  // readlink does not add a terminator; the zeroed buffer and the size minus one keep the path
  // NUL-terminated.
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  // The filter limits the child to this suite, so it does not run the keyring tests against a bus
  // it cannot reach.
  gchar* argv[] = {self, const_cast<gchar*>("--gtest_filter=SecretStoreWithoutService.*"), nullptr};
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "NORALUX_SECRET_CHILD", "1", TRUE);
  // Overriding the session bus address with a socket path that does not exist makes every
  // connection attempt fail.
  env =
      g_environ_setenv(env, "DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/noralux-bus", TRUE);
  gchar* out = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const gboolean ran = g_spawn_sync(nullptr, argv, env, G_SPAWN_DEFAULT, nullptr, nullptr, &out,
                                    nullptr, &status, &error);
  g_strfreev(env);
  ASSERT_TRUE(ran) << (error ? error->message : "");
  const std::string output = out ? out : "";
  g_free(out);
  // A clean exit status shows the child survived all three calls; the bracketed text then shows
  // how each one failed.
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << output;
  for (const char* op : {"READ", "WRITE", "REMOVE"}) {
    EXPECT_NE(output.find(std::string(op) + "[Couldn't access platform secure storage: "),
              std::string::npos)
        << output;
  }
}

// Unreachable-service errors from the GIO and D-Bus domains read as access failures. An error from
// the secret domain, such as a locked-collection create, reads as a general storage failure.
TEST(SecretServiceFailureText, UnreachableServiceIsAnAccessFailure) {
  EXPECT_EQ(
      platform::secret_service_failure_text("g-io-error-quark", 0,
                                            "Cannot autolaunch D-Bus without X11 $DISPLAY"),
      "Couldn't access platform secure storage: Cannot autolaunch D-Bus without X11 $DISPLAY");
  EXPECT_EQ(platform::secret_service_failure_text("g-dbus-error-quark", 2, "not provided"),
            "Couldn't access platform secure storage: not provided");
  EXPECT_EQ(platform::secret_service_failure_text("secret-error", 2,
                                                  "Cannot create an item in a locked collection"),
            "Platform secure storage failure: Cannot create an item in a locked collection");
}

}  // namespace

namespace {

// A locked keyring shows no readable item: the store must fail rather than
// answer "no token". Locking the session's own keyring would break every later
// test, so this runs the child part in a desktop session of its own.
TEST(SecretStoreLocked, LockedCollectionFailsInsteadOfReadingNull) {
  // The child writes one item first, so that reading that item after the lock tests a locked item,
  // not an absent one.
  if (std::getenv("NORALUX_LOCKED_CHILD")) {
    platform::LibsecretStore store;
    const CredentialIdentity stored{"access-token", "com.larklabs.noralux.desktop.locked"};
    const CredentialIdentity never{"access-token", "com.larklabs.noralux.desktop.never"};
    ASSERT_TRUE(store.write(stored, "t").ok());

    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_TRUE(service) << (error ? error->message : "");
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_TRUE(collection) << (error ? error->message : "");
    GList* objects = g_list_append(nullptr, collection);
    // The call returns how many objects it locked; 1 means the single default collection is now
    // locked.
    const gint locked = secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(service);
    ASSERT_EQ(locked, 1) << (error ? error->message : "");

    // Each operation, including the read of an identity that was never stored, must report the
    // lock instead of reporting no token.
    const auto read = store.read(stored);
    const auto read_never = store.read(never);
    const auto remove = store.remove(stored);
    std::printf("READ[%s]\nNEVER[%s]\nREMOVE[%s]\n", read.ok() ? "ok" : read.error().c_str(),
                read_never.ok() ? "ok" : read_never.error().c_str(),
                remove.ok() ? "ok" : remove.error().c_str());
    return;
  }
  // The parent launches a fresh session only from inside an existing one, so the same requirement
  // applies here as to the other keyring tests.
  if (!in_desktop_session())
    GTEST_SKIP() << "needs tools/desktop-session (keyring)";

  // Going up three levels from this source file, which sits under host/tests, reaches the
  // directory that holds tools/desktop-session.
  const auto session = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
                       "tools" / "desktop-session";
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  std::string session_arg = session.string();
  // The session script is the program run, and this binary is passed to it as the command to start
  // inside the new session.
  gchar* argv[] = {session_arg.data(), self,
                   const_cast<gchar*>("--gtest_filter=SecretStoreLocked.*"), nullptr};
  gchar** env = g_get_environ();
  // The marker inherited from the outer session is removed from the child's environment, and the
  // locked-child flag is set in its place.
  env = g_environ_unsetenv(env, "NORALUX_IN_DESKTOP_SESSION");
  env = g_environ_setenv(env, "NORALUX_LOCKED_CHILD", "1", TRUE);
  gchar* out = nullptr;
  gint status = 0;
  GError* error = nullptr;
  // Standard error is discarded, and only standard output is captured for the bracketed results.
  const gboolean ran = g_spawn_sync(nullptr, argv, env, G_SPAWN_STDERR_TO_DEV_NULL, nullptr,
                                    nullptr, &out, nullptr, &status, &error);
  g_strfreev(env);
  ASSERT_TRUE(ran) << (error ? error->message : "");
  const std::string output = out ? out : "";
  g_free(out);
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << output;
  const std::string locked =
      "[Couldn't access platform secure storage: the secret collection is locked]";
  EXPECT_NE(output.find("READ" + locked), std::string::npos) << output;
  EXPECT_NE(output.find("NEVER" + locked), std::string::npos) << output;
  EXPECT_NE(output.find("REMOVE" + locked), std::string::npos) << output;
}

}  // namespace
