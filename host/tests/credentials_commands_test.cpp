/*
 * Tests the three access-token commands registered on a dispatcher, with a fake secret store and a
 * blocking pool whose replies are posted to a fake main loop. call() fills in an invocation from
 * main with the dispatcher's key, window and origin. When the reply did not come back at once, it
 * runs one posted task from the loop. The tests cover the token round trip, argument checks that
 * run before any store call, store failures passed through, breakdowns mapped to fixed texts, and
 * the token length limit.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>

#include "core/credentials/credential_commands.hpp"
#include "fake_main_loop.hpp"

namespace {

using namespace noralux;
using credentials::CredentialIdentity;

// A store that records calls and can be told to fail or to break down.
class FakeStore final : public credentials::SecretStore {
 public:
  // Works keeps and returns the secret, Fails returns a Failure, and Throws raises inside the
  // store call.
  enum class Mode { Works, Fails, Throws };
  Mode mode = Mode::Works;
  std::optional<std::string> secret;
  // The counter grows on every call in every mode, which lets a test prove a command never reached
  // the store.
  std::atomic<int> calls{0};

  Result<std::optional<std::string>> read(const CredentialIdentity&) override {
    ++calls;
    if (mode == Mode::Throws)
      throw std::runtime_error("worker broke down");
    if (mode == Mode::Fails)
      return Failure{"Platform secure storage failure: boom"};
    return secret;
  }
  Status write(const CredentialIdentity&, const std::string& value) override {
    ++calls;
    if (mode == Mode::Throws)
      throw std::runtime_error("worker broke down");
    if (mode == Mode::Fails)
      return Failure{"Platform secure storage failure: boom"};
    secret = value;
    return Done{};
  }
  Status remove(const CredentialIdentity&) override {
    ++calls;
    if (mode == Mode::Throws)
      throw std::runtime_error("worker broke down");
    if (mode == Mode::Fails)
      return Failure{"Platform secure storage failure: boom"};
    secret.reset();
    return Done{};
  }
};

using noralux::test_support::FakeMainLoop;

class CredentialCommands : public ::testing::Test {
 protected:
  CredentialCommands()
      : store_(std::make_shared<FakeStore>()),
        dispatcher_("k", std::make_shared<const acl::PermissionTable>(), "noralux://localhost") {
    credentials::register_credential_commands(
        dispatcher_, store_, std::make_shared<tasks::BlockingPool>(loop_.poster()),
        credentials::access_token_identity("com.larklabs.noralux.desktop"));
  }
  // Dispatches and, unless the answer came at once, runs the worker's reply.
  ipc::Reply call(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
    ipc::Invocation invocation;
    invocation.command = command;
    invocation.args = std::move(args);
    invocation.invoke_key = "k";
    invocation.window_label = "main";
    invocation.page_origin = "noralux://localhost";
    invocation.page = 1;
    std::optional<ipc::Reply> reply;
    dispatcher_.dispatch(invocation, [&](ipc::Reply r) { reply = std::move(r); });
    // run_one must find a posted task, because a store call answers only through the loop.
    if (!reply)
      EXPECT_TRUE(loop_.run_one());
    // A missing reply turns into an error, so the value and text checks that follow fail visibly.
    return reply.value_or(ipc::error_reply("<no reply>"));
  }
  static nlohmann::json value_of(const ipc::Reply& reply) {
    const auto* json = std::get_if<ipc::JsonReply>(&reply);
    EXPECT_NE(json, nullptr);
    // A non-JSON reply fails the check above and also returns a sentinel that matches no expected
    // value.
    return json ? json->value : nlohmann::json("<error>");
  }
  static std::string error_of(const ipc::Reply& reply) {
    const auto* error = std::get_if<ipc::ErrorReply>(&reply);
    return error ? error->message : "<not an error>";
  }

  FakeMainLoop loop_;
  std::shared_ptr<FakeStore> store_;
  ipc::Dispatcher dispatcher_;
};

TEST_F(CredentialCommands, AnswerTheStoredTokenNullAndNull) {
  // With nothing stored, the command reads back null; setting and clearing also answer null.
  EXPECT_TRUE(value_of(call("get_access_token")).is_null());
  EXPECT_TRUE(value_of(call("set_access_token", {{"token", "tok"}})).is_null());
  EXPECT_EQ(value_of(call("get_access_token")), "tok");
  EXPECT_TRUE(value_of(call("clear_access_token")).is_null());
  EXPECT_TRUE(value_of(call("get_access_token")).is_null());
}

TEST_F(CredentialCommands, MissingOrWrongTokenNeverReachesTheStore) {
  EXPECT_EQ(error_of(call("set_access_token")),
            "command set_access_token missing required key token");
  EXPECT_NE(error_of(call("set_access_token", {{"token", 5}})).find("invalid args `token`"),
            std::string::npos);
  // Both a missing key and a wrongly typed one are rejected during argument decoding, so the store
  // is never called.
  EXPECT_EQ(store_->calls, 0);
}

TEST_F(CredentialCommands, StoreFailuresPassThroughAndBreakdownsGetTheFixedTexts) {
  store_->mode = FakeStore::Mode::Fails;
  for (const char* command : {"get_access_token", "clear_access_token"}) {
    EXPECT_EQ(error_of(call(command)), "Platform secure storage failure: boom") << command;
  }
  EXPECT_EQ(error_of(call("set_access_token", {{"token", "t"}})),
            "Platform secure storage failure: boom");

  store_->mode = FakeStore::Mode::Throws;
  // A thrown exception never leaks its own message: each command answers with its own fixed text.
  EXPECT_EQ(error_of(call("get_access_token")), "خواندن اطلاعات ورود انجام نشد.");
  EXPECT_EQ(error_of(call("set_access_token", {{"token", "t"}})), "ذخیرهٔ اطلاعات ورود انجام نشد.");
  EXPECT_EQ(error_of(call("clear_access_token")), "پاکسازی اطلاعات ورود انجام نشد.");
}

TEST_F(CredentialCommands, ATooLongTokenIsRefusedBeforeTheStore) {
  EXPECT_EQ(error_of(call("set_access_token", {{"token", std::string(1281, 'a')}})),
            "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars");
  // The call count stays 0, so the length limit is checked before the store is reached.
  EXPECT_EQ(store_->calls, 0);
}

}  // namespace
