// Starts the service in-process on a free port with its own data folder. The
// generated media and a seeded database are made once in the build folder and
// shared by every test, so no test re-encodes media or re-hashes passwords.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "crypto.hpp"
#include "service.hpp"
#include "sqlite.hpp"

namespace noralux::service::testing {

using nlohmann::json;
namespace fs = std::filesystem;

// The folder comes from the NORALUX_TEST_CACHE_DIR macro, set at build time, so it outlives a
// single test run and holds both the template database and the generated media.
inline fs::path cache_dir() {
  return NORALUX_TEST_CACHE_DIR;
}

// The seeded database, made once (again after a day, since demo dates are relative).
inline fs::path template_database() {
  // A template younger than 24 hours is reused. If its write time cannot be read (ec set), the age
  // check fails and the template is built again.
  const auto path = cache_dir() / "template.sqlite";
  std::error_code ec;
  if (fs::exists(path)) {
    const auto age = fs::file_time_type::clock::now() - fs::last_write_time(path, ec);
    if (!ec && age < std::chrono::hours(24)) {
      return path;
    }
  }
  fs::create_directories(cache_dir());
  // The database is built under a name carrying this process id and then renamed over the shared
  // path. Two test processes building at once therefore never write the same file, and a reader
  // finds either the old template or a whole new one.
  const auto temporary = cache_dir() / ("template-" + std::to_string(::getpid()) + ".sqlite");
  if (auto error = ensure_database(temporary)) {
    ADD_FAILURE() << *error;
  }
  fs::rename(temporary, path);
  return path;
}

// When no answer came, every field keeps its default: status 0, an empty body and headers, and a
// null envelope.
struct Reply {
  int status = 0;
  std::string body;
  httplib::Headers headers;
  json envelope;  // the parsed body when it is JSON

  // Returns the first value stored under the name, or an empty string when there is none.
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

class ServiceTest : public ::testing::Test {
 protected:
  // SetUp reads this once, so a subclass that overrides it decides the Options for every test it
  // runs.
  virtual bool test_mode() const { return true; }

  // Each test gets its own copy of the template database in a fresh folder, so writes never reach
  // the template or other tests. The media folder is shared straight from the cache, and a small
  // index page and script make up the client folder.
  void SetUp() override {
    ASSERT_TRUE(crypto::initialize());
    const auto database = template_database();
    // The process id and a steady-clock count make the folder name distinct across tests and
    // across parallel test processes.
    data_dir_ = fs::temp_directory_path() /
                ("noralux-service-test-" + std::to_string(::getpid()) + "-" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(data_dir_);
    fs::copy_file(database, data_dir_ / "noralux.sqlite");
    fs::create_directories(data_dir_ / "client" / "assets");
    write_file(data_dir_ / "client" / "index.html", "<!doctype html><title>noralux</title>");
    write_file(data_dir_ / "client" / "assets" / "app.js", "console.log(1)");
    Options options;
    // With port 0, the listening port is read back through service_->port(), which client() and
    // port() use.
    options.port = 0;
    options.data_dir = data_dir_;
    options.media_dir = cache_dir() / "media";
    options.client_dir = data_dir_ / "client";
    options.test_mode = test_mode();
    service_ = std::make_unique<Service>(options);
    auto error = service_->start();
    // A fatal assertion here ends SetUp, and Google Test then skips the test body while still
    // running TearDown.
    ASSERT_FALSE(error.has_value()) << *error;
  }

  void TearDown() override {
    // The service is destroyed first, so it has shut down before its data folder is removed. The
    // error_code overload keeps a failed removal from throwing.
    service_.reset();
    std::error_code ec;
    fs::remove_all(data_dir_, ec);
  }

  static void write_file(const fs::path& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), file);
    std::fclose(file);
  }

  httplib::Client client() const {
    httplib::Client cli("127.0.0.1", service_->port());
    // Paths go out exactly as written, so tests control any percent-encoding themselves.
    cli.set_url_encode(false);
    cli.set_read_timeout(30);
    return cli;
  }

  static Reply to_reply(const httplib::Result& result) {
    Reply reply;
    if (!result) {
      ADD_FAILURE() << "no answer: " << httplib::to_string(result.error());
      return reply;
    }
    reply.status = result->status;
    reply.body = result->body;
    reply.headers = result->headers;
    // Parsing with exceptions off turns a non-JSON body into a discarded value.
    // envelope.is_object() is then false instead of the test throwing.
    reply.envelope = json::parse(reply.body, nullptr, false);
    return reply;
  }

  // An empty token adds no Authorization header, which is how the helpers make anonymous requests.
  static httplib::Headers auth(const std::string& token, httplib::Headers extra = {}) {
    if (!token.empty()) {
      extra.emplace("Authorization", "Bearer " + token);
    }
    return extra;
  }

  Reply get(const std::string& path, const std::string& token = "",
            httplib::Headers headers = {}) const {
    auto cli = client();
    return to_reply(cli.Get(path.c_str(), auth(token, std::move(headers))));
  }

  // Any method other than POST and DELETE is sent as PUT, always with a JSON content type.
  Reply send(const std::string& method, const std::string& path, const std::string& body,
             const std::string& token = "") const {
    auto cli = client();
    const auto headers = auth(token);
    if (method == "POST") {
      return to_reply(cli.Post(path.c_str(), headers, body, "application/json"));
    }
    if (method == "DELETE") {
      return to_reply(cli.Delete(path.c_str(), headers, body, "application/json"));
    }
    return to_reply(cli.Put(path.c_str(), headers, body, "application/json"));
  }

  Reply post(const std::string& path, const json& body, const std::string& token = "") const {
    return send("POST", path, body.dump(), token);
  }

  std::string login(const std::string& email, const std::string& password) const {
    auto reply = post("/api/v1/auth/token", {{"email", email}, {"password", password}});
    EXPECT_EQ(reply.status, 200) << reply.body;
    // value() falls back to an empty string when data has no access_token. A failed login
    // therefore yields "", and later calls with it go out anonymously.
    return reply.envelope["data"].value("access_token", "");
  }

  // Every row of every table, to show that a request changed nothing.
  std::string database_fingerprint() const {
    // Opens the service's database file directly. Each table adds "#name" followed by one line per
    // row, with every column prefixed by "|". Ordering by table name and rowid makes two reads of
    // unchanged data give the same string.
    Database db((data_dir_ / "noralux.sqlite").string());
    std::string all;
    auto tables = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (tables.step()) {
      const auto table = tables.get_text(0);
      auto rows = db.prepare("SELECT * FROM \"" + table + "\" ORDER BY rowid");
      all += "#" + table;
      while (rows.step()) {
        for (int i = 0; i < rows.column_count(); ++i) {
          all += "|" + rows.get_text(i);
        }
        all += "\n";
      }
    }
    return all;
  }

  int port() const { return service_->port(); }
  int gateway_port() const { return service_->gateway_port(); }
  const fs::path& data_dir() const { return data_dir_; }

 private:
  fs::path data_dir_;
  std::unique_ptr<Service> service_;
};

class ServiceWithoutTestMode : public ServiceTest {
 protected:
  // Runs every ServiceTest helper against a service started with test_mode false.
  bool test_mode() const override { return false; }
};

// True when the text holds at least one letter of the Arabic script block.
inline bool has_persian(const std::string& text) {
  // In UTF-8, code points U+0600 to U+06FF are two-byte sequences whose lead byte is 0xD8 to 0xDB,
  // so finding such a byte is enough. The loop stops one byte early because a lead byte in the
  // last position has no continuation.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead == 0xD8 || lead == 0xD9 || lead == 0xDA || lead == 0xDB) {
      return true;
    }
  }
  return false;
}

// The envelope of a failure: all four members, success false, a Persian message.
inline void expect_failure_envelope(const Reply& reply, int status) {
  EXPECT_EQ(reply.status, status) << reply.body;
  // ASSERT ends the check when the body is not a JSON object, so the member lookups below never
  // run on it.
  ASSERT_TRUE(reply.envelope.is_object()) << reply.body;
  for (const char* member : {"success", "data", "meta", "errors", "message", "error_code"}) {
    EXPECT_TRUE(reply.envelope.contains(member)) << member << " missing in " << reply.body;
  }
  EXPECT_EQ(reply.envelope["success"], false);
  // An absent message counts as an empty string and fails this check.
  EXPECT_TRUE(has_persian(reply.envelope.value("message", ""))) << reply.body;
}

// The status defaults to 200; callers pass any other success code explicitly.
inline void expect_success_envelope(const Reply& reply, int status = 200) {
  EXPECT_EQ(reply.status, status) << reply.body;
  ASSERT_TRUE(reply.envelope.is_object()) << reply.body;
  for (const char* member : {"success", "data", "meta", "errors"}) {
    EXPECT_TRUE(reply.envelope.contains(member)) << member << " missing in " << reply.body;
  }
  EXPECT_EQ(reply.envelope["success"], true) << reply.body;
  EXPECT_TRUE(reply.envelope["meta"].is_object());
}

}  // namespace noralux::service::testing
