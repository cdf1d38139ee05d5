#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/installer/download_address.hpp"
#include "core/installer/installer_commands.hpp"
#include "fake_main_loop.hpp"
#include "platform/linux/opener/url_opener.hpp"

namespace {

namespace fs = std::filesystem;
using namespace noralux;

// A stand-in for xdg-open: records its argument count and each argument on a
// line of its own, then exits with the status given in RECORD_EXIT.
class RecordingOpener {
 public:
  RecordingOpener() {
    dir_ = fs::temp_directory_path() /
           ("noralux-opener-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
    fs::create_directories(dir_);
    program_ = dir_ / "record-url";
    std::ofstream(program_) << "#!/bin/sh\n"
                               "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \""
                            << (dir_ / "record").string() << "\"\nexit ${RECORD_EXIT:-0}\n";
    fs::permissions(program_, fs::perms::owner_all);
  }
  ~RecordingOpener() { fs::remove_all(dir_); }
  std::string program() const { return program_.string(); }
  std::string recorded() const {
    std::ifstream in(dir_ / "record");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  static inline int counter_ = 0;
  fs::path dir_, program_;
};

TEST(UrlOpener, PassesTheAddressAsOneArgumentWithoutAShell) {
  RecordingOpener opener;
  // Shell metacharacters stay inside the one argument.
  const std::string url = "https://example.test/a b;$(touch /tmp/x)&c='d'";
  ASSERT_TRUE(platform::open_url_with(opener.program(), url).ok());
  EXPECT_EQ(opener.recorded(), "1\n" + url + "\n");
}

TEST(UrlOpener, NonZeroExitOrMissingProgramFails) {
  RecordingOpener opener;
  setenv("RECORD_EXIT", "3", 1);
  EXPECT_FALSE(platform::open_url_with(opener.program(), "https://x.test/").ok());
  unsetenv("RECORD_EXIT");
  EXPECT_FALSE(platform::open_url_with("/nonexistent/noralux-opener", "https://x.test/").ok());
}

TEST(UrlOpener, ProgramIsASetting) {
  setenv("NORALUX_URL_OPENER", "/opt/recorder", 1);
  EXPECT_EQ(platform::url_opener_program(), "/opt/recorder");
  unsetenv("NORALUX_URL_OPENER");
  EXPECT_EQ(platform::url_opener_program(), "xdg-open");
}

using noralux::test_support::FakeMainLoop;

class OpenAppDownload : public ::testing::Test {
 protected:
  OpenAppDownload()
      : pool_(std::make_shared<tasks::BlockingPool>(loop_.poster())),
        dispatcher_("k", std::make_shared<const acl::PermissionTable>(), "noralux://app") {
    installer::register_platform_command(dispatcher_);
    installer::register_download_command(
        dispatcher_, pool_,
        [this](const std::string& url) { return platform::open_url_with(opener_.program(), url); },
        installer::download_prefix("https://github.com", "larklabs"));
  }
  ipc::Reply call(const std::string& command, nlohmann::json args, bool async) {
    ipc::Invocation invocation;
    invocation.command = command;
    invocation.args = std::move(args);
    invocation.invoke_key = "k";
    invocation.window_label = "main";
    invocation.page_origin = "noralux://app";
    invocation.page = 1;
    std::optional<ipc::Reply> reply;
    dispatcher_.dispatch(invocation, [&](ipc::Reply r) { reply = std::move(r); });
    if (async) {
      EXPECT_FALSE(reply.has_value()) << "answered before the blocking work ran";
      EXPECT_TRUE(loop_.run_one());
    }
    return reply.value_or(ipc::error_reply("<no reply>"));
  }
  static std::string error_of(const ipc::Reply& reply) {
    const auto* error = std::get_if<ipc::ErrorReply>(&reply);
    return error ? error->message : "<not an error>";
  }

  FakeMainLoop loop_;
  RecordingOpener opener_;
  std::shared_ptr<tasks::BlockingPool> pool_;
  ipc::Dispatcher dispatcher_;
};

TEST_F(OpenAppDownload, HandsExactlyTheValidatedAddressToTheOpener) {
  const std::string url =
      "https://github.com/larklabs/noralux-releases/releases/download/v1.0.3/"
      "Noralux_1.0.3_x64.exe";
  const auto reply = call("open_app_download", {{"url", url}}, true);
  ASSERT_TRUE(std::holds_alternative<ipc::JsonReply>(reply)) << error_of(reply);
  EXPECT_TRUE(std::get<ipc::JsonReply>(reply).value.is_null());
  EXPECT_EQ(opener_.recorded(), "1\n" + url + "\n");
}

TEST_F(OpenAppDownload, InvalidAddressStartsNothing) {
  const auto reply = call("open_app_download",
                          {{"url",
                            "https://github.com/larklabs/noralux-releases/releases/"
                            "download/v1.0.3/Noralux_1.0.4_x64.exe"}},
                          false);
  EXPECT_EQ(error_of(reply), "آدرس دانلود معتبر نیست.");
  EXPECT_EQ(opener_.recorded(), "");
}

TEST_F(OpenAppDownload, OpenerFailureIsTheFixedText) {
  setenv("RECORD_EXIT", "1", 1);
  const auto reply = call("open_app_download",
                          {{"url",
                            "https://github.com/larklabs/noralux-releases/releases/"
                            "download/v1.0.3/Noralux_1.0.3_x64.exe"}},
                          true);
  unsetenv("RECORD_EXIT");
  EXPECT_EQ(error_of(reply), "صفحهٔ دانلود باز نشد.");
}

TEST_F(OpenAppDownload, DesktopPlatformIsWindows) {
  const auto reply = call("desktop_platform", nlohmann::json::object(), false);
  ASSERT_TRUE(std::holds_alternative<ipc::JsonReply>(reply));
  EXPECT_EQ(std::get<ipc::JsonReply>(reply).value, "windows");
}

}  // namespace
