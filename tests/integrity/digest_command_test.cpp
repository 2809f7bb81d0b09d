// The digests of a streaming server as the fake service gives them, and the
// command that fetches one window's digest for the interface's own check.
#include <gtest/gtest.h>

#include "fakes/fake_stream.h"
#include "fakes/fake_zuv.h"
#include "fakes/run_sync.h"
#include "integrity/integrity.h"
#include "app/test_app.h"
#include "net/http_client.h"

namespace ordvane::integrity {
namespace {

using fakes::FakeZuv;
using fakes::FakeZuvOptions;
using ordvane::testing::call;

// 1,700,000,030, which is 50 seconds into its minute. The minute that began at 1,699,999,980 is
// therefore still forming.
constexpr std::int64_t T = 1'700'000'000 + 30;

// A fixed clock keeps the bars, counts and hashes the same on every call.
FakeZuvOptions pinned() {
  FakeZuvOptions o;
  o.clock = [] { return T; };
  o.required_key = "k";  // the integrity endpoints need none
  return o;
}

// Parses without throwing: a reply that is not JSON comes back as a discarded value, so error
// replies can be fetched just for their status.
json get(const FakeZuv& fake, const std::string& target, int* status = nullptr) {
  net::HttpRequest r;
  r.url = fake.origin() + target;
  auto reply = fakes::run_sync(net::http_request(r));
  EXPECT_TRUE(reply.ok()) << reply.error();
  if (status) *status = reply->status;
  return json::parse(reply->body, nullptr, false);
}

TEST(FakeDigest, CountsAndHashesTheBarsOfTheWalk) {
  FakeZuv fake(pinned());
  // The ten whole minutes before the forming one: 1,699,999,380 to 1,699,999,979. Ending one
  // second before the minute boundary keeps the forming bar out.
  const std::int64_t from = T - T % 60 - 600, to = T - T % 60 - 1;
  const std::string q = "exchange=binancef&symbol=btc%2Fusd&from=" + std::to_string(from) + "&to=" + std::to_string(to);
  json candles = get(fake, "/api/v1/digest?" + q + "&tf=1m&kind=candles");
  json volumes = get(fake, "/api/v1/digest?" + q + "&tf=1m&kind=volumes");
  const json bars = fake.candles("binancef", "btc/usd", 60, from, to)["data"];
  EXPECT_EQ(candles["count"], bars.size());
  EXPECT_EQ(candles["count"], 10);  // one bar per minute of the walk
  EXPECT_EQ(candles["first_ts"], bars.front()["t"]);
  EXPECT_EQ(candles["last_ts"], bars.back()["t"]);
  EXPECT_EQ(volumes["count"], candles["count"]);
  // Both kinds cover the same bars, so the counts agree while the hashes must differ.
  EXPECT_NE(volumes["hash"], candles["hash"]);
  EXPECT_EQ(get(fake, "/api/v1/digest?" + q + "&tf=1m&kind=candles"), candles);  // stable
  // The window holds two five-minute starts, 1,699,999,500 and 1,699,999,800. The bar that began
  // at 1,699,999,200 starts before `from` and is not counted.
  EXPECT_EQ(get(fake, "/api/v1/digest?" + q + "&tf=5m&kind=candles")["count"], 2);
  // the checker reads both replies
  auto d = parse_digest(candles.dump());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->count, 10u);
  auto f = parse_forming(get(fake, "/api/v1/forming?exchange=binancef&symbol=btc%2Fusd&tf=1m").dump());
  ASSERT_TRUE(f && f->has_data && f->has_candle);
  // The forming bar starts at the current minute, one second after the digest window ends.
  EXPECT_EQ(f->t, T - T % 60);
  EXPECT_EQ(f->server_ts, T);
  int status = 0;
  get(fake, "/api/v1/digest?" + q + "&tf=1m&kind=oi", &status);
  EXPECT_EQ(status, 400);
}

TEST(DigestCommand, FetchesOneWindowThroughTheBackend) {
  FakeZuv fake(pinned());
  App app{ordvane::testing::test_context(), 1};
  const std::int64_t from = T - T % 60 - 600, to = T - T % 60 - 1;
  // The address ends in extra slashes on purpose: the target expected below begins with a single
  // one.
  json args{{"serverUrl", fake.origin() + "//"}, {"exchange", "binancef"}, {"symbol", "btc/usd"}, {"from", from},
            {"to", to},  {"tf", "1m"},  {"kind", "candles"}};
  auto r = call(app, "fetch_integrity_digest", args);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["count"], 10);
  const auto sent = fake.requests_to("/api/v1/digest");
  // One command must cause exactly one request, with the slash in the symbol percent-encoded.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "/api/v1/digest?exchange=binancef&symbol=btc%2Fusd&from=" + std::to_string(from) +
                                "&to=" + std::to_string(to) + "&tf=1m&kind=candles");

  // Each case overrides one argument in a fresh copy of the valid set. The first two expect a
  // message about the argument itself, while the third expects the server's HTTP 400 to be passed
  // on.
  struct Case {
    json change;
    std::string error;
  } cases[] = {
      {{{"kind", "oi"}}, "Unknown digest kind: oi"},
      {{{"serverUrl", "file:///etc"}}, "The streaming server address must begin with http:// or https://"},
      {{{"tf", "bad"}}, "Digest request failed: HTTP 400"},
  };
  for (const auto& c : cases) {
    json a = args;
    a.update(c.change);
    auto bad = call(app, "fetch_integrity_digest", a);
    EXPECT_FALSE(bad.ok) << c.error;
    EXPECT_EQ(bad.error, c.error);
  }
  // Status 200 with a body that is not JSON, so the error has to come from reading the reply and
  // not from the status.
  fake.script("/api/v1/digest", fakes::FakeReply::text(200, "not json"));
  EXPECT_EQ(call(app, "fetch_integrity_digest", args).error, "Digest reply is not a JSON object");
  // Several keys are absent here, and the error names `exchange`.
  EXPECT_EQ(call(app, "fetch_integrity_digest", json{{"serverUrl", "http://x"}}).error,
            "command fetch_integrity_digest missing required key exchange");
}

}  // namespace
}  // namespace ordvane::integrity
