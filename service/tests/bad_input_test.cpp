// Hostile and broken requests: each gets a 4xx envelope with a Persian message,
// and none of them changes the database.
#include "service_fixture.hpp"

namespace noralux::service::testing {
namespace {

// Each test logs in as the demo user and snapshots the database before running. TearDown compares
// against that snapshot, so a test whose requests changed the database fails even when all its own
// expectations passed.
class BadInput : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    token_ = login("demo@noralux.local", "noralux-demo");
    // The snapshot is taken after login, so whatever the login records is already in the baseline
    // and only writes made by the bad requests show up as a mismatch.
    before_ = database_fingerprint();
  }
  void TearDown() override {
    // This uses EXPECT rather than ASSERT so that the base TearDown below still runs when the
    // fingerprint differs.
    EXPECT_EQ(database_fingerprint(), before_) << "a bad request changed the database";
    ServiceTest::TearDown();
  }
  std::string token_;
  std::string before_;
};

// Cases whose body cannot be parsed at all expect 400: the truncated object and the comment body
// given as byte escapes. Every other case parses but has a field of the wrong type, a disallowed
// value or an unknown plan, and expects 422 from validation.
TEST_F(BadInput, MalformedJsonAndWrongTypes) {
  struct Case {
    const char* path;
    std::string body;
    int status;
  };
  const Case cases[] = {
      {"/api/v1/auth/token", "{\"email\": ", 400},
      {"/api/v1/auth/token", "[1, 2]", 422},
      {"/api/v1/auth/token", "\"text\"", 422},
      {"/api/v1/auth/token", R"({"email": 5, "password": "x"})", 422},
      {"/api/v1/auth/token", R"({"email": "demo@noralux.local", "password": ["noralux-demo"]})",
       422},
      {"/api/v1/auth/register-token",
       R"({"name": {"a": 1}, "email": true, "password": 12345678, "password_confirmation": null})",
       422},
      {"/api/v1/movies/orbit/comments", R"({"body": 42})", 422},
      {"/api/v1/movies/orbit/comments", R"({"body": "ok", "is_spoiler": "yes"})", 422},
      {"/api/v1/movies/orbit/comments", R"({"body": "ok", "is_anonymous": 1})", 422},
      {"/api/v1/movies/orbit/comments", R"({"body": "ok", "parent_id": {"id": 1}})", 422},
      {"/api/v1/movies/orbit/comments", "{\"body\": \"\xff\xfe\"}", 400},
      {"/api/v1/subscription-payments", R"({"plan_id": [1], "gateway": "payping"})", 422},
      {"/api/v1/subscription-payments", R"({"plan_id": "1", "gateway": 7})", 422},
      {"/api/v1/subscription-payments",
       R"j({"plan_id": "1", "gateway": "payping", "return_url": "javascript:alert(1)"})j", 422},
      {"/api/v1/subscription-payments", R"({"plan_id": "999", "gateway": "payping"})", 422},
      {"/api/v1/test/free-access", R"({"enabled": "true"})", 422},
      {"/api/v1/test/users/subscription", R"({"email": "demo@noralux.local", "days": "5"})", 422},
      {"/api/v1/test/releases", R"({"version": "1.02.3"})", 422},
      // Members of another type in the control API once escaped as server errors (500).
      {"/api/v1/test/payments/00ff/settle", R"({"status": 1})", 422},
      {"/api/v1/test/comments/1/approve", R"({"status": ["approved"]})", 422},
      {"/api/v1/test/users/role", R"({"email": "demo@noralux.local", "role": 7})", 422},
      {"/api/v1/test/releases", R"({"version": 2})", 422},
      {"/api/v1/test/releases", R"({"version": "2.0.0", "draft": "yes"})", 422},
      {"/api/v1/test/releases", R"({"version": "2.0.0", "prerelease": {}})", 422},
  };
  // SCOPED_TRACE labels any failure with the path and body, so a failing row of the table can be
  // identified.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.body);
    // Every request carries the demo token, so a rejection comes from the body and never from
    // missing authentication.
    expect_failure_envelope(send("POST", c.path, c.body, token_), c.status);
  }
}

// The size limits act at three layers. The 2 MiB body (2097152 'a' characters plus the wrapper) is
// refused with 413 before validation. The 5000-character comment parses but fails validation with
// 422. The 100000-character password is answered 401, like any wrong password.
TEST_F(BadInput, HugeBodiesAreRefused) {
  const std::string huge = "{\"body\": \"" + std::string(2 * 1024 * 1024, 'a') + "\"}";
  expect_failure_envelope(send("POST", "/api/v1/movies/orbit/comments", huge, token_), 413);
  const std::string long_comment = "{\"body\": \"" + std::string(5000, 'a') + "\"}";
  expect_failure_envelope(send("POST", "/api/v1/movies/orbit/comments", long_comment, token_), 422);
  const std::string long_password =
      R"({"email": "demo@noralux.local", "password": ")" + std::string(100000, 'p') + "\"}";
  expect_failure_envelope(send("POST", "/api/v1/auth/token", long_password), 401);
}

// Each string is percent-encoded and sent as a parameter value. Free-text search and filter
// parameters must answer 200 with an empty list. The typed parameters (sort, type, page,
// year_from, parent_id, offset) must reject the string with 422.
TEST_F(BadInput, SqlMetacharactersInTextParametersAreJustText) {
  const std::string injections[] = {
      "' OR '1'='1",
      "x'; DROP TABLE titles; --",
      "%' UNION SELECT password_hash FROM users --",
      "\" OR 1=1 --",
      "%",
      "_",
      "\\",
  };
  for (const auto& raw : injections) {
    SCOPED_TRACE(raw);
    // Encoding makes characters such as %, ' and spaces reach the server as literal values instead
    // of being read as query syntax.
    const auto q = httplib::detail::encode_query_param(raw);
    auto catalogue = get("/api/v1/movies?search=" + q);
    EXPECT_EQ(catalogue.status, 200);
    EXPECT_TRUE(catalogue.envelope["data"].empty()) << catalogue.body;
    // %5B%5D is the encoded form of [], giving array-style filter parameters.
    auto filtered = get("/api/v1/movies?genres%5B%5D=" + q + "&countries%5B%5D=" + q +
                        "&age_ratings%5B%5D=" + q);
    EXPECT_EQ(filtered.status, 200);
    EXPECT_TRUE(filtered.envelope["data"].empty());
    auto live = get("/api/v1/live-channels?q=" + q + "&category=" + q);
    EXPECT_EQ(live.status, 200);
    EXPECT_TRUE(live.envelope["data"].empty());
    for (const std::string& path :
         {"/api/v1/movies?sort=" + q, "/api/v1/movies?type=" + q, "/api/v1/movies?page=" + q,
          "/api/v1/movies?year_from=" + q, "/api/v1/movies/orbit/comments?parent_id=" + q,
          "/api/v1/playback/subtitles/s1?offset=" + q}) {
      expect_failure_envelope(get(path, token_), 422);
    }
    // The same raw strings are used as credentials, giving 401, and as registration fields, which
    // validation rejects with 422.
    expect_failure_envelope(post("/api/v1/auth/token", {{"email", raw}, {"password", raw}}), 401);
    expect_failure_envelope(
        post("/api/v1/auth/register-token",
             {{"name", raw}, {"email", raw}, {"password", raw}, {"password_confirmation", raw}}),
        422);
  }
  // After all the injections, the unfiltered catalogue still reports a total of 52. Together with
  // the TearDown fingerprint, this shows that no string altered the titles.
  EXPECT_EQ(get("/api/v1/movies").envelope["meta"]["pagination"]["total"], 52);
}

// Percent-encoded dot segments, backslashes, a NUL byte and a quote are placed inside path
// parameters of every parameterised route. Each must give a client error and must never return
// file contents.
TEST_F(BadInput, PathTraversalInPathParameters) {
  const std::string traversals[] = {"..%2F..%2Fetc%2Fpasswd",  "%2E%2E", "..%5C..%5Cwindows",
                                    "%2e%2e%2fnoralux.sqlite", "x%00y",  "'%20OR%201=1"};
  for (const auto& t : traversals) {
    SCOPED_TRACE(t);
    for (const std::string& path :
         {"/api/v1/movies/" + t, "/api/v1/movies/" + t + "/comments", "/api/v1/favorites/" + t,
          "/api/v1/collections/" + t, "/api/v1/live-channels/" + t,
          "/api/v1/live-streams/" + t + "/proxy", "/api/v1/subscription-payments/" + t,
          "/api/v1/playback/external-files/" + t, "/api/v1/playback/subtitles/" + t,
          "/media/files/" + t + "/x.mkv", "/media/files/f1/" + t,
          "/media/images/poster/" + t + ".svg", "/assets/" + t,
          "/repos/" + t + "/noralux-releases/releases"}) {
      const auto reply = get(path, token_);
      // Routes may answer with different 4xx codes. Only the non-401 replies are required to carry
      // the failure envelope.
      EXPECT_TRUE(reply.status >= 400 && reply.status < 500) << path << " " << reply.status;
      // The body must contain neither "root:", a marker of /etc/passwd content, nor "SQLite
      // format", the start of an SQLite database file.
      EXPECT_EQ(reply.body.find("root:"), std::string::npos) << path;
      EXPECT_EQ(reply.body.find("SQLite format"), std::string::npos) << path;
      if (reply.status != 401) {
        expect_failure_envelope(reply, reply.status);
      }
    }
  }
  // Outside the API and the assets every path is a client route: the entry page, nothing else.
  for (const auto& t : traversals) {
    const auto reply = get("/" + t);
    // A 200 must be the client entry page, recognised by its title; a 404 is also accepted.
    EXPECT_TRUE(reply.status == 200 || reply.status == 404) << t;
    if (reply.status == 200) {
      EXPECT_NE(reply.body.find("<title>noralux</title>"), std::string::npos) << t;
    }
  }
  // Raw dot segments outside the API never reach a file beyond the client folder.
  auto cli = client();
  // The dot-segment path goes straight through the httplib client, without percent-encoding,
  // rather than as an encoded parameter.
  auto raw = cli.Get("/../../../../etc/passwd");
  // This is an ASSERT so the dereference below runs only when a response actually came back.
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->body.find("root:"), std::string::npos);
}

// Unknown paths, another API version, an unknown sub-resource, and unsupported methods on known
// paths all answer 404 with an envelope.
TEST_F(BadInput, UnknownRoutesAndMethods) {
  for (const char* path : {"/api/v1/nothing-here", "/api/v2/movies", "/api/v1/movies/orbit/x",
                           "/media/unknown", "/repos/larklabs/other/releases"}) {
    expect_failure_envelope(get(path), 404);
  }
  expect_failure_envelope(send("PUT", "/api/v1/movies", "{}", token_), 404);
  expect_failure_envelope(send("DELETE", "/api/v1/auth/me", "", token_), 404);
  expect_failure_envelope(send("POST", "/api/v1/movies", "{}", token_), 404);
}

}  // namespace
}  // namespace noralux::service::testing
