// The symbol preload against the fake streaming server's /api/v1/preload.
#include "harness.h"
#include "providers/preload.h"

namespace ordvane::testing_providers {
namespace {

using providers::preload_url;
using providers::PreloadRequest;

TEST(PreloadUrl, BaseSlashesEncodingAndTheDayCap) {
  // Trailing slashes of the base are dropped, so the path does not begin with a double slash.
  EXPECT_EQ(preload_url({"http://h:1//", "binancef", "BTCUSDT", "15m", 3}),
            "http://h:1/api/v1/preload?exchange=binancef&symbol=BTCUSDT&tf=15m&days=3");
  // A space becomes %20 and not a plus sign, and & and = are encoded so that a value cannot add a
  // parameter of its own. The 30 days are cut to 7.
  EXPECT_EQ(preload_url({"http://h", "bin ance", "BTC/USDT", "1h&x=1", 30}),
            "http://h/api/v1/preload?exchange=bin%20ance&symbol=BTC%2FUSDT&tf=1h%26x%3D1&days=7");
  // The marks - . _ ~ stay as they are, while a character outside ASCII is encoded byte by byte:
  // C3 A9 becomes %C3%A9.
  EXPECT_EQ(preload_url({"http://h", "a-b.c_d~", "\xC3\xA9:", "15m", 0}),
            "http://h/api/v1/preload?exchange=a-b.c_d~&symbol=%C3%A9%3A&tf=15m&days=0");
  // The cap works from above only: 30 and the largest integer become 7, while zero and negative
  // values are sent unchanged.
  for (auto [days, sent] : {std::pair<std::int64_t, const char*>{30, "7"}, {7, "7"}, {6, "6"}, {3, "3"}, {0, "0"},
                            {-1, "-1"}, {INT64_MIN, "-9223372036854775808"}, {INT64_MAX, "7"}}) {
    std::string url = preload_url({"http://h", "e", "s", "t", days});
    EXPECT_EQ(url.substr(url.rfind("days=") + 5), sent) << days;
  }
}

// The server address travels in each call's arguments, so these tests need no registered streaming
// connector.
class Preload : public Connectors {
 protected:
  // Payloads in the order they were logged. Comparing the whole list checks number, order and
  // content of the events at once.
  std::vector<json> statuses() {
    std::vector<json> out;
    for (auto& e : events->named("preload-progress")) out.push_back(e.payload);
    return out;
  }
  static json status(const char* s, const char* symbol = "BTC/USDT") {
    return {{"exchange", "binancef"}, {"symbol", symbol}, {"status", s}};
  }
  // The default of 30 days lies above the cap, so a call that keeps it also shows the cut to 7.
  json args(std::string url, std::int64_t days = 30) {
    return {{"serverUrl", url}, {"exchange", "binancef"}, {"symbol", "BTC/USDT"}, {"tf", "15m"}, {"days", days}};
  }
};

TEST_F(Preload, AskTheServerAndReportLoadingThenDone) {
  json answer = ok("preload_symbol", args(server->origin() + "//"));
  // The server's JSON comes back as the command's answer, with `days` as text.
  EXPECT_EQ(answer, (json{{"status", "ok"}, {"exchange", "binancef"}, {"symbol", "BTC/USDT"}, {"tf", "15m"},
                          {"days", "7"}}));
  EXPECT_EQ(statuses(), (std::vector<json>{status("loading"), status("done")}));
  auto sent = server->requests_to("/api/v1/preload");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "/api/v1/preload?exchange=binancef&symbol=BTC%2FUSDT&tf=15m&days=7");
  EXPECT_FALSE(sent[0].header("x-api-key"));
  EXPECT_EQ(sent[0].header("accept"), "*/*");
  EXPECT_TRUE(zuv->requests().empty());
}

TEST_F(Preload, FailuresAndBodiesThatAreNoJson) {
  struct Case {
    std::optional<FakeReply> reply;  // none: the server is not reachable
    std::string url;
    std::string error;                // empty: success
    json value;
    // The status of the second event; the first is "loading" in each case.
    const char* final_status;
  };
  std::string closed;
  {
    FakeZuv gone;
    closed = gone.origin();
  }
  // The HTTP status decides between success and failure, and 202 and 204 count as success. A body
  // that is empty or not JSON gives null and still ends in "done"; only JSON nested too deeply
  // turns a 200 into an error.
  std::vector<Case> cases = {
      {FakeReply::text(404, "no such path"), server->origin(), "Preload failed: HTTP 404", nullptr, "error"},
      {FakeReply::text(503, ""), server->origin(), "Preload failed: HTTP 503", nullptr, "error"},
      {FakeReply::text(200, ""), server->origin(), "", nullptr, "done"},
      {FakeReply::text(204, ""), server->origin(), "", nullptr, "done"},
      {FakeReply::text(200, "<html>ready</html>"), server->origin(), "", nullptr, "done"},
      {FakeReply::json("[1,2]", 202), server->origin(), "", json::array({1, 2}), "done"},
      // the reply goes on to the interface as it is: nesting is bounded first
      {FakeReply::json(std::string(200, '[') + std::string(200, ']')), server->origin(),
       "Preload failed: the reply is nested deeper than 128 levels", nullptr, "error"},
      {std::nullopt, "", "Preload request error: ", nullptr, "error"},
      {std::nullopt, closed, "Preload request error: ", nullptr, "error"},
      {std::nullopt, "ftp://127.0.0.1:1", "Preload request error: ", nullptr, "error"},
  };
  for (const auto& c : cases) {
    // Without this the events of the previous case would be counted as well.
    events->clear();
    // Cases without a reply never reach this server, so nothing is scripted that could be left
    // over for a later call.
    if (c.reply) server->script("/api/v1/preload", *c.reply);
    auto r = call("preload_symbol", args(c.url, 3));
    SCOPED_TRACE(c.url + " -> " + c.error);
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok) << r.error;
      EXPECT_EQ(r.value, c.value);
    } else {
      ASSERT_FALSE(r.ok);
      // Only the start is compared, because the rest of a connection error is worded by the HTTP
      // client.
      EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
      if (!c.reply) {
        EXPECT_GT(r.error.size(), c.error.size());  // the client's own text follows
      }
    }
    // "loading" is reported even for an empty or unusable address, so a failure to connect also
    // gives the interface a pair of events.
    EXPECT_EQ(statuses(), (std::vector<json>{status("loading"), status(c.final_status)}));
  }
  // `days` is a string here and is refused while the arguments are read, before the command itself
  // runs. The two events counted below belong to the last case of the table.
  std::string refused = error("preload_symbol", {{"serverUrl", server->origin()}, {"exchange", "binancef"},
                                                 {"symbol", "X"}, {"tf", "15m"}, {"days", "3"}});
  EXPECT_EQ(refused.rfind("invalid args `days` for command `preload_symbol`: ", 0), 0u) << refused;
  EXPECT_TRUE(events->named("preload-progress").size() == 2u);  // none for the refused call
}

}  // namespace
}  // namespace ordvane::testing_providers
