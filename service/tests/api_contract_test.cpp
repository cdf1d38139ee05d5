// The API contract as the client reads it: envelopes, fields, paging, filters
// and the flows of sign-in, favourites, comments and payments.
#include <set>

#include "service_fixture.hpp"

namespace noralux::service::testing {
namespace {

// Adds nothing to ServiceTest, so each test below runs against that fixture's service and uses its
// request and envelope helpers.
class ApiContract : public ServiceTest {};

// These routes need no token; SCOPED_TRACE names the path whose envelope check fails.
TEST_F(ApiContract, EveryPublicReadAnswersTheEnvelope) {
  for (const char* path : {"/api/v1/access-policy", "/api/v1/subscription-plans", "/api/v1/movies",
                           "/api/v1/movies/filter-options", "/api/v1/movies/shadows-of-the-city",
                           "/api/v1/homepage-slides", "/api/v1/categories", "/api/v1/live-channels",
                           "/api/v1/live-channels/categories", "/api/v1/live-channels/noralux-news",
                           "/api/v1/movies/shadows-of-the-city/comments"}) {
    SCOPED_TRACE(path);
    expect_success_envelope(get(path));
  }
}

TEST_F(ApiContract, AuthenticatedCallsRefuseMissingAndRevokedTokens) {
  const char* paths[] = {"/api/v1/auth/me",
                         "/api/v1/collections",
                         "/api/v1/collections/1",
                         "/api/v1/favorites",
                         "/api/v1/favorites/orbit",
                         "/api/v1/subscription",
                         "/api/v1/subscription-purchases",
                         "/api/v1/playback/external-files/f1",
                         "/api/v1/playback/subtitles/s1"};
  // The token is fetched before the loop but used only after it, to show that the same route
  // accepts a real token and that logout revokes it.
  const auto token = login("demo@noralux.local", "noralux-demo");
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    // Both a missing token and a malformed one must give 401 on every protected route.
    expect_failure_envelope(get(path), 401);
    expect_failure_envelope(get(path, "not-a-token"), 401);
  }
  expect_success_envelope(get("/api/v1/auth/me", token));
  expect_success_envelope(post("/api/v1/auth/logout", json::object(), token));
  // The same token is refused right after logout, so revocation takes effect at once on the
  // service side.
  expect_failure_envelope(get("/api/v1/auth/me", token), 401);
}

TEST_F(ApiContract, LoginAndRegistration) {
  // The email has leading blanks and upper-case letters, yet sign-in succeeds and the reply shows
  // it lower-cased.
  auto reply = post("/api/v1/auth/token", {{"email", "  VIP@noralux.local"},
                                           {"password", "noralux-vip"},
                                           {"device_name", "Noralux Mobile - device"}});
  expect_success_envelope(reply);
  EXPECT_FALSE(reply.envelope["data"]["access_token"].get<std::string>().empty());
  EXPECT_EQ(reply.envelope["data"]["user"]["role"], "vip");
  EXPECT_EQ(reply.envelope["data"]["user"]["email"], "vip@noralux.local");

  // A wrong password and an unknown email both give 401.
  expect_failure_envelope(
      post("/api/v1/auth/token", {{"email", "vip@noralux.local"}, {"password", "wrong-one"}}), 401);
  expect_failure_envelope(
      post("/api/v1/auth/token", {{"email", "nobody@noralux.local"}, {"password", "whatever1"}}),
      401);

  // The name is padded with blanks and the email has mixed case; the checks below expect both to
  // be normalised.
  const json good = {{"name", "  سارا  "},
                     {"email", "Sara@Example.com"},
                     {"password", "secret 123"},
                     {"password_confirmation", "secret 123"},
                     {"device_name", "device"}};
  reply = post("/api/v1/auth/register-token", good);
  expect_success_envelope(reply, 201);
  EXPECT_EQ(reply.envelope["data"]["user"]["name"], "سارا");
  EXPECT_EQ(reply.envelope["data"]["user"]["role"], "user");
  const auto token = reply.envelope["data"]["access_token"].get<std::string>();
  // The stored email is the lower-cased form of the one registered.
  EXPECT_EQ(get("/api/v1/auth/me", token).envelope["data"]["email"], "sara@example.com");
  // The password works for a later sign-in, exactly as typed.
  expect_success_envelope(
      post("/api/v1/auth/token", {{"email", "sara@example.com"}, {"password", "secret 123"}}));

  struct Case {
    const char* field;
    json value;
    const char* message;
  };
  // Cases in order: the email just registered again, a name one character long after trimming, a
  // malformed email, a five-character password and a confirmation that does not match. Each
  // message is compared exactly.
  const Case invalid[] = {
      {"email", "sara@example.com", "این ایمیل قبلاً ثبت شده است."},
      {"name", " a ", "نام باید حداقل ۲ نویسه باشد."},
      {"email", "not-an-email", "ایمیل معتبر وارد کنید."},
      {"password", "short", "رمز عبور حداقل ۸ نویسه است."},
      {"password_confirmation", "different!", "تکرار رمز عبور مطابقت ندارد."},
  };
  for (const auto& c : invalid) {
    SCOPED_TRACE(c.message);
    json body = good;
    // A fresh email is set first so that only the case's own field can fail. For the duplicate
    // case, c.field then overwrites it with the registered email.
    body["email"] = "other@example.com";
    body[c.field] = c.value;
    reply = post("/api/v1/auth/register-token", body);
    expect_failure_envelope(reply, 422);
    EXPECT_EQ(reply.envelope["message"], c.message);
    // errors is an object keyed by the offending field's name.
    EXPECT_TRUE(reply.envelope["errors"].contains(c.field));
  }
}

TEST_F(ApiContract, CatalogueTitlesCarryTheFieldsTheClientMaps) {
  auto reply = get("/api/v1/movies?per_page=5");
  expect_success_envelope(reply);
  ASSERT_EQ(reply.envelope["data"].size(), 5u);
  const auto& meta = reply.envelope["meta"]["pagination"];
  EXPECT_EQ(meta["current_page"], 1);
  EXPECT_EQ(meta["per_page"], 5);
  // 52 titles at 5 per page gives last_page = ceil(52 / 5) = 11, and page 11 holds 52 - 50 = 2
  // titles.
  EXPECT_EQ(meta["total"], 52);
  EXPECT_EQ(meta["last_page"], 11);
  EXPECT_EQ(meta["has_more"], true);
  for (const auto& title : reply.envelope["data"]) {
    EXPECT_TRUE(title["id"].is_string());
    EXPECT_TRUE(title["slug"].is_string());
    EXPECT_TRUE(title["type"] == "movie" || title["type"] == "series");
    // Poster addresses are absolute and start with the loopback origin the test client calls.
    EXPECT_TRUE(title["poster_url"].get<std::string>().rfind("http://127.0.0.1:", 0) == 0);
    EXPECT_TRUE(title["genres"].is_array() && !title["genres"].empty());
    EXPECT_TRUE(title["countries"].is_array());
  }
  const auto last = get("/api/v1/movies?per_page=5&page=11").envelope;
  EXPECT_EQ(last["data"].size(), 2u);
  EXPECT_EQ(last["meta"]["pagination"]["has_more"], false);
  // A page past the end gives an empty data list, not an error status.
  EXPECT_TRUE(get("/api/v1/movies?page=50").envelope["data"].empty());

  // A film: audio variants down to files and subtitles.
  const auto film = get("/api/v1/movies/shadows-of-the-city").envelope["data"];
  EXPECT_EQ(film["type"], "movie");
  EXPECT_EQ(film["original_title"], "Shadows of the City");
  EXPECT_EQ(film["actors"].size(), 3u);
  EXPECT_EQ(film["directors"].size(), 1u);
  std::set<std::string> audio;
  bool saw_subtitle = false;
  // A film's downloads are grouped by audio variant, each with at least two qualities. Only the
  // first file of each quality's first title is inspected.
  for (const auto& variant : film["downloads"]) {
    audio.insert(variant["audio_type"]);
    EXPECT_GE(variant["qualities"].size(), 2u);
    for (const auto& quality : variant["qualities"]) {
      const auto& file = quality["titles"][0]["files"][0];
      EXPECT_TRUE(file["size_bytes"].get<std::int64_t>() > 0);
      EXPECT_NE(file["download_url"].get<std::string>().find("/media/"), std::string::npos);
      for (const auto& subtitle : file["subtitles"]) {
        saw_subtitle = true;
        EXPECT_TRUE(subtitle["playback_url"].get<std::string>().find("/api/v1/") !=
                    std::string::npos);
        EXPECT_TRUE(subtitle["offset_ms"].is_number());
      }
    }
  }
  EXPECT_EQ(audio, (std::set<std::string>{"original", "subtitled", "dubbed"}));
  EXPECT_TRUE(saw_subtitle);

  // A series: seasons, episodes, audio variants.
  const auto series = get("/api/v1/movies/the-tehran-files").envelope["data"];
  EXPECT_EQ(series["type"], "series");
  // A series' downloads are grouped by season: three seasons, with six episodes in the second.
  ASSERT_EQ(series["downloads"].size(), 3u);
  EXPECT_EQ(series["downloads"][1]["season"], 2);
  EXPECT_EQ(series["downloads"][1]["episodes"].size(), 6u);
  EXPECT_FALSE(series["downloads"][0]["episodes"][0]["audio_variants"].empty());

  expect_failure_envelope(get("/api/v1/movies/no-such-title"), 404);
}

TEST_F(ApiContract, CatalogueFiltersSortsAndSearch) {
  auto titles = [&](const std::string& query) {
    // per_page=100 puts all 52 titles on one page. The status check prints the query and body when
    // it fails.
    auto reply = get("/api/v1/movies?per_page=100&" + query);
    EXPECT_EQ(reply.status, 200) << query << " " << reply.body;
    return reply.envelope["data"];
  };
  for (const auto& title : titles("type=series")) {
    EXPECT_EQ(title["type"], "series");
  }
  EXPECT_EQ(titles("type=series").size(), 12u);
  // 12 series plus 40 films make up the 52 titles.
  EXPECT_EQ(titles("type=movie").size(), 40u);
  // %5B%5D is "[]". Repeated genres values are alternatives, so a title passes with either genre.
  for (const auto& title : titles("genres%5B%5D=animation&genres%5B%5D=comedy")) {
    bool matches = false;
    for (const auto& genre : title["genres"]) {
      matches = matches || genre["slug"] == "animation" || genre["slug"] == "comedy";
    }
    EXPECT_TRUE(matches) << title["slug"];
  }
  // Both year bounds are inclusive, and the rating bound is a minimum.
  for (const auto& title : titles("year_from=2020&year_to=2022&min_imdb_rating=7")) {
    EXPECT_GE(title["year"].get<int>(), 2020);
    EXPECT_LE(title["year"].get<int>(), 2022);
    EXPECT_GE(title["imdb_rating"].get<double>(), 7.0);
  }
  for (const auto& title : titles("has_dub=true&age_ratings%5B%5D=G")) {
    EXPECT_TRUE(title["has_persian_dub"].get<bool>());
    EXPECT_EQ(title["age_rating"], "G");
  }
  for (const auto& title : titles("countries%5B%5D=%DA%98%D8%A7%D9%BE%D9%86")) {  // ژاپن
    EXPECT_NE(title["countries"].dump().find("ژاپن"), std::string::npos);
  }
  for (const auto& title : titles("collection=top-250")) {
    EXPECT_GE(title["imdb_rating"].get<double>(), 7.5);
  }

  struct SortCase {
    const char* sort;
    const char* field;
    bool descending;
  };
  for (const auto& c :
       {SortCase{"-imdb_rating", "imdb_rating", true}, SortCase{"-imdb_votes", "imdb_votes", true},
        SortCase{"release_date", "release_date", false},
        SortCase{"-release_date", "release_date", true},
        SortCase{"-published_at", "published_at", true}, SortCase{"title", "title", false},
        SortCase{"-title", "title", true}}) {
    SCOPED_TRACE(c.sort);
    const auto list = titles(std::string("sort=") + c.sort);
    ASSERT_EQ(list.size(), 52u);
    for (std::size_t i = 1; i < list.size(); ++i) {
      const auto& a = list[i - 1][c.field];
      const auto& b = list[i][c.field];
      // !(a < b) lets equal neighbours pass. A leading '-' in the sort value means descending
      // order.
      EXPECT_TRUE(c.descending ? !(a < b) : !(b < a)) << a << " then " << b;
    }
  }

  // Persian (with Arabic letter forms and no joiner) and original titles.
  const auto persian = titles("search=%D8%B3%D8%A7%D9%8A%D9%87+%D9%87%D8%A7");  // سايه ها
  ASSERT_EQ(persian.size(), 1u);
  EXPECT_EQ(persian[0]["slug"], "shadows-of-the-city");
  // Matching on original titles ignores case.
  const auto original = titles("search=SKY+whales");
  ASSERT_EQ(original.size(), 1u);
  EXPECT_EQ(original[0]["slug"], "sky-whales");
  // %25 is the URL encoding of '%'. The expected empty list shows it is matched as a character,
  // not as a wildcard matching all 52 titles.
  EXPECT_TRUE(titles("search=%25").empty());  // a literal percent sign matches nothing
}

TEST_F(ApiContract, FilterOptionsSlidesAndCategories) {
  const auto options = get("/api/v1/movies/filter-options").envelope["data"];
  EXPECT_GE(options["genres"].size(), 8u);
  EXPECT_TRUE(options["genres"][0]["slug"].is_string());
  EXPECT_FALSE(options["countries"].empty());
  EXPECT_FALSE(options["age_ratings"].empty());
  EXPECT_LE(options["year_min"].get<int>(), options["year_max"].get<int>());

  const auto slides = get("/api/v1/homepage-slides").envelope["data"];
  ASSERT_GE(slides.size(), 3u);
  EXPECT_TRUE(slides[0]["banner_url"].is_string());
  EXPECT_TRUE(slides[0]["movie"]["slug"].is_string());

  const auto categories = get("/api/v1/categories").envelope["data"];
  ASSERT_GE(categories.size(), 8u);
  std::set<std::string> kinds;
  for (const auto& category : categories) {
    SCOPED_TRACE(category.dump());
    kinds.insert(category["kind"]);
    for (const char* member : {"key", "title", "default_title", "url"}) {
      EXPECT_TRUE(category[member].is_string());
    }
    EXPECT_TRUE(category.contains("image_url"));
    // The category's address is a catalogue query giving exactly its count.
    const auto url = category["url"].get<std::string>();
    // The category address is absolute and already carries a query string, which is why
    // "&per_page=1" can be appended. One item per page keeps the reply small while total still
    // counts all matches.
    const auto path = url.substr(url.find("/api/v1/"));
    const auto page = get(path + "&per_page=1");
    EXPECT_EQ(page.envelope["meta"]["pagination"]["total"], category["items_count"]);
  }
  // Categories are of exactly two kinds.
  EXPECT_EQ(kinds, (std::set<std::string>{"collection", "genre"}));
}

TEST_F(ApiContract, FavouritesAndCollectionsBelongToTheUser) {
  const auto token = login("demo@noralux.local", "noralux-demo");
  EXPECT_EQ(get("/api/v1/favorites/orbit", token).envelope["data"]["is_favorite"], false);
  EXPECT_EQ(send("POST", "/api/v1/favorites/orbit", "", token).envelope["data"]["is_favorite"],
            true);
  // Adding the same favourite twice still answers true, so adding is idempotent.
  EXPECT_EQ(send("POST", "/api/v1/favorites/orbit", "", token).envelope["data"]["is_favorite"],
            true);
  const auto favourites = get("/api/v1/favorites", token).envelope["data"];
  EXPECT_EQ(favourites[0]["slug"], "orbit");
  EXPECT_EQ(send("DELETE", "/api/v1/favorites/orbit", "", token).envelope["data"]["is_favorite"],
            false);
  expect_failure_envelope(send("POST", "/api/v1/favorites/missing-title", "", token), 404);

  const auto collections = get("/api/v1/collections", token).envelope["data"];
  // The seeded user owns two collections.
  ASSERT_EQ(collections.size(), 2u);
  const auto id = collections[0]["id"].get<std::string>();
  const auto one = get("/api/v1/collections/" + id, token).envelope["data"];
  EXPECT_EQ(one["items_count"], one["items"].size());
  EXPECT_TRUE(one["items"][0]["poster_url"].is_string());
  // Another user's collection is not found for this one.
  const auto other = login("vip@noralux.local", "noralux-vip");
  // Another user's collection gives 404, not 403.
  expect_failure_envelope(get("/api/v1/collections/" + id, other), 404);
}

TEST_F(ApiContract, LiveChannelsPageByCategoryAndSearch) {
  auto reply = get("/api/v1/live-channels?page=1&per_page=48");
  expect_success_envelope(reply);
  const auto& meta = reply.envelope["meta"];
  // Live channel paging sits directly under meta, not under meta.pagination as it does for titles.
  EXPECT_EQ(meta["current_page"], 1);
  EXPECT_EQ(meta["last_page"], 1);
  EXPECT_GE(meta["total"].get<int>(), 12);
  for (const auto& channel : reply.envelope["data"]) {
    EXPECT_TRUE(channel["categories"].is_array());
    ASSERT_FALSE(channel["streams"].empty());
    EXPECT_TRUE(channel["streams"][0]["id"].is_string());
    EXPECT_TRUE(channel["logo_url"].is_string());
  }
  const auto small = get("/api/v1/live-channels?page=2&per_page=5").envelope;
  EXPECT_EQ(small["meta"]["current_page"], 2);
  // last_page 3 at 5 per page allows 11 to 15 channels; with the total of at least 12 checked
  // above, that is 12 to 15.
  EXPECT_EQ(small["meta"]["last_page"], 3);
  EXPECT_EQ(small["data"].size(), 5u);

  const auto sports = get("/api/v1/live-channels?category=sports").envelope["data"];
  EXPECT_FALSE(sports.empty());
  for (const auto& channel : sports) {
    // Each channel's categories are searched as JSON text for the quoted slug.
    EXPECT_NE(channel["categories"].dump().find("\"sports\""), std::string::npos);
  }
  const auto found =
      get("/api/v1/live-channels?q=%D9%88%D8%B1%D8%B2%D8%B4").envelope["data"];  // ورزش
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["slug"], "varzesh-plus");
  const auto categories = get("/api/v1/live-channels/categories").envelope["data"];
  EXPECT_GE(categories.size(), 6u);
  expect_failure_envelope(get("/api/v1/live-channels/missing"), 404);
}

TEST_F(ApiContract, CommentsPageRepliesAndModeration) {
  auto page = get("/api/v1/movies/shadows-of-the-city/comments");
  expect_success_envelope(page);
  // The first page shows only approved top-level comments, 23 in total and more than one page's
  // worth.
  EXPECT_EQ(page.envelope["meta"]["pagination"]["total"], 23);
  EXPECT_EQ(page.envelope["meta"]["pagination"]["has_more"], true);
  json thread;
  bool saw_spoiler = false;
  for (const auto& comment : page.envelope["data"]) {
    EXPECT_EQ(comment["status"], "approved");
    EXPECT_TRUE(comment["parent_id"].is_null());
    EXPECT_TRUE(comment.contains("moderated_at"));
    saw_spoiler = saw_spoiler || comment["is_spoiler"] == true;
    if (comment["replies_count"].get<int>() > 0) {
      // The last comment on the page with replies is kept for the thread check.
      thread = comment;
    }
  }
  EXPECT_TRUE(saw_spoiler);
  ASSERT_TRUE(thread.is_object());
  const auto replies = get("/api/v1/movies/shadows-of-the-city/comments?page=1&parent_id=" +
                           thread["id"].get<std::string>())
                           .envelope;
  // All of the thread's replies fit on page 1, so their number must equal replies_count.
  EXPECT_EQ(replies["data"].size(), thread["replies_count"].get<std::size_t>());
  for (const auto& reply : replies["data"]) {
    EXPECT_EQ(reply["parent_id"], thread["id"]);
    if (reply["is_anonymous"] == true) {
      // An anonymous reply hides its author's id.
      EXPECT_TRUE(reply["author"]["id"].is_null());
    }
  }

  const auto token = login("demo@noralux.local", "noralux-demo");
  expect_failure_envelope(post("/api/v1/movies/orbit/comments", {{"body", "x"}}), 401);
  auto posted = post("/api/v1/movies/orbit/comments",
                     {{"body", "  نظر تازه  "},
                      {"is_spoiler", false},
                      {"is_anonymous", false},
                      {"parent_id", nullptr}},
                     token);
  expect_success_envelope(posted, 201);
  // A new comment is trimmed and starts out pending, and the reply message must contain Persian
  // text.
  EXPECT_EQ(posted.envelope["data"]["status"], "pending");
  EXPECT_EQ(posted.envelope["data"]["body"], "نظر تازه");
  EXPECT_TRUE(has_persian(posted.envelope["message"]));
  const auto id = posted.envelope["data"]["id"].get<std::string>();
  auto listed = [&] {
    return get("/api/v1/movies/orbit/comments").envelope["data"].dump().find("نظر تازه") !=
           std::string::npos;
  };
  // The pending comment is not listed until the test-only route approves it.
  EXPECT_FALSE(listed());
  expect_success_envelope(post("/api/v1/test/comments/" + id + "/approve", json::object()));
  EXPECT_TRUE(listed());
  // A reply to an unknown parent and a body of blanks are both refused with 422.
  expect_failure_envelope(
      post("/api/v1/movies/orbit/comments", {{"body", "پاسخ"}, {"parent_id", "999999"}}, token),
      422);
  expect_failure_envelope(post("/api/v1/movies/orbit/comments", {{"body", "   "}}, token), 422);
}

TEST_F(ApiContract, AccessPolicyPlansAndGateways) {
  // Free access starts off; the test-only route turns it on.
  EXPECT_EQ(get("/api/v1/access-policy").envelope["data"]["is_free_access_enabled"], false);
  expect_success_envelope(post("/api/v1/test/free-access", {{"enabled", true}}));
  EXPECT_EQ(get("/api/v1/access-policy").envelope["data"]["is_free_access_enabled"], true);

  const auto data = get("/api/v1/subscription-plans").envelope["data"];
  ASSERT_EQ(data["plans"].size(), 3u);
  for (const auto& plan : data["plans"]) {
    EXPECT_TRUE(plan["id"].is_string());
    EXPECT_TRUE(plan["price_usd_cents"].is_number());
    EXPECT_TRUE(plan["is_active"].is_boolean());
  }
  std::set<std::string> drivers;
  for (const auto& gateway : data["gateways"]) {
    drivers.insert(gateway["driver"]);
  }
  EXPECT_TRUE(drivers.count("payping") && drivers.count("heleket") && drivers.count("nowpayments"));
  // Four drivers are listed: the three the checks above name, plus one the client does not know.
  EXPECT_EQ(drivers.size(), 4u);  // and one driver the client does not know
}

TEST_F(ApiContract, PaymentThroughTheGatewayPageStartsASubscription) {
  const auto token = login("demo@noralux.local", "noralux-demo");
  EXPECT_EQ(get("/api/v1/subscription", token).envelope["data"]["is_active"], false);
  const json start = {
      {"plan_id", "3"}, {"gateway", "heleket"}, {"return_url", "noralux://subscription/result"}};
  // Starting a payment needs a token.
  expect_failure_envelope(post("/api/v1/subscription-payments", start), 401);
  auto reply = post("/api/v1/subscription-payments", start, token);
  expect_success_envelope(reply, 201);
  const auto payment = reply.envelope["data"]["payment"];
  EXPECT_EQ(payment["status"], "pending");
  EXPECT_EQ(payment["currency"], "USD");
  // Plan 3 is billed at 1299 cents in USD.
  EXPECT_EQ(payment["amount_usd_cents"], 1299);
  const auto redirect = reply.envelope["data"]["redirect_url"].get<std::string>();
  ASSERT_EQ(redirect.rfind("https://127.0.0.1:" + std::to_string(gateway_port()) + "/pay/", 0), 0u);
  const auto id = payment["id"].get<std::string>();
  EXPECT_EQ(get("/api/v1/subscription-payments/" + id, token).envelope["data"]["status"],
            "pending");

  httplib::SSLClient gateway("127.0.0.1", gateway_port());
  // The gateway uses its self-signed certificate, so verification is turned off for this client.
  gateway.enable_server_certificate_verification(false);
  const auto page_path = redirect.substr(redirect.find("/pay/"));
  auto page = gateway.Get(page_path.c_str());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("value=\"pay\""), std::string::npos);
  EXPECT_NE(page->body.find("value=\"cancel\""), std::string::npos);
  // The page key is everything after "key=", so this requires it to be the last parameter of the
  // redirect.
  const auto key = redirect.substr(redirect.find("key=") + 4);
  // A wrong page key settles nothing.
  auto forged =
      gateway.Post(("/pay/" + id).c_str(), "key=" + std::string(key.size(), 'a') + "&action=pay",
                   "application/x-www-form-urlencoded");
  ASSERT_TRUE(forged);
  EXPECT_EQ(forged->status, 404);
  EXPECT_EQ(get("/api/v1/subscription-payments/" + id, token).envelope["data"]["status"],
            "pending");
  auto paid = gateway.Post(("/pay/" + id).c_str(), "key=" + key + "&action=pay",
                           "application/x-www-form-urlencoded");
  ASSERT_TRUE(paid);
  EXPECT_EQ(paid->status, 200);
  // The success page includes "payment=<id>" in its body.
  EXPECT_NE(paid->body.find("payment=" + id), std::string::npos);

  const auto settled = get("/api/v1/subscription-payments/" + id, token).envelope["data"];
  EXPECT_EQ(settled["status"], "paid");
  EXPECT_TRUE(settled["reference_id"].is_string());
  const auto subscription = get("/api/v1/subscription", token).envelope["data"];
  EXPECT_EQ(subscription["is_active"], true);
  // A paid three-month plan shows as an active subscription with 90 days remaining.
  EXPECT_EQ(subscription["remaining_days"], 90);
  const auto purchases = get("/api/v1/subscription-purchases?per_page=20", token).envelope["data"];
  ASSERT_EQ(purchases.size(), 1u);
  EXPECT_EQ(purchases[0]["gateway"]["name"], "هلکت");
  EXPECT_EQ(purchases[0]["duration_months"], 3);

  // Another user cannot read it; a cancelled payment fails.
  expect_failure_envelope(
      get("/api/v1/subscription-payments/" + id, login("vip@noralux.local", "noralux-vip")), 404);
  const auto second =
      post("/api/v1/subscription-payments", {{"plan_id", "1"}, {"gateway", "payping"}}, token)
          .envelope["data"];
  // The test-only settle route marks the second payment failed without going through the gateway
  // page.
  expect_success_envelope(
      post("/api/v1/test/payments/" + second["payment"]["id"].get<std::string>() + "/settle",
           {{"status", "failed"}}));
  EXPECT_EQ(
      get("/api/v1/subscription-payments/" + second["payment"]["id"].get<std::string>(), token)
          .envelope["data"]["status"],
      "failed");
  // An unknown gateway driver is refused with 422.
  expect_failure_envelope(
      post("/api/v1/subscription-payments", {{"plan_id", "1"}, {"gateway", "sandpay"}}, token),
      422);
}

TEST_F(ApiContract, ControlApiSetsRolesAndSubscriptions) {
  const auto token = login("demo@noralux.local", "noralux-demo");
  // The test-only routes change the role and the subscription of an existing user, and the
  // existing token sees both changes.
  expect_success_envelope(
      post("/api/v1/test/users/role", {{"email", "demo@noralux.local"}, {"role", "admin"}}));
  EXPECT_EQ(get("/api/v1/auth/me", token).envelope["data"]["role"], "admin");
  expect_success_envelope(
      post("/api/v1/test/users/subscription", {{"email", "demo@noralux.local"}, {"days", 5}}));
  const auto subscription = get("/api/v1/subscription", token).envelope["data"];
  EXPECT_EQ(subscription["is_active"], true);
  EXPECT_EQ(subscription["remaining_days"], 5);
  expect_success_envelope(post("/api/v1/test/reset", json::object()));
  // After a reset the earlier token gives 401.
  EXPECT_EQ(get("/api/v1/auth/me", token).status, 401);  // reset drops every token
}

TEST_F(ApiContract, ControlApiAddsAThousandFilmsToDramaUntilReset) {
  const auto before = get("/api/v1/movies?genres[]=drama&per_page=20").envelope["meta"];
  const auto base = before["pagination"]["total"].get<int>();
  expect_success_envelope(post("/api/v1/test/catalog/bulk", {{"count", 1000}}));
  auto last = get("/api/v1/movies?genres[]=drama&per_page=20&page=" +
                  std::to_string((base + 1000 + 19) / 20));
  EXPECT_EQ(last.envelope["meta"]["pagination"]["total"], base + 1000);
  EXPECT_EQ(last.envelope["meta"]["pagination"]["has_more"], false);
  // After every demo title in the default order, the oldest last.
  EXPECT_EQ(last.envelope["data"].back()["slug"], "bulk-1000");
  EXPECT_EQ(get("/media/images/poster/bulk-0001.svg").status, 200);
  // A count of zero is refused, and a reset brings the drama total back to its value before the
  // bulk add.
  expect_failure_envelope(post("/api/v1/test/catalog/bulk", {{"count", 0}}), 422);
  expect_success_envelope(post("/api/v1/test/reset", json::object()));
  EXPECT_EQ(get("/api/v1/movies?genres[]=drama").envelope["meta"]["pagination"]["total"], base);
}

TEST_F(ApiContract, BuiltClientWithSinglePageFallback) {
  for (const char* path : {"/", "/title/orbit", "/tv/noralux-news"}) {
    // Client routes that are not files get the built index page.
    const auto reply = get(path);
    EXPECT_EQ(reply.status, 200) << path;
    EXPECT_NE(reply.body.find("<title>noralux</title>"), std::string::npos) << path;
  }
  EXPECT_EQ(get("/assets/app.js").body, "console.log(1)");
  // A missing file under /assets/ gives a 404 envelope instead of the index page.
  expect_failure_envelope(get("/assets/missing.js"), 404);
}

TEST_F(ApiContract, ASecondServiceCannotTakeTheSamePort) {
  Options options;
  options.port = port();
  options.data_dir = data_dir();
  options.media_dir = cache_dir() / "media";
  // A second Service on the same port and data directory must fail to start.
  Service second(options);
  const auto error = second.start();
  ASSERT_TRUE(error.has_value());
  // The error text names the port, and the first service keeps answering.
  EXPECT_NE(error->find(std::to_string(port())), std::string::npos) << *error;
  expect_success_envelope(get("/api/v1/access-policy"));
}

TEST_F(ServiceWithoutTestMode, ControlApiDoesNotExist) {
  for (const char* path : {"/api/v1/test/reset", "/api/v1/test/free-access",
                           "/api/v1/test/users/role", "/api/v1/test/releases"}) {
    // Without test mode each control route answers 404, and free access stays off.
    expect_failure_envelope(post(path, {{"enabled", true}}), 404);
  }
  EXPECT_EQ(get("/api/v1/access-policy").envelope["data"]["is_free_access_enabled"], false);
}

}  // namespace
}  // namespace noralux::service::testing
