// The fake market-data server's account service and update feed, as the
// interface's end-to-end tests use them through one origin.
#include <regex>

#include <gtest/gtest.h>

#include "fakes/fake_zuv.h"
#include "fakes/run_sync.h"
#include "core/fsutil.h"
#include "net/http_client.h"
#include "shell/minisign.h"

namespace ordvane::fakes {
namespace {

using json = nlohmann::json;

// GoogleTest builds a new fixture for each test, so each one starts with its own server: no stored
// workspaces, no recorded requests, no queued failures and no release on offer. Counts and indexes
// in a test therefore depend only on the requests that test has sent.
class FakeAccountTest : public ::testing::Test {
 protected:
  // Blocks in run_sync until the reply or a failure arrives. Passing std::nullopt as token leaves
  // the Authorization header out altogether, which is a different case from sending a wrong token.
  // The default is the token that a FakeZuv built without options accepts.
  Outcome<net::HttpResponse> send(const std::string& method, const std::string& path, std::string body = {},
                                  std::optional<std::string> token = "e2e-account-token",
                                  std::vector<net::Header> headers = {}) {
    net::HttpRequest r;
    r.method = method;
    r.url = fake.origin() + path;
    r.body = std::move(body);
    r.headers = std::move(headers);
    r.timeout = std::chrono::seconds(5);
    if (token) r.headers.push_back({"Authorization", "Bearer " + *token});
    // Tests r.body, not body, because body has already been moved from.
    if (!r.body.empty()) r.headers.push_back({"Content-Type", "application/json"});
    return run_sync(net::http_request(std::move(r)));
  }
  // Folds every failed Outcome into -1, so a timeout would look the same as a drop.
  int status(const std::string& method, const std::string& path, std::string body = {},
             std::optional<std::string> token = "e2e-account-token") {
    auto r = send(method, path, std::move(body), std::move(token));
    return r ? r->status : -1;  // -1: the connection was dropped
  }
  // Uses EXPECT because ASSERT macros need a function returning void. Parsing with exceptions off
  // turns a malformed body into a discarded value, so the caller's comparison fails instead of the
  // test throwing.
  json body_of(const std::string& method, const std::string& path, std::string body = {}) {
    auto r = send(method, path, std::move(body));
    EXPECT_TRUE(r && r->status == 200) << method << " " << path;
    return r ? json::parse(r->body, nullptr, false) : json();
  }

  FakeZuv fake;
};

TEST_F(FakeAccountTest, WorkspacesRoundTripBehindTheBearerToken) {
  for (auto token : {std::optional<std::string>(), std::optional<std::string>("wrong")})
    EXPECT_EQ(status("GET", "/api/v1/workspaces", {}, token), 401);
  EXPECT_EQ(body_of("GET", "/api/v1/workspaces"), json({{"workspaces", json::array()}}));

  json put = body_of("PUT", "/api/v1/workspaces/ws_1", R"({"name":"Scalping","config":{"theme":"dark"}})");
  EXPECT_EQ(put["workspace_id"], "ws_1");
  EXPECT_EQ(put["name"], "Scalping");
  EXPECT_EQ(put["config"], json({{"theme", "dark"}}));
  // The stamp is UTC with exactly three millisecond digits, as in 2026-12-01T00:00:00.000Z.
  EXPECT_TRUE(std::regex_match(put["updated_at"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
      << put["updated_at"];
  body_of("PUT", "/api/v1/workspaces/ws_2", R"({"name":"Swing","config":"{\"theme\":\"light\"}"})");
  // Comparing with the whole PUT reply also shows that reading a workspace leaves updated_at
  // alone.
  EXPECT_EQ(body_of("GET", "/api/v1/workspaces/ws_1"), put);
  json list = body_of("GET", "/api/v1/workspaces")["workspaces"];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]["config"], "{\"theme\":\"light\"}");  // a text config stays a text

  EXPECT_EQ(status("DELETE", "/api/v1/workspaces/ws_1"), 204);
  EXPECT_EQ(status("DELETE", "/api/v1/workspaces/ws_1"), 404);
  EXPECT_EQ(status("GET", "/api/v1/workspaces/ws_1"), 404);
  // A PUT without a name is refused and stores nothing, so only ws_2 is left in the list below.
  EXPECT_EQ(status("PUT", "/api/v1/workspaces/ws_3", R"({"config":{}})"), 400);
  EXPECT_EQ(body_of("GET", "/api/v1/workspaces")["workspaces"].size(), 1u);

  // Every workspace request is recorded with its body as sent; no token needed.
  auto requests = send("GET", "/__fake/account/requests", {}, std::nullopt);
  ASSERT_TRUE(requests && requests->status == 200);
  json seen = json::parse(requests->body);
  // Two refused GETs, a list, two PUTs, a GET, a list, two DELETEs, a GET, the refused PUT and a
  // last list make 12. Requests answered with 401, 404 or 400 count too, so adding a workspace
  // call above changes this number. The first PUT is the fourth request, hence index 3.
  ASSERT_EQ(seen.size(), 12u);
  EXPECT_EQ(seen[3], json({{"method", "PUT"},
                           {"path", "/api/v1/workspaces/ws_1"},
                           {"body", R"({"name":"Scalping","config":{"theme":"dark"}})"}}));
  EXPECT_EQ(seen[0]["method"], "GET");
}

TEST_F(FakeAccountTest, TheControlPathScriptsFailuresAndDrops) {
  auto fail_next = [&](const std::string& body) { return status("POST", "/__fake/account/fail", body, std::nullopt); };
  // Failures queue up and are used in the order they were posted: two 503 replies, then one drop.
  // Without "times" the drop covers a single request.
  ASSERT_EQ(fail_next(R"({"status":503,"times":2})"), 204);
  ASSERT_EQ(fail_next(R"({"drop":true})"), 204);
  // An order with neither a status nor a drop is refused and adds nothing to the queue; otherwise
  // the GET that expects 200 below would fail.
  EXPECT_EQ(fail_next(R"({"times":1})"), 400);
  // A preflight is not a workspace request and takes no failure.
  EXPECT_EQ(status("OPTIONS", "/api/v1/workspaces", {}, std::nullopt), 204);
  EXPECT_EQ(status("GET", "/api/v1/workspaces"), 503);
  EXPECT_EQ(status("PUT", "/api/v1/workspaces/a", R"({"name":"a","config":{}})"), 503);
  // Third workspace request after the two 503 replies, so it meets the queued drop.
  EXPECT_EQ(status("DELETE", "/api/v1/workspaces/a"), -1);
  EXPECT_EQ(status("GET", "/api/v1/workspaces"), 200);
  EXPECT_EQ(body_of("GET", "/api/v1/workspaces")["workspaces"].size(), 0u);  // the failed PUT stored nothing
}

TEST_F(FakeAccountTest, EveryReplyAllowsTheCallingOrigin) {
  const std::vector<net::Header> origin = {{"Origin", "http://127.0.0.1:5555"}};
  // No token is sent, so the workspace GET is a refused request. It must still carry the CORS
  // headers, because a browser hides a reply without them from the page, status included.
  for (auto [method, path] : {std::pair{"OPTIONS", "/api/v1/workspaces/ws_1"}, {"GET", "/api/v1/workspaces"},
                              {"GET", "/api/v1/updater/linux/x86_64/0.3.6"}}) {
    auto r = send(method, path, {}, std::nullopt, origin);
    ASSERT_TRUE(r) << r.error();
    // The server echoes the caller's own Origin value rather than answering with a wildcard.
    EXPECT_EQ(r->header("access-control-allow-origin").value_or(""), "http://127.0.0.1:5555") << path;
    EXPECT_EQ(r->header("access-control-allow-headers").value_or(""), "Authorization, Content-Type");
    EXPECT_EQ(r->header("access-control-allow-methods").value_or(""), "GET, PUT, DELETE, OPTIONS");
  }
  EXPECT_EQ(send("OPTIONS", "/api/v1/workspaces", {}, std::nullopt, origin)->status, 204);
}

TEST_F(FakeAccountTest, TheUpdateFeedOffersASignedRelease) {
  // Until a release is posted the feed answers 204, meaning nothing to install, and there is no
  // package to fetch.
  EXPECT_EQ(status("GET", "/api/v1/updater/linux/x86_64/0.3.6", {}, std::nullopt), 204);
  EXPECT_EQ(status("GET", "/__fake/update/package", {}, std::nullopt), 404);
  // The process id keeps test processes running at the same time out of each other's directory.
  auto dir = std::filesystem::temp_directory_path() / ("ordvane-fake-update-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string package = "#!/bin/sh\necho new\n";
  ASSERT_TRUE(write_file_atomic(dir / "pkg", package));
  json release = {{"version", "9.9.9"},
                  {"notes", "Faster"},
                  {"pub_date", "2026-12-01T00:00:00Z"},
                  {"package_path", (dir / "pkg").string()}};
  // A release whose package file does not exist is refused when it is posted, not later at
  // download.
  EXPECT_EQ(status("POST", "/__fake/update", json{{"version", "1.0.0"}, {"package_path", (dir / "none").string()}}.dump(),
                   std::nullopt),
            400);
  ASSERT_EQ(status("POST", "/__fake/update", release.dump(), std::nullopt), 200);
  // The file is deleted before anything is downloaded, so the server has to take the package bytes
  // while handling the POST.
  std::filesystem::remove_all(dir);

  json offer = body_of("GET", "/api/v1/updater/linux/x86_64/0.3.6");
  EXPECT_EQ(offer["version"], "9.9.9");
  EXPECT_EQ(offer["notes"], "Faster");
  EXPECT_EQ(offer["pub_date"], "2026-12-01T00:00:00Z");
  EXPECT_EQ(offer["url"], fake.origin() + "/__fake/update/package");
  auto bytes = send("GET", "/__fake/update/package", {}, std::nullopt);
  ASSERT_TRUE(bytes && bytes->status == 200);
  EXPECT_EQ(bytes->body, package);
  auto pubkey = send("GET", "/__fake/update/pubkey", {}, std::nullopt);
  ASSERT_TRUE(pubkey && pubkey->status == 200);
  auto key = parse_minisign_key(pubkey->body);
  ASSERT_TRUE(key) << key.error();
  // The posted release held no signature: the server makes one itself, and it must match the
  // public key it serves and the bytes it hands out.
  EXPECT_TRUE(verify_minisign(*key, offer["signature"].get<std::string>(), bytes->body));
}

}  // namespace
}  // namespace ordvane::fakes
