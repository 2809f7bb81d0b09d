// The connector commands through the dispatcher, for the built-in connector and
// for a registered streaming server, against the fake market-data services.
#include <atomic>

#include "harness.h"

namespace ordvane::testing_providers {
namespace {

// One row of the command table below. The loop in the first test calls `name`, expects exactly one
// request at `path`, and looks for `probe` in the answer, so a new data command needs only a new
// row.
struct CommandCase {
  const char* name;
  const char* path;   // the request that carries the data
  const char* probe;  // a key of the answer's first row, or of the answer
  bool series;        // takes the span
};

// The two symbol commands share one path, so the path alone does not tell them apart. Their row
// counts are compared after the loop.
const CommandCase kCommands[] = {
    {"fetch_candles", "/api/v1/candles", "open_time", true},
    {"fetch_volumes", "/api/v1/volumes", "pg", true},
    {"fetch_heatmap", "/api/v1/flat_heatmap_sd", "si", true},
    {"fetch_oi", "/api/v1/oi", "n", true},
    {"fetch_stats", "/api/v1/stats", "mxt", true},
    {"fetch_liquidations", "/api/v1/liquidations", "side", true},
    {"fetch_orderbook", "/api/v1/orderbook", "b", false},
    {"fetch_ratios", "/api/v1/ratios", "global", false},
    {"fetch_funding", "/api/v1/funding", "rate", false},
    {"fetch_symbols", "/api/v1/markets", "exchange_ticker", false},
    {"fetch_symbols_all", "/api/v1/markets", "exchange_ticker", false},
};

TEST_F(Connectors, EveryDataCommandReachesItsConnectorsServer) {
  // The endpoint is registered with two trailing slashes, yet the requests are expected at the
  // plain paths of the table.
  register_server(server->origin() + "//");
  const std::int64_t now_ms = now_s() * 1000;
  for (const char* connector : {"zuv", "streaming"}) {
    // Both fakes run at once, and each command must reach `mine` and leave `other` without a
    // request. A command routed to the wrong connector fails on both counts.
    FakeZuv& mine = std::string(connector) == "zuv" ? *zuv : *server;
    FakeZuv& other = std::string(connector) == "zuv" ? *server : *zuv;
    for (const auto& c : kCommands) {
      // Without the reset, a market list kept from an earlier round could answer a symbols
      // command, and the expected single request would not be sent. The request logs are cleared
      // for the same count.
      zuv_client::reset_markets_cache();
      zuv->clear_requests();
      server->clear_requests();
      json args = {{"connector", connector}, {"symbol", "BTCUSDT"}};
      // The span is the last two hours, 7,200,000 ms, which is room for eight bars of 15 minutes.
      if (c.series) args.update({{"interval", "15m"}, {"startMs", now_ms - 7'200'000}, {"endMs", now_ms}});
      json answer = ok(c.name, args);
      SCOPED_TRACE(std::string(connector) + " " + c.name);
      // A list is probed in its first row and an object directly. An empty list stands for itself,
      // so the assertion below fails and prints it, where indexing it would be undefined.
      const json& probe_in = answer.is_array() ? (answer.empty() ? answer : answer[0]) : answer;
      ASSERT_TRUE(probe_in.is_object()) << answer.dump().substr(0, 200);
      EXPECT_TRUE(probe_in.contains(c.probe));
      auto sent = mine.requests_to(c.path);
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_TRUE(other.requests().empty());
      // MessagePack is asked for only by the streaming connector, and not for its market list. The
      // built-in connector never asks for it.
      const bool asks_msgpack = sent[0].header("accept").value_or("").find("msgpack") != std::string::npos;
      EXPECT_EQ(asks_msgpack, std::string(connector) == "streaming" && std::string(c.path) != "/api/v1/markets");
      // No exchange was passed in `args`, so this is the default that the command fills in. The
      // market list is left out of the check.
      if (std::string(c.path) != "/api/v1/markets") EXPECT_EQ(sent[0].param("exchange"), "binancef");
    }
  }
  // Same connector and same path, but 4 rows against 5: the plain command leaves out one market
  // that the `_all` variant returns.
  EXPECT_EQ(ok("fetch_symbols", {{"connector", "zuv"}}).size(), 4u);
  EXPECT_EQ(ok("fetch_symbols_all", {{"connector", "zuv"}}).size(), 5u);
  EXPECT_EQ(ok("get_tick_size", {{"connector", "streaming"}, {"symbol", "ETHUSDT"}}), json(0.01));
  // Comparing the printed text is stricter than comparing numbers: a tick size that had passed
  // through a 32-bit float would print as 0.10000000149011612.
  EXPECT_EQ(ok("get_tick_size", {{"connector", "zuv"}, {"symbol", "BTCUSDT"}}).dump(), "0.1");
}

TEST_F(Connectors, CandlesAndMarketsReachTheInterfaceInDeclaredKeyOrder) {
  const std::int64_t now_ms = now_s() * 1000;
  // Goes round the fixture's `call`, which turns the answer into a `json` value. That type sorts
  // its keys by name, so the order sent to the interface could no longer be seen; `r.text` still
  // has it.
  auto text_of = [&](const std::string& name, json args) {
    auto r = testing::call(*app, name, std::move(args));
    EXPECT_TRUE(r.ok) << r.error;
    return r.text;
  };
  std::string candles = text_of("fetch_candles", {{"connector", "zuv"}, {"symbol", "BTCUSDT"}, {"interval", "15m"},
                                                  {"startMs", now_ms - 7'200'000}, {"endMs", now_ms}});
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(candles.rfind("[{\"open_time\":", 0), 0u) << candles.substr(0, 80);
  std::string markets = text_of("fetch_symbols", {{"connector", "zuv"}});
  EXPECT_EQ(markets.rfind("[{\"symbol\":", 0), 0u) << markets.substr(0, 80);
}

TEST_F(Connectors, SpansBecomeSecondsAndOptionalArgumentsPassUnchanged) {
  register_server(server->origin());
  // Both ends are divided by 1000 with the fraction cut towards zero, and then `to` gets one
  // second more. So 1999 to 3000 gives 1 and 4, and -1500 gives -1 and 0, where rounding down
  // would give -2 and -1. A reversed span is neither swapped nor refused: 9000 to 1000 gives 9 and
  // 2.
  struct Span {
    std::int64_t start_ms, end_ms;
    const char *from, *to;
  } spans[] = {{1999, 3000, "1", "4"},     {2000, 2000, "2", "3"},  {2500, 2500, "2", "3"},
               {2999, 2999, "2", "3"},     {3000, 3000, "3", "4"},  {-1500, -1500, "-1", "0"},
               {0, 0, "0", "1"},           {9000, 1000, "9", "2"}};
  for (const char* name : {"fetch_candles", "fetch_stats", "fetch_liquidations", "fetch_volumes"}) {
    for (const auto& s : spans) {
      server->clear_requests();
      json answer = ok(name, {{"connector", "streaming"}, {"symbol", "BTCUSDT"}, {"interval", "1m"},
                              {"startMs", s.start_ms}, {"endMs", s.end_ms}});
      EXPECT_TRUE(answer.is_array());
      // Only the last request is read, so one sent before it for another purpose would not disturb
      // the check.
      auto sent = server->requests();
      ASSERT_FALSE(sent.empty());
      EXPECT_EQ(sent.back().param("from"), s.from) << name << " " << s.start_ms;
      EXPECT_EQ(sent.back().param("to"), s.to) << name << " " << s.end_ms;
    }
  }
  json base = {{"connector", "streaming"}, {"symbol", "BTCUSDT"}, {"interval", "1m"}, {"startMs", 1000},
               {"endMs", 2000}};
  // An optional argument given as null must act like one left out: no `_t` parameter and the
  // default exchange. The text "[]" also tells an empty list from a null answer.
  for (json extra : {json::object(), json{{"cacheBust", nullptr}, {"exchange", nullptr}}}) {
    json args = base;
    args.update(extra);
    EXPECT_EQ(ok("fetch_stats", args).dump(), "[]") << "a window of no bars";
    EXPECT_EQ(ok("fetch_candles", args).dump(), "[]");
    auto q = server->requests_to("/api/v1/stats").back();
    EXPECT_FALSE(q.param("_t"));
    EXPECT_EQ(q.param("exchange"), "binancef");
  }
  json busted = base;
  // The counterpart of the loop above: given values reach the query as they are, with `cacheBust`
  // sent as `_t`.
  busted.update({{"cacheBust", 7}, {"exchange", "bybitf"}});
  ok("fetch_candles", busted);
  EXPECT_EQ(server->requests_to("/api/v1/candles").back().param("_t"), "7");
  EXPECT_EQ(server->requests_to("/api/v1/candles").back().param("exchange"), "bybitf");

  // Unlike `startMs` and `endMs`, these two bounds are not converted: -5 stays negative and the
  // large value is not divided by 1000. The period was not given either, so 5m is the default.
  ok("fetch_ratios", {{"connector", "streaming"}, {"symbol", "BTCUSDT"}, {"from", -5}, {"to", 99'999'999'999'999}});
  auto r = server->requests_to("/api/v1/ratios").back();
  EXPECT_EQ(r.param("from"), "-5");
  EXPECT_EQ(r.param("to"), "99999999999999");
  EXPECT_EQ(r.param("period"), "5m");
  ok("fetch_orderbook", {{"connector", "streaming"}, {"symbol", "BTCUSDT"}, {"levels", 3}});
  EXPECT_EQ(server->requests_to("/api/v1/orderbook").back().param("levels"), "3");
}

// This test never calls `register_server`, so "streaming" is unknown here although the fake server
// is running. The other names show that look-up is by exact spelling, letter case included.
TEST_F(Connectors, LookupAndArgumentFailuresMakeNoRequest) {
  struct Case {
    const char* name;
    json args;
    // The start of the expected message; what follows it is left open. Among the refused numbers,
    // 4294967296 is 2^32, one more than an unsigned 32-bit value can hold.
    const char* error;
  } cases[] = {
      {"fetch_candles", {{"connector", "streaming"}, {"symbol", "BTCUSDT"}, {"interval", "1m"}, {"startMs", 0}, {"endMs", 1}},
       "Unknown connector: streaming"},
      {"fetch_symbols", {{"connector", "ZUV"}}, "Unknown connector: ZUV"},
      {"get_tick_size", {{"connector", "Zuv"}, {"symbol", "BTCUSDT"}}, "Unknown connector: Zuv"},
      {"test_connector_connection", {{"connector", "Streaming Server"}}, "Unknown connector: Streaming Server"},
      {"fetch_volumes_progressive",
       {{"connector", "nope"}, {"symbol", "BTCUSDT"}, {"interval", "1m"}, {"startMs", 0}, {"endMs", 1}, {"requestId", "r"}},
       "Unknown connector: nope"},
      {"fetch_candles", {{"symbol", "BTCUSDT"}}, "command fetch_candles missing required key connector"},
      {"fetch_funding", {{"connector", "zuv"}, {"symbol", "BTCUSDT"}, {"limit", -1}}, "invalid args `limit`"},
      {"fetch_funding", {{"connector", "zuv"}, {"symbol", "BTCUSDT"}, {"limit", 4294967296}}, "invalid args `limit`"},
      {"fetch_orderbook", {{"connector", "zuv"}, {"symbol", "BTCUSDT"}, {"levels", 1.5}}, "invalid args `levels`"},
      {"fetch_stats",
       {{"connector", "zuv"}, {"symbol", "BTCUSDT"}, {"interval", "1m"}, {"startMs", 0}, {"endMs", 1}, {"cacheBust", -1}},
       "invalid args `cacheBust`"},
  };
  for (const auto& c : cases) {
    std::string e = error(c.name, c.args);
    EXPECT_EQ(e.rfind(c.error, 0), 0u) << c.name << ": " << e;
  }
  // The logs are not cleared between cases, so one check at the end covers the whole table. The
  // progressive case must not have reported progress either.
  EXPECT_TRUE(zuv->requests().empty());
  EXPECT_TRUE(server->requests().empty());
  EXPECT_TRUE(events->named("fetch-progress").empty());
}

TEST_F(Connectors, ConnectorFailuresPassThroughUnchanged) {
  const std::int64_t now_ms = now_s() * 1000;
  // Ten minutes up to now, so ten bars of one minute.
  json span = {{"connector", "zuv"}, {"symbol", "BTCUSDT"}, {"interval", "1m"}, {"startMs", now_ms - 600'000},
               {"endMs", now_ms}};
  // The reply is built from a status and an empty body only, yet the message still names a wait of
  // 5 seconds.
  zuv->script("/api/v1/stats", FakeReply::text(429, ""));
  EXPECT_EQ(error("fetch_stats", span), "Rate limited (stats). Retry after 5s");
  zuv->script("/api/v1/orderbook", FakeReply::text(500, "boom"));
  EXPECT_EQ(error("fetch_orderbook", {{"connector", "zuv"}, {"symbol", "BTCUSDT"}}),
            "Orderbook HTTP 500 Internal Server Error: boom");
  // The two commands word an unknown symbol differently: the tick size error repeats the symbol as
  // given, while the candle error below shows it in the converted form, nope/usd.
  EXPECT_EQ(error("get_tick_size", {{"connector", "zuv"}, {"symbol", "NOPEUSDT"}}),
            "Symbol NOPEUSDT not found or no tick_size");
  json unknown = span;
  unknown["symbol"] = "NOPEUSDT";
  EXPECT_EQ(error("fetch_candles", unknown), "Symbol nope/usd not available on binancef. Check /markets.");
}

TEST_F(Connectors, BadServersGiveClearErrorsAndLeaveTheRegistryAsItWas) {
  register_server(server->origin());
  // Only http and https can be registered, so WebSocket addresses are refused too, along with a
  // missing scheme, a missing host and a space in the host.
  for (const char* bad : {"ftp://127.0.0.1:21", "", "127.0.0.1:8080", "http://", "http://h x", "///",
                          "ws://127.0.0.1:1/api/v1/ws", "wss://127.0.0.1:1"}) {
    std::string e = error("register_streaming_provider", {{"endpoint", bad}});
    EXPECT_EQ(e.rfind("Invalid streaming server URL", 0), 0u) << bad << ": " << e;
  }
  server->clear_requests();
  EXPECT_EQ(ok("fetch_symbols", {{"connector", "streaming"}}).size(), 4u);  // still the first server
  EXPECT_EQ(server->requests_to("/api/v1/markets").size(), 1u);

  // The fake lives only inside the block, which leaves a well-formed address where nothing answers
  // any more.
  std::string closed_origin;
  {
    FakeZuv gone;
    closed_origin = gone.origin();
  }
  // Registering succeeds although the server is gone, so a bad address of this kind shows up only
  // at the first command that uses it.
  register_server(closed_origin);
  std::string unreachable = error("fetch_symbols", {{"connector", "streaming"}});
  EXPECT_NE(unreachable.find("127.0.0.1"), std::string::npos) << unreachable;

  FakeZuv garbage;
  // The status is 200, so the failure must come from reading the body. It is tried with the market
  // list and with the order book, since the two ask for different formats, and both must give the
  // same text.
  garbage.set_hook([](const FakeRequest&) { return std::optional<FakeReply>(FakeReply::text(200, "\x01not json{{")); });
  register_server(garbage.origin());
  EXPECT_EQ(error("fetch_symbols", {{"connector", "streaming"}}), "error decoding response body");
  EXPECT_EQ(error("fetch_orderbook", {{"connector", "streaming"}, {"symbol", "BTCUSDT"}}),
            "error decoding response body");
  EXPECT_EQ(ok("fetch_symbols", {{"connector", "zuv"}}).size(), 4u);  // the built-in one is untouched
}

// Commands that hold their connector while the server is slow: a registration
// completes meanwhile, later look-ups see the new server, and the commands in
// flight (a progressive fetch among them) finish against the old one.
TEST_F(Connectors, NoLockIsHeldAcrossANetworkWait) {
  register_server(server->origin());
  FakeZuv replacement;
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // A promise can be set only once and throws the second time, so the exchange lets just the first
  // request signal `entered`.
  std::atomic<bool> first{true};
  server->set_hook([&](const FakeRequest&) -> std::optional<FakeReply> {
    if (first.exchange(false)) entered.set_value();
    released.wait();  // holds the slow server's only thread
    return std::nullopt;
  });
  // Opens the gate at most once, by call or on leaving the test. Without the destructor a failed
  // assertion would return with the server's thread still blocked, and without `done` the second
  // opening would throw.
  struct Release {
    std::promise<void>& p;
    bool done = false;
    void operator()() {
      if (!done) p.set_value(), done = true;
    }
    ~Release() { (*this)(); }
  } open_gate{release};

  const std::int64_t now_ms = now_s() * 1000;
  std::vector<std::future<CallResult>> in_flight;
  for (int i = 0; i < 8; ++i)
    in_flight.push_back(call_async("fetch_candles", {{"connector", "streaming"}, {"symbol", "BTCUSDT"},
                                                     {"interval", "1m"}, {"startMs", now_ms - 3'600'000},
                                                     {"endMs", now_ms}}));
  in_flight.push_back(call_async("fetch_volumes_progressive",
                                 {{"connector", "streaming"}, {"symbol", "BTCUSDT"}, {"interval", "1h"},
                                  {"startMs", now_ms - 3 * 86'400'000}, {"endMs", now_ms}, {"requestId", "slow"}}));
  // Registering before a request is inside the hook would prove nothing, as no command might be
  // waiting on the network yet.
  ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);

  register_server(replacement.origin());  // answers while the commands wait on the network
  // The gate is still shut here. If a command held the registry's lock during its wait, this call
  // or the registration before it would run into the 60 second limit of `call`.
  EXPECT_EQ(ok("fetch_symbols", {{"connector", "streaming"}}).size(), 4u);
  EXPECT_EQ(replacement.requests_to("/api/v1/markets").size(), 1u);
  // A wait of zero only polls. It shows that the calls are still unfinished, so the registration
  // and the look-up really overlapped them.
  for (auto& f : in_flight) EXPECT_NE(f.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);

  open_gate();
  for (auto& f : in_flight) {
    ASSERT_EQ(f.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    auto r = f.get();
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.value.is_array() && !r.value.empty());
  }
  EXPECT_EQ(server->requests_to("/api/v1/volumes").size(), 4u);  // 3 days and 1 s: four one-day chunks
  // The later chunks are requested after the new server was registered and still go to the old
  // one, so a progressive fetch keeps the connector it began with.
  EXPECT_TRUE(replacement.requests_to("/api/v1/volumes").empty());
  EXPECT_TRUE(replacement.requests_to("/api/v1/candles").empty());
}

}  // namespace
}  // namespace ordvane::testing_providers
