// The fake market-data service's live stream: the real stream client against
// it, and its frames against its own REST answers.
#include <gtest/gtest.h>

#include "fakes/fake_zuv.h"
#include "fakes/run_sync.h"
#include "app/setup.h"
#include "net/http_client.h"
#include "zuv_ws/helpers.h"
#include "zuv_ws/stream.h"

namespace ordvane::zuv_ws {
namespace {

using namespace std::chrono_literals;
using fakes::FakeZuv;
using fakes::FakeZuvOptions;
using ordvane::testing::eventually;
using ordvane::testing::EventLog;

StreamOptions fast_options() {
  StreamOptions o;
  o.read_timeout = 2s;
  o.connect_timeout = 2s;
  o.backoff_unit = 20ms;
  o.backoff_cap = 2;
  return o;
}

SubList subs(std::initializer_list<std::pair<const char*, const char*>> list) {
  json j = json::array();
  for (auto [sym, tf] : list) j.push_back({{"symbol", sym}, {"interval", tf}, {"exchange", "binancef"}});
  return to_ws_subs(j);
}

json sub_frame(const char* channel, const char* symbol, const char* tf) {
  json f{{"channel", channel}, {"exchange", "binancef"}, {"symbol", symbol}, {"type", "subscribe"}};
  if (*tf) f["tf"] = tf;
  return f;
}

class FakeZuvStream : public ::testing::Test {
 protected:
  std::unique_ptr<FakeZuv> fake;
  App app{ordvane::testing::test_context(), 2};
  EventLog events{app};
  SubChannelPair candles = make_sub_channel(app.executor());
  SubChannelPair volumes = make_sub_channel(app.executor());

  void start_fake(FakeZuvOptions o = {}) {
    o.live_tick = 100ms;
    fake = std::make_unique<FakeZuv>(std::move(o));
  }
  void start_client(const std::string& key) {
    std::string url = "ws" + fake->origin().substr(4) + "/api/v1/ws?api_key=" + key;
    spawn_ws_client(app.executor(), app, std::move(candles.receiver), std::move(volumes.receiver), "zuv", url, fast_options());
  }
  std::size_t connected_statuses() const {
    std::size_t n = 0;
    for (const auto& e : events.named("zuv-ws-status")) n += e.payload["connected"].get<bool>();
    return n;
  }
};

TEST_F(FakeZuvStream, KeyedClientGetsLiveCandlesTradesAndRowsOnTheRestPort) {
  FakeZuvOptions o;
  o.required_key = "k-1";
  start_fake(std::move(o));
  start_client("k-1");
  // The fake's walk trades a few times a minute, so its forming one-minute bar can stay
  // empty (and unsent) for tens of seconds; the forming hour nearly always has trades.
  ASSERT_TRUE(fakes::run_sync(candles.sender.send(subs({{"BTCUSDT", "1h"}}))).ok());
  ASSERT_TRUE(fakes::run_sync(volumes.sender.send(subs({{"BTCUSDT", "1h"}}))).ok());
  // On a busy machine (ctest runs the suites side by side) the first connection
  // attempt may time out: the waits leave room for a reconnect.
  ASSERT_TRUE(eventually([&] { return events.count("zuv-candle-update") >= 2 && events.count("zuv-volume-update") >= 2; },
                         20s))
      << events.count("zuv-candle-update") << " candle, " << events.count("zuv-volume-update") << " volume, "
      << events.count("zuv-trade") << " trade events";
  EXPECT_EQ(connected_statuses(), 1u);
  const json c = events.named("zuv-candle-update").back().payload;
  EXPECT_EQ(c["source"], "zuv");
  EXPECT_EQ(c["symbol"], "btc/usd");
  EXPECT_EQ(c["tf"], "1h");
  const std::int64_t t = c["data"]["t"].get<std::int64_t>();
  EXPECT_EQ(t % 3600, 0);
  EXPECT_LE(fake->now() - t, 3601);  // the forming bar (or the one just closed)
  EXPECT_GT(c["data"]["vb"].get<double>() + c["data"]["vs"].get<double>(), 0);
  const json v = events.named("zuv-volume-update").back().payload["data"];
  EXPECT_EQ(v["p"].size(), v["b"].size());
  // the stream shares its port with the REST paths, which still answer
  net::HttpRequest r;
  r.url = fake->origin() + "/api/v1/markets";
  r.headers.push_back({"X-API-Key", "k-1"});
  auto markets = fakes::run_sync(net::http_request(r));
  ASSERT_TRUE(markets.ok()) << markets.error();
  EXPECT_EQ(markets->status, 200);
  EXPECT_EQ(fake->stream().received().front(), sub_frame("candles", "btc/usd", "1h"));
}

TEST_F(FakeZuvStream, WrongKeyIsRefusedAndDroppedConnectionsReconnect) {
  FakeZuvOptions o;
  o.required_key = "k-1";
  start_fake(std::move(o));
  {
    // a client with the wrong key never connects
    App other{ordvane::testing::test_context(), 1};
    EventLog other_events{other};
    auto c = make_sub_channel(other.executor());
    auto v = make_sub_channel(other.executor());
    spawn_ws_client(other.executor(), other, std::move(c.receiver), std::move(v.receiver), "zuv",
                    "ws" + fake->origin().substr(4) + "/api/v1/ws?api_key=nope", fast_options());
    ASSERT_TRUE(fakes::run_sync(c.sender.send(subs({{"BTCUSDT", "1m"}}))).ok());
    ASSERT_TRUE(eventually([&] { return other_events.count("zuv-ws-status") >= 2; }, 20s));
    for (const auto& e : other_events.named("zuv-ws-status")) EXPECT_FALSE(e.payload["connected"].get<bool>());
    EXPECT_EQ(fake->stream().connections(), 0u);
  }
  start_client("k-1");
  ASSERT_TRUE(fakes::run_sync(candles.sender.send(subs({{"ETHUSDT", "1m"}}))).ok());
  ASSERT_TRUE(eventually([&] { return connected_statuses() == 1 && fake->stream().open_connections() == 1; }, 20s));
  fake->stream().drop_connections();
  ASSERT_TRUE(eventually([&] { return connected_statuses() == 2; }, 20s));
  EXPECT_EQ(fake->stream().connections(), 2u);
}

TEST(FakeZuvLive, FramesContinueTheRestHistory) {
  // a pinned clock: the REST answers as of T, the live tick that ends just after T
  const std::int64_t T = 1'700'000'000 + 47;  // 47 s into a minute
  FakeZuvOptions o;
  o.clock = [T] { return T; };
  o.history_limit_seconds = 0;
  FakeZuv fake(o);
  std::vector<json> subs{sub_frame("trades", "btc/usd", ""), sub_frame("candles", "btc/usd", "1m"),
                         sub_frame("volumes", "btc/usd", "1m"), sub_frame("candles", "nope/usd", "1m")};
  const std::int64_t open = T - T % 60;
  auto frames = fake.live_frames(subs, open * 1000, (T + 1) * 1000 - 500);
  std::vector<json> trades, bars;
  for (const auto& f : frames) (json::parse(f)["channel"] == "trades" ? trades : bars).push_back(json::parse(f));
  ASSERT_EQ(bars.size(), 2u);  // the unknown market sends nothing

  // the forming candle and row equal the REST bar as of T
  const json rest_candle = fake.candles("binancef", "btc/usd", 60, open, open)["data"][0];
  const json live_candle = bars[0]["data"];
  EXPECT_EQ(bars[0]["tf"], "1m");
  for (const char* k : {"t", "o", "h", "l", "c", "vb", "vs"}) EXPECT_EQ(live_candle[k], rest_candle[k]) << k;
  EXPECT_EQ(bars[1]["data"], fake.volumes("binancef", "btc/usd", 60, open, open)["data"][0]);

  // every trade of the bar so far came once, in time order, its side as the maker flag
  auto walk = fake.trades("binancef", "btc/usd", open, T + 1);
  ASSERT_EQ(trades.size(), walk.size());
  double qty = 0;
  for (std::size_t i = 0; i < walk.size(); ++i) {
    EXPECT_EQ(trades[i]["data"]["t"].get<std::int64_t>(), walk[i].time * 1000);
    EXPECT_EQ(trades[i]["data"]["b"].get<bool>(), !walk[i].buy);
    qty += trades[i]["data"]["q"].get<double>();
  }
  EXPECT_EQ(qty, rest_candle["vb"].get<double>() + rest_candle["vs"].get<double>());

  // nothing of the future: no trade after T, and the next tick starts where this one ended
  for (const auto& t : trades) EXPECT_LE(t["data"]["t"].get<std::int64_t>(), T * 1000);
  auto next = fake.live_frames({subs[0]}, (T + 1) * 1000 - 500, (T + 60) * 1000);
  for (const auto& f : next) EXPECT_GT(json::parse(f)["data"]["t"].get<std::int64_t>(), T * 1000);
}

}  // namespace
}  // namespace ordvane::zuv_ws
