/*
 * Drives the integrity checks against a scripted local server: strict reading of replies, URL
 * building, the forming-candle and digest comparisons, and the background checker with its
 * commands. The fixture shares a fake server, an App and an event log; a test scripts the replies,
 * runs checks, then looks at events, log lines and stored snapshots. Snapshots live in an
 * IntegrityState, so the order of polls matters: a report needs an earlier look to compare with.
 * The last two tests run the checker loop itself, one on simulated time and one through commands.
 */
#include <gtest/gtest.h>

#include "fakes/fake_stream.h"
#include "fakes/run_sync.h"
#include "integrity/integrity.h"
#include "zuv_ws/helpers.h"

namespace ordvane::integrity {
namespace {

using namespace std::chrono_literals;
using fakes::FakeStream;
using fakes::run_sync;
using ordvane::testing::call;
using ordvane::testing::eventually;
using ordvane::testing::EventLog;
using ordvane::testing::LogCapture;

TEST(IntegrityReplies, FormingAndDigestAreReadStrictly) {
  // A candle that can't be read leaves the reply valid with t and c at 0, whether t is fractional,
  // t overflows int64 or the candle is an array. A bad server_ts, a missing has_data or trailing
  // text fails the whole reply. The second row gives the fields by position instead of by name.
  struct Case {
    const char* body;
    bool ok;
    std::int64_t t;
    double c;
  } forming[] = {
      {R"({"candle":{"t":60,"c":1.5},"server_ts":100,"has_data":true,"x":1})", true, 60, 1.5},
      {R"([{"t":60,"c":2},100,true])", true, 60, 2},
      {R"({"candle":{"t":60.5,"c":"1"},"server_ts":100,"has_data":true})", true, 0, 0},
      {R"({"candle":{"t":18446744073709551615},"server_ts":100,"has_data":true})", true, 0, 0},
      {R"({"candle":[1,2],"server_ts":100,"has_data":true})", true, 0, 0},
      {R"({"server_ts":100.5,"has_data":true})", false, 0, 0},
      {R"({"server_ts":100})", false, 0, 0},
      {R"({"server_ts":100,"has_data":true} x)", false, 0, 0},
      {R"([1,2])", false, 0, 0},
  };
  for (const auto& c : forming) {
    auto r = parse_forming(c.body);
    ASSERT_EQ(r.has_value(), c.ok) << c.body;
    if (!c.ok) continue;
    EXPECT_EQ(r->t, c.t) << c.body;
    EXPECT_EQ(r->c, c.c) << c.body;
  }
  auto none = parse_forming(R"({"candle":null,"server_ts":1,"has_data":true})");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_candle);

  // A digest comes as an object or as an array in the order count, first_ts, last_ts, hash, tf. A
  // missing tf, a negative count or a numeric hash gives no digest at all.
  EXPECT_EQ(parse_digest(R"({"count":5,"first_ts":1,"last_ts":2,"hash":"ab","tf":"1m"})")->hash, "ab");
  EXPECT_EQ(parse_digest(R"([7,1,2,"cd","1m"])")->count, 7u);
  EXPECT_FALSE(parse_digest(R"({"count":5,"first_ts":1,"last_ts":2,"hash":"ab"})"));
  EXPECT_FALSE(parse_digest(R"({"count":-1,"first_ts":1,"last_ts":2,"hash":"ab","tf":"1m"})"));
  EXPECT_FALSE(parse_digest(R"({"count":5,"first_ts":1,"last_ts":2,"hash":3,"tf":"1m"})"));
}

TEST(IntegrityUrls, ComponentsEncodedAndServerUrlKept) {
  IntegritySub s{"binancef", "BTC/USDT X", "1m", "http://h:1/"};
  // The server URL is joined as it stands, so its trailing slash yields "//api"; the query values
  // are encoded, with "/" as %2F and the space as %20.
  EXPECT_EQ(forming_url(s), "http://h:1//api/v1/forming?exchange=binancef&symbol=BTC%2FUSDT%20X&tf=1m");
  EXPECT_EQ(digest_url(s, 10, 20, "volumes"),
            "http://h:1//api/v1/digest?exchange=binancef&symbol=BTC%2FUSDT%20X&from=10&to=20&tf=1m&kind=volumes");
  EXPECT_EQ(encode_component("a~b.c-d_é"), "a~b.c-d_%C3%A9");
}

class IntegrityChecks : public ::testing::Test {
 protected:
  // Members are built in this order: the event log takes the App, so it must come after it.
  // `state` and `options` serve the direct checks; the tests that run the checker make their own.
  FakeStream fake;
  App app{ordvane::testing::test_context(), 1};
  EventLog events{app};
  IntegrityState state;
  IntegrityOptions options;
  IntegritySub sub() { return {"binancef", "BTCUSDT", "1m", fake.origin()}; }

  // Forming replies taken in turn: {server_ts, t, c} or a status.
  void script_forming(std::vector<std::string> bodies) {
    // The handler owns the bodies and the position through shared pointers, since it outlives this
    // call. After the last body it keeps repeating that one; the list must not be empty, as size()
    // - 1 would wrap.
    auto shared = std::make_shared<std::vector<std::string>>(std::move(bodies));
    auto next = std::make_shared<std::size_t>(0);
    fake.set_http_handler([shared, next](const FakeStream::HttpCall&) {
      std::string b = (*shared)[std::min(*next, shared->size() - 1)];
      ++*next;
      if (b == "503") return FakeStream::HttpAnswer{503, "down"};
      return FakeStream::HttpAnswer{200, b};
    });
  }
  static std::string forming(std::int64_t server_ts, std::int64_t t, double c, bool has_data = true) {
    return json{{"candle", {{"t", t}, {"c", c}}}, {"server_ts", server_ts}, {"has_data", has_data}}.dump();
  }
  void poll(int times) {
    for (int i = 0; i < times; ++i) run_sync(check_forming(app, state, sub(), options));
  }
};

TEST_F(IntegrityChecks, StalledFormingCandleReportedEveryThirdUnchangedPoll) {
  // Poll 1 stores the snapshot and polls 2 to 8 find it unchanged. The count reaches 3 on polls 4
  // and 7, which report and start it again, so 7 unchanged polls give two events and leave a count
  // of 1.
  std::vector<std::string> bodies{forming(100, 60, 1.5)};
  for (int i = 1; i <= 7; ++i) bodies.push_back(forming(100 + 15 * i, 60, 1.5));
  script_forming(bodies);
  LogCapture log(logs::integrity());
  poll(8);
  auto e = events.named("integrity-event");
  ASSERT_EQ(e.size(), 2u);
  // The 15s is the server_ts step from the poll before, not the 45 s since the first snapshot (145
  // - 100).
  EXPECT_EQ(e[0].text,
            R"({"exchange":"binancef","symbol":"BTCUSDT","tf":"1m","level":1,"kind":"ws_dead",)"
            R"("detail":"Forming candle unchanged for 15s (server advancing), WS may be dead",)"
            R"("should_refetch":true,"refetch_kind":"candles","refetch_from":0,"refetch_to":0})");
  EXPECT_TRUE(log.has("info [integrity] L1 first snapshot: binancef BTCUSDT — ts=60, close=1.5"));
  EXPECT_TRUE(log.has("warning [integrity] L1 WS_DEAD: binancef BTCUSDT — forming candle unchanged for 15s"));
  EXPECT_EQ(state.forming["binancef:BTCUSDT:1m"].unchanged, 1u);
}

TEST_F(IntegrityChecks, ChangesResetAndFailuresLeaveTheCount) {
  // The count runs 0, 1, then 0 for the 5 s step, 1, 0 for the new close, 1. The 503, the reply
  // without data and the unreadable {} neither raise nor clear it, so the last poll makes it 2,
  // one short of a report.
  script_forming({forming(100, 60, 1.5), forming(115, 60, 1.5), forming(120, 60, 1.5),  // slow clock resets
                  forming(135, 60, 1.5), forming(150, 60, 1.5 + 1e-12),                  // 1e-12 counts as change
                  forming(165, 60, 1.5 + 1e-12), "503", forming(170, 60, 1.5 + 1e-12, false), "{}",
                  forming(180, 60, 1.5 + 1e-12)});
  poll(10);
  EXPECT_EQ(events.count("integrity-event"), 0u);
  EXPECT_EQ(state.forming["binancef:BTCUSDT:1m"].unchanged, 2u);
  EXPECT_EQ(state.forming["binancef:BTCUSDT:1m"].server_ts, 180);
}

TEST_F(IntegrityChecks, DigestsCompareOnlyWithinOneWindow) {
  std::int64_t now = 1'700'002'800 + 125;  // 125 s into an hour
  options.clock = [&] { return now; };
  // Level 2 looks at the last complete hour, here hour - 3600 to hour; the 125 s already run of
  // the present hour are left out.
  const std::int64_t hour = now - 125;
  LogCapture log(logs::integrity());
  auto check = [&](bool recent) { run_sync(check_digests(app, state, sub(), recent, options)); };

  fake.set_digest("candles", "a", 60);
  fake.set_digest("volumes", "v", 60);
  check(true);  // first snapshots
  check(true);  // same digests
  fake.set_digest("candles", "b", 59);
  check(true);
  auto e = events.named("integrity-event");
  ASSERT_EQ(e.size(), 1u);
  // The J delimiter is needed because the text holds )" after "(was 60", which would end a plain
  // raw string.
  EXPECT_EQ(e[0].text, R"J({"exchange":"binancef","symbol":"BTCUSDT","tf":"1m","level":2,"kind":"digest_mismatch",)J"
                       R"J("detail":"Recent candles digest changed: 59 bars (was 60)","should_refetch":true,)J"
                       R"J("refetch_kind":"candles","refetch_from":)J" +
                           std::to_string(hour - 3600) + R"(,"refetch_to":)" + std::to_string(hour) + "}");
  EXPECT_TRUE(log.has("info [integrity] L2 first snapshot: binancef BTCUSDT — recent volumes = 60 bars"));
  EXPECT_TRUE(log.has("debug [integrity] L2 OK: binancef BTCUSDT — recent volumes digest matches (60 bars)"));
  EXPECT_TRUE(log.has("warning [integrity] L2 DIGEST_MISMATCH: binancef BTCUSDT — recent candles digest: 59 bars (was 60)"));

  // The next hour has another window: a first snapshot, not a mismatch.
  now += 3600;
  // Both hashes differ from the last ones, yet no event may follow, since the window they belong
  // to is new.
  fake.set_digest("candles", "c", 60);
  fake.set_digest("volumes", "w", 60);
  check(true);
  EXPECT_EQ(events.count("integrity-event"), 1u);

  // The day window likewise, keyed apart from the hour window.
  check(false);
  fake.set_digest("volumes", "x", 61);
  check(false);
  e = events.named("integrity-event");
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[1].payload["level"], 3);
  EXPECT_EQ(e[1].payload["refetch_kind"], "volumes");
  EXPECT_EQ(e[1].payload["detail"], "History volumes digest changed: 61 bars (was 60)");
  EXPECT_EQ(e[1].payload["refetch_to"].get<std::int64_t>() - e[1].payload["refetch_from"].get<std::int64_t>(), 86400);
  EXPECT_TRUE(log.has("warning [integrity] L3 HISTORY_MISMATCH: binancef BTCUSDT — history volumes changed: 61 bars (was 60)"));
  // Failed digest requests change nothing.
  fake.set_http_handler([](const FakeStream::HttpCall&) { return FakeStream::HttpAnswer{500, "x"}; });
  auto before = state.digests.size();
  check(true);
  EXPECT_EQ(state.digests.size(), before);
}

TEST_F(IntegrityChecks, AtTheRealCadenceAChangedClosedDayIsReportedAndNewWindowsAreNot) {
  // The checker's clock moves five seconds a pass, as the production timer
  // does; level 2 runs every 12th pass (a minute), level 3 every 720th (an
  // hour). The first level-3 pass comes two hours before midnight, the third
  // just after it.
  const std::int64_t midnight = 1'700'006'400;  // 00:00 UTC
  // Level 3 runs on passes 720, 1440 and 2160, at midnight - 7100 s, - 3500 s and + 100 s. The
  // first two see `closed_day` as the last complete day; the third sees the day after it, a new
  // window and so a first snapshot.
  const std::int64_t start = midnight - 3 * 3600 + 100;
  const std::int64_t closed_day = midnight - 2 * 86400;  // the last complete day before midnight
  // The counters are shared because the handler and the clock keep copies of the pointers, and the
  // test body does not stop the checker before it ends.
  auto passes = std::make_shared<std::atomic<std::int64_t>>(0);
  auto day_reads = std::make_shared<std::atomic<int>>(0);
  auto day_checks = std::make_shared<std::atomic<int>>(0);
  fake.set_http_handler([=](const FakeStream::HttpCall& c) {
    if (c.path == "/api/v1/forming") {
      // With one subscription each pass sends one forming request, so this counter also drives the
      // simulated clock. has_data is false to keep level 1 from reporting.
      ++*passes;
      return FakeStream::HttpAnswer{200, forming(0, 0, 0, false)};
    }
    const std::int64_t from = std::stoll(c.query.at("from")), to = std::stoll(c.query.at("to"));
    const std::string& kind = c.query.at("kind");
    if (to - from == 86400) ++*day_checks;
    // Every window keeps its digest, except the closed day's candles, which
    // change after the first look: history rewritten on the server.
    std::string hash = std::to_string(from) + kind;
    // The read counter moves only when the two tests before it hold, so the first read of the
    // closed day's candles keeps the old hash and later ones get the new one. The bar count stays
    // at 1440: the hash alone must give the change away.
    if (from == closed_day && kind == "candles" && (*day_reads)++ > 0) hash = "rewritten";
    return FakeStream::HttpAnswer{
        200, json{{"count", 1440}, {"first_ts", from}, {"last_ts", to}, {"hash", hash}, {"tf", "1m"}}.dump()};
  });
  IntegrityOptions cadence;
  cadence.pass_interval = 0ms;
  cadence.clock = [=] { return start + 5 * passes->load(); };
  auto shared = std::make_shared<IntegrityState>();
  shared->replace_subs({sub()});
  spawn_integrity_checker(app.executor(), app, shared, cadence);
  // Three level-3 passes (two kinds each), then one more pass so that the third has finished.
  ASSERT_TRUE(eventually([&] { return *day_checks >= 6 && *passes > 3 * 720 + 1; }, 300s));

  auto e = events.named("integrity-event");
  ASSERT_EQ(e.size(), 1u);  // 180 level-2 passes over three turns of the hour, one turn of the day: no report
  EXPECT_EQ(e[0].payload["level"], 3);
  EXPECT_EQ(e[0].payload["refetch_kind"], "candles");
  EXPECT_EQ(e[0].payload["refetch_from"], closed_day);
  EXPECT_EQ(e[0].payload["refetch_to"], closed_day + 86400);
  EXPECT_EQ(e[0].payload["detail"], "History candles digest changed: 1440 bars (was 1440)");
}

TEST_F(IntegrityChecks, CommandsFeedOneCheckerAtItsCadence) {
  IntegrityOptions fast;
  fast.pass_interval = 5ms;
  fast.recent_every = 4;
  fast.history_every = 8;
  app.manage(std::make_shared<IntegrityOptions>(fast));
  app.manage(std::make_shared<IntegrityState>());
  LogCapture log(logs::integrity());

  json subs{{"subs", {{{"exchange", "binancef"}, {"symbol", "BTCUSDT"}, {"tf", "1m"}, {"server_url", fake.origin()}}}}};
  ASSERT_TRUE(call(app, "update_integrity_subs", subs).ok);
  // This entry lacks server_url; the update is refused and the earlier list of one stays.
  auto bad = call(app, "update_integrity_subs", {{"subs", {{{"exchange", "x"}, {"symbol", "y"}, {"tf", "1m"}}}}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(app.state<IntegrityState>()->copy_subs().size(), 1u);

  ASSERT_TRUE(call(app, "start_integrity_checker").ok);
  ASSERT_TRUE(call(app, "start_integrity_checker").ok);
  EXPECT_TRUE(log.has("info [integrity] starting background checker"));
  EXPECT_TRUE(log.has("info [integrity] checker already running, skipping"));

  auto count = [&](const std::string& path) {
    std::size_t n = 0;
    for (const auto& c : fake.http_calls()) n += c.path == path;
    return n;
  };
  ASSERT_TRUE(eventually([&] { return count("/api/v1/forming") >= 16; }));
  // Two kinds per digest check: levels 2 and 3 on passes 4, 8, 12, 16 and 8, 16.
  std::size_t forming = count("/api/v1/forming"), digests = count("/api/v1/digest");
  // With 16 forming calls, 2 * 4 + 2 * 2 = 12 digest requests are due. The newest pass may not
  // have sent its own yet, 4 of them on pass 16, so up to 6 are allowed to be missing.
  EXPECT_GE(digests, 2 * (forming / 4) + 2 * (forming / 8) - 6);
  EXPECT_TRUE(log.has("info [integrity] active: 1 subs, tick=1"));
  EXPECT_EQ(fake.http_calls()[0].query.at("symbol"), "BTCUSDT");

  // An empty list idles the checker and keeps the snapshots.
  ASSERT_TRUE(call(app, "update_integrity_subs", {{"subs", json::array()}}).ok);
  // Several 5 ms passes go by, so a pass already under way can finish before the idle count is
  // taken.
  std::this_thread::sleep_for(30ms);
  std::size_t idle = count("/api/v1/forming");
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(count("/api/v1/forming"), idle);
  // The checker is still running, so the map is read under its mutex.
  std::lock_guard lock(app.state<IntegrityState>()->forming_mutex);
  EXPECT_EQ(app.state<IntegrityState>()->forming.count("binancef:BTCUSDT:1m"), 1u);
}

}  // namespace
}  // namespace ordvane::integrity
