/*
 * Exercises the IPC dispatcher with the shipped permission table. Plain commands are registered
 * with add_command, and names of the form "plugin:<family>|<command>" are routed to a
 * CommandFamily registered with add_family. The fixture builds every invocation from the own
 * origin, in the main window, on page 3, with the right key, and each test changes one field to
 * see which check answers. The tests rely on this order of checks: the invoke key first, then name
 * lookup and the ACL, then argument parsing, and only then the body.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "core/ipc/args.hpp"
#include "core/ipc/dispatcher.hpp"

namespace noralux::ipc {
namespace {

constexpr std::string_view kKey = "0123456789abcdefghij";
constexpr std::string_view kOwnOrigin = "noralux://localhost";

// A family that records the last command name it was given, whether the grant carried a scope, and
// the page reported gone. It answers every invoke with a fixed JSON reply.
class RecordingFamily : public CommandFamily {
 public:
  void invoke(std::string_view command, const Invocation&, const acl::CommandGrant& grant,
              Responder respond) override {
    last_command = std::string(command);
    last_had_scope = grant.scope != nullptr;
    respond(json_reply("family ran"));
  }
  void page_gone(PageId page) override { gone = page; }
  std::optional<std::string> last_command;
  bool last_had_scope = false;
  std::optional<PageId> gone;
};

class DispatcherTest : public ::testing::Test {
 protected:
  // The dispatcher keeps the same key and own origin that call() copies into every invocation, so
  // a test that changes either one gets a refusal.
  DispatcherTest()
      : dispatcher(std::string(kKey),
                   std::make_shared<const acl::PermissionTable>(acl::PermissionTable::shipped(
                       {"https://api.example.com/api/v1", "https://gh.example.com", "owner"})),
                   std::string(kOwnOrigin)) {
    dispatcher.add_command("desktop_platform", [](const Invocation&, Responder respond) {
      respond(json_reply("windows"));
    });
    // body_ran is set only after require_string succeeds, so it shows whether an argument error
    // ever reached the body.
    dispatcher.add_command("set_access_token", [this](const Invocation& call, Responder respond) {
      auto token = require_string(call, "token");
      if (!token)
        return respond(error_reply(token.error()));
      body_ran = true;
      respond(json_reply(nullptr));
    });
    EXPECT_TRUE(dispatcher.add_family("http", family));
  }

  Invocation call(std::string command, nlohmann::json args = nlohmann::json::object()) {
    Invocation invocation;
    invocation.command = std::move(command);
    invocation.args = std::move(args);
    invocation.invoke_key = std::string(kKey);
    invocation.window_label = "main";
    invocation.page_origin = std::string(kOwnOrigin);
    invocation.page = 3;
    return invocation;
  }

  Reply send(const Invocation& invocation) {
    std::optional<Reply> reply;
    dispatcher.dispatch(invocation, [&](Reply r) { reply = std::move(r); });
    EXPECT_TRUE(reply.has_value()) << "no reply for " << invocation.command;
    return reply.value_or(error_reply("<none>"));
  }

  static std::string error_of(const Reply& reply) {
    const auto* error = std::get_if<ErrorReply>(&reply);
    return error ? error->message : "<not an error>";
  }

  std::shared_ptr<RecordingFamily> family = std::make_shared<RecordingFamily>();
  Dispatcher dispatcher;
  bool body_ran = false;
};

TEST_F(DispatcherTest, AnswersDesktopPlatform) {
  const Reply reply = send(call("desktop_platform"));
  ASSERT_TRUE(std::holds_alternative<JsonReply>(reply));
  EXPECT_EQ(std::get<JsonReply>(reply).value, "windows");
}

// Lookup does no case folding, no trimming and no '-'/'_' mapping, and the not-found text echoes
// the name exactly.
TEST_F(DispatcherTest, NamesMatchByteForByte) {
  for (std::string name : {"Desktop_platform", "DESKTOP_PLATFORM", "desktop_platform ",
                           " desktop_platform", "desktop_platform\t", "desktop-platform"}) {
    EXPECT_EQ(error_of(send(call(name))), "Command " + name + " not found");
  }
}

// An absent key, an empty key, a key with one letter in the wrong case and a key with a trailing
// blank all get the same refusal. This holds for plain and family commands alike, and neither the
// body nor the family runs.
TEST_F(DispatcherTest, RefusesMissingOrWrongInvokeKeyBeforeAnything) {
  for (std::optional<std::string> key :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("0123456789abcdefghiJ"),
        std::optional<std::string>(std::string(kKey) + " ")}) {
    Invocation invocation = call("set_access_token", {{"token", "t"}});
    invocation.invoke_key = key;
    EXPECT_EQ(error_of(send(invocation)), "invalid invoke key");
    invocation.command = "plugin:http|fetch";
    EXPECT_EQ(error_of(send(invocation)), "invalid invoke key");
  }
  EXPECT_FALSE(body_ran);
  EXPECT_FALSE(family->last_command);
}

// Missing, miscased or null args all count as a missing key, while a wrong JSON type names the
// type it found. A raw body supplies no JSON keys, so it also reads as a missing token.
TEST_F(DispatcherTest, ArgumentRepliesNeverReachTheBody) {
  struct Case {
    nlohmann::json args;
    std::string expected;
  };
  const Case cases[] = {
      {nlohmann::json::object(), "command set_access_token missing required key token"},
      {{{"Token", "x"}}, "command set_access_token missing required key token"},
      {nullptr, "command set_access_token missing required key token"},
      {{{"token", 5}},
       "invalid args `token` for command `set_access_token`: invalid type: integer `5`, "
       "expected a string"},
      {{{"token", nullptr}},
       "invalid args `token` for command `set_access_token`: invalid type: null, expected a "
       "string"},
      {{{"token", {1, 2}}},
       "invalid args `token` for command `set_access_token`: invalid type: sequence, expected "
       "a string"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(send(call("set_access_token", c.args))), c.expected) << c.args.dump();
  }
  Invocation raw = call("set_access_token");
  raw.has_raw_body = true;
  raw.raw_body = {1, 2, 3};
  EXPECT_EQ(error_of(send(raw)), "command set_access_token missing required key token");
  EXPECT_FALSE(body_ran);
}

// A name without '|', or with a family absent from the table, is an ACL refusal; a family the
// table grants but this host never registered is "not found". A granted call reaches the family
// with only the part after '|' and a grant that has a scope.
TEST_F(DispatcherTest, FamilyCommandsGoThroughThePermissionTable) {
  EXPECT_EQ(error_of(send(call("plugin:window|set_size"))),
            "Command plugin:window|set_size not allowed by ACL");
  EXPECT_EQ(error_of(send(call("plugin:nothing|here"))),
            "Command plugin:nothing|here not allowed by ACL");
  EXPECT_EQ(error_of(send(call("plugin:http"))), "Command plugin:http not allowed by ACL");
  // Granted, but no such family in this host.
  EXPECT_EQ(error_of(send(call("plugin:tray|new"))), "plugin tray not found");

  EXPECT_TRUE(std::holds_alternative<JsonReply>(send(call("plugin:http|fetch"))));
  EXPECT_EQ(family->last_command, "fetch");
  EXPECT_TRUE(family->last_had_scope);
}

// The ACL check uses both the page origin and the window label. A foreign origin loses even
// desktop_platform, and a window other than "main" loses the family command.
TEST_F(DispatcherTest, ForeignPagesAndOtherWindowsGetNothing) {
  Invocation foreign = call("plugin:http|fetch");
  foreign.page_origin = "https://pay.example.com";
  EXPECT_EQ(error_of(send(foreign)), "Command plugin:http|fetch not allowed by ACL");
  foreign.command = "desktop_platform";
  EXPECT_EQ(error_of(send(foreign)), "Command desktop_platform not allowed by ACL");

  Invocation popup = call("plugin:http|fetch");
  popup.window_label = "popup-1";
  EXPECT_EQ(error_of(send(popup)), "Command plugin:http|fetch not allowed by ACL");
  EXPECT_FALSE(family->last_command);
}

TEST_F(DispatcherTest, ReservedFamilyNamesAreRefused) {
  EXPECT_FALSE(dispatcher.add_family("core", family));
  EXPECT_FALSE(dispatcher.add_family("ipc", family));
}

// page_gone on the dispatcher reaches the registered family with the same page id.
TEST_F(DispatcherTest, PageGoneReachesFamilies) {
  dispatcher.page_gone(42);
  EXPECT_EQ(family->gone, 42u);
}

}  // namespace
}  // namespace noralux::ipc
