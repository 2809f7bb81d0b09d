// The client against the fake market-data service on 127.0.0.1.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "fakes/fake_zuv.h"
#include "fakes/run_sync.h"
#include "app/commands.h"
#include "core/fsutil.h"
#include "zuv_client/api.h"
#include "zuv_client/json_out.h"
#include "zuv_client/markets.h"
#include "zuv_config/zuv_config.h"

namespace ordvane::zuv_client {
namespace {

using fakes::FakeReply;
using fakes::FakeRequest;
using fakes::FakeZuv;
using fakes::FakeZuvOptions;
using fakes::run_sync;
using json = nlohmann::json;
namespace fs = std::filesystem;

// The static lambda runs once per process, on the first call, which also registers the directory
// with zuv_config. SetUp makes that call before a test sends anything, so the client looks for its
// key here. The process id in the name keeps test processes that run side by side from sharing a
// key file.
fs::path config_dir() {
  static const fs::path dir = [] {
    auto d = fs::temp_directory_path() / ("ordvane-zuv-test-" + std::to_string(::getpid()));
    fs::create_directories(d);
    zuv_config::set_config_dir(d);
    return d;
  }();
  return dir;
}

// The expected error texts embed this same string, so a refusal's body is compared byte for byte
// with what the fake sent. For e = 500 the body is
// {"error":{"code":"TIER_RESTRICTED","details":{"earliest_allowed":500}}}.
std::string tier_body(std::int64_t e) {
  return json{{"error", {{"code", "TIER_RESTRICTED"}, {"details", {{"earliest_allowed", e}}}}}}.dump();
}

// Gives each test a fresh fake, no stored key and an empty markets cache. The cache, the
// environment variable and the config directory belong to the whole process, so tests of this
// fixture cannot run side by side within one process.
class ZuvClient : public ::testing::Test {
 protected:
  void SetUp() override {
    // Removing a file that does not exist is no error for fs::remove, so this also works for the
    // first test.
    fs::remove(config_dir() / zuv_config::kKeyFileName);
    start(FakeZuvOptions{});
  }
  // The markets cache outlives the fixture; without the reset, a list loaded from this test's fake
  // could still be there for the next test.
  void TearDown() override { reset_markets_cache(); }

  // Swaps the server in mid-test: scripts, hooks and the request log go with the old fake, while a
  // key stored by set_key stays. The origin variable has to be set after construction, because the
  // address comes from the new fake.
  void start(FakeZuvOptions options) {
    fake.reset();
    fake = std::make_unique<FakeZuv>(std::move(options));
    ::setenv("ORDVANE_ZUV_ORIGIN", fake->origin().c_str(), 1);
    // Tests count markets requests on the new fake, so a list cached from the old one must not
    // answer in its place.
    reset_markets_cache();
  }
  // A failing ASSERT here ends only this helper: the test is marked as failed, but its body runs
  // on.
  void set_key(const std::string& key) {
    ASSERT_TRUE(zuv_config::save_api_key(config_dir(), key).ok());
  }
  // The window ends now and reaches span seconds back; all times are Unix seconds. base_url and
  // exchange stay unset, so requests go to the origin from the environment and name the exchange
  // binancef.
  Window recent(std::string tf = "1m", std::int64_t span = 3600) {
    Window w;
    w.symbol = "BTCUSDT";
    w.timeframe = std::move(tf);
    w.to = unix_now();
    w.from = w.to - span;
    return w;
  }
  std::vector<FakeRequest> series_requests(std::string_view path) { return fake->requests_to(path); }

  std::unique_ptr<FakeZuv> fake;
};

// ---- one table of the five series endpoints ---------------------------------------------

struct SeriesCase {
  const char* name;
  const char* path;
  // The endpoints return different row types; reducing each result to its row count lets one loop
  // drive them all.
  std::function<Outcome<std::size_t>(Window)> call;
  const char* rate_text;   // with the default wait
  // Opens the error text for refusals other than 429, which has its own wording in rate_text.
  const char* prefix;
  // True where a 403 that names an earliest allowed time inside the window leads to one more
  // request starting at that time.
  bool tier_retry;
  bool aliases_and_clamps;  // the timeframe alias and the history clamp are the request's own
};

// Runs the coroutine to its end with run_sync and keeps just the number of rows; an error text
// passes through unchanged, so the table's cases can compare it word for word.
template <class F>
std::function<Outcome<std::size_t>(Window)> counted(F f) {
  return [f](Window w) -> Outcome<std::size_t> {
    auto r = run_sync(f(std::move(w)));
    if (!r) return fail(r.error());
    return r->size();
  };
}

// Only candles and volumes retry after a tier refusal. Volumes is also the one row that sends
// timeframe and start as given. Volumes and heatmap wait 8 s by default, the other three 5 s.
std::vector<SeriesCase> series_cases() {
  return {
      {"candles", "/api/v1/candles", counted(fetch_candles), "Rate limited. Retry after 5s", "ZUV candles", true, true},
      {"volumes", "/api/v1/volumes", counted(fetch_volumes), "Rate limited (volumes 4x cost). Retry after 8s",
       "ZUV volumes", true, false},
      {"oi", "/api/v1/oi", counted(fetch_oi), "Rate limited (oi). Retry after 5s", "ZUV oi", false, true},
      {"stats", "/api/v1/stats", counted(fetch_stats), "Rate limited (stats). Retry after 5s", "ZUV stats", false, true},
      {"heatmap", "/api/v1/flat_heatmap_sd", counted(fetch_heatmap), "Rate limited (heatmap 5x cost). Retry after 8s",
       "ZUV heatmap", false, true},
  };
}

// Each pass starts a new fake, so request counts begin at zero for every row. The key is stored
// once before the loop, since start() leaves it in place.
TEST_F(ZuvClient, EverySeriesEndpointFollowsItsRow) {
  set_key("k-123");
  for (const auto& c : series_cases()) {
    SCOPED_TRACE(c.name);
    start(FakeZuvOptions{});
    // The request itself: path, query order, cache bust, headers.
    Window w = recent("1w", 7 * 86400);
    // A set cache_bust travels as the last query parameter, here _t=42.
    w.cache_bust = 42;
    auto ok = c.call(w);
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_GT(*ok, 0u);
    auto sent = series_requests(c.path);
    ASSERT_EQ(sent.size(), 1u);
    // The window asks for "1w"; rows with aliases send it as "7d", while volumes sends it as it
    // is.
    const std::string tf = c.aliases_and_clamps ? "7d" : "1w";
    // Comparing the whole target pins the order of the parameters as well as their values. It also
    // shows BTCUSDT being turned into btc/usd, with the slash left unescaped.
    EXPECT_EQ(sent[0].target, std::string(c.path) + "?exchange=binancef&symbol=btc/usd&tf=" + tf +
                                  "&from=" + std::to_string(w.from) + "&to=" + std::to_string(w.to) + "&_t=42");
    EXPECT_EQ(sent[0].header("x-api-key").value_or(""), "k-123");
    EXPECT_EQ(sent[0].header("accept").value_or(""), "*/*");
    // The symbol is looked up in the markets list before the series request, which costs one load
    // on a cold cache.
    EXPECT_EQ(fake->requests_to("/api/v1/markets").size(), 1u);

    // Rate limits: the default wait, and a readable Retry-After.
    FakeReply limited = FakeReply::text(429, "slow down");
    // A scripted reply serves one request; after that the fake answers by itself again. The retry
    // checks below rely on this.
    fake->script(c.path, limited);
    auto r1 = c.call(recent());
    ASSERT_FALSE(r1.ok());
    EXPECT_EQ(r1.error(), c.rate_text);
    // The leading plus sign is deliberate: "+12" must still be read as 12 seconds and replace the
    // row's default wait.
    limited.headers.emplace_back("Retry-After", "+12");
    fake->script(c.path, limited);
    auto r2 = c.call(recent());
    ASSERT_FALSE(r2.ok());
    EXPECT_NE(r2.error().find("Retry after 12s"), std::string::npos) << r2.error();

    // Other statuses: the refusal text with the reason phrase and the body.
    fake->script(c.path, FakeReply::text(500, "<html>oops</html>", "text/html"));
    auto r3 = c.call(recent());
    ASSERT_FALSE(r3.ok());
    EXPECT_EQ(r3.error(), std::string(c.prefix) + " HTTP 500 Internal Server Error: <html>oops</html>");

    // A history-tier refusal inside the window: one retry from that time, for
    // the endpoints that have it.
    fake->clear_requests();
    Window tw = recent();
    // With a window of 3600 s, from + 600 lies strictly between both ends, which is the condition
    // for a retry.
    const std::int64_t e = tw.from + 600;
    fake->script(c.path, FakeReply::json(tier_body(e), 403));
    auto r4 = c.call(tw);
    auto tier_sent = series_requests(c.path);
    if (c.tier_retry) {
      ASSERT_TRUE(r4.ok()) << r4.error();
      // The first request got the scripted 403; the second, from e to the unchanged end, was
      // answered by the fake itself.
      ASSERT_EQ(tier_sent.size(), 2u);
      EXPECT_EQ(tier_sent[1].param("from").value_or(""), std::to_string(e));
      EXPECT_EQ(tier_sent[1].param("to").value_or(""), std::to_string(tw.to));
    } else {
      ASSERT_FALSE(r4.ok());
      // Without a retry, the 403 is reported like any other refusal, with the whole tier body in
      // the text.
      EXPECT_EQ(r4.error(), std::string(c.prefix) + " HTTP 403 Forbidden: " + tier_body(e));
      EXPECT_EQ(tier_sent.size(), 1u);
    }

    // With a base URL: MessagePack asked for and decoded, from never clamped.
    fake->clear_requests();
    // 100 days is longer than the history the fake keeps, so an empty reply is scripted and only
    // the outgoing request is checked: from must be the caller's own value.
    Window bw = recent("1h", 100 * 86400);
    bw.base_url = fake->origin();
    fake->script(c.path, FakeReply::json(R"({"data":[]})"));  // the fake itself keeps 90 days
    ASSERT_TRUE(c.call(bw).ok());
    auto base_sent = series_requests(c.path);
    ASSERT_EQ(base_sent.size(), 1u);
    EXPECT_EQ(base_sent[0].header("accept").value_or(""), "application/msgpack");
    EXPECT_EQ(base_sent[0].param("from").value_or(""), std::to_string(bw.from));
    // One day lies within the fake's history, so nothing is scripted and the rows counted below
    // really come out of a MessagePack reply.
    Window mw = recent("1h", 86400);
    mw.base_url = fake->origin();
    auto packed = c.call(mw);
    ASSERT_TRUE(packed.ok()) << packed.error();
    EXPECT_GT(*packed, 0u);

    // Without a base URL, a window older than the history limit.
    fake->clear_requests();
    // Both ends lie far in the past. Clamping raises from to the history limit but not beyond to,
    // so 1000 becomes 5000 and the window is empty, not reversed. Volumes sends 1000 unchanged.
    Window old;
    old.symbol = "BTCUSDT";
    old.timeframe = "1h";
    old.from = 1000;
    old.to = 5000;
    fake->script(c.path, FakeReply::json(R"({"data":[]})"));
    ASSERT_TRUE(c.call(old).ok());
    auto old_sent = series_requests(c.path);
    ASSERT_EQ(old_sent.size(), 1u);
    EXPECT_EQ(old_sent[0].param("from").value_or(""), c.aliases_and_clamps ? "5000" : "1000");
  }
}

// Whatever status the retry meets, the caller sees the first 403, whose body says which time would
// have been allowed.
TEST_F(ZuvClient, TierRetryThatFailsReportsTheFirstRefusal) {
  const std::vector<int> second_statuses = {429, 403, 500};
  for (int second : second_statuses) {
    Window w = recent();
    const std::int64_t e = w.from + 60;
    // Scripted replies are used in the order they were added: the first goes to the original
    // request, the second to the retry.
    fake->script("/api/v1/candles", FakeReply::json(tier_body(e), 403));
    fake->script("/api/v1/candles", FakeReply::text(second, "second body"));
    auto r = run_sync(fetch_candles(w));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "ZUV candles HTTP 403 Forbidden: " + tier_body(e)) << second;
  }
  // e not strictly inside the window: refused at once.
  for (std::int64_t offset : {0, 3600, -10}) {
    fake->clear_requests();
    Window w = recent();
    fake->script("/api/v1/candles", FakeReply::json(tier_body(w.from + offset), 403));
    auto r = run_sync(fetch_candles(w));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(series_requests("/api/v1/candles").size(), 1u) << offset;
  }
}

TEST_F(ZuvClient, KeyHeaderOnlyWithAStoredKey) {
  FakeZuvOptions guarded;
  guarded.required_key = "right";
  start(guarded);
  // The markets list is loaded first and needs the key too, so the error names markets and not
  // candles.
  auto refused = run_sync(fetch_candles(recent()));
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("ZUV markets HTTP 401 Unauthorized: "), std::string::npos) << refused.error();
  // With no key stored the header is missing altogether, not sent with an empty value.
  EXPECT_FALSE(fake->requests().at(0).header("x-api-key"));
  // Blanks and the line break around the key must not reach the header, which is expected to be
  // exactly "right". The new key also takes effect on the next call, without a restart.
  set_key("  right \n");
  auto ok = run_sync(fetch_candles(recent()));
  ASSERT_TRUE(ok.ok()) << ok.error();
  // Only candles requests are checked, because the log still holds the earlier markets request
  // that went out without a key.
  for (const auto& q : fake->requests())
    if (q.path == "/api/v1/candles") {
      EXPECT_EQ(q.header("x-api-key").value_or(""), "right");
    }
}

TEST_F(ZuvClient, CandleVolumesEqualTheirClusterRowsInBothFormats) {
  // the three answers see one moment, so the forming bar is the same in each
  FakeZuvOptions pinned;
  pinned.clock = [t = unix_now()] { return t; };
  start(std::move(pinned));
  // Six hours of 5m bars are about 72 rows, which leaves room above the 60 asserted below.
  Window w = recent("5m", 6 * 3600);
  auto candles = run_sync(fetch_candles(w));
  ASSERT_TRUE(candles.ok()) << candles.error();
  auto volumes = run_sync(fetch_volumes_chunked(w));
  ASSERT_TRUE(volumes.ok()) << volumes.error();
  ASSERT_GT(candles->size(), 60u);
  // Keyed by bar start, so each candle can find its cluster row by open_time.
  std::map<std::int64_t, double> cluster_sum;
  for (const auto& v : *volumes) {
    double s = 0;
    // All b values are added before all s values. The sums are compared exactly, and
    // floating-point addition depends on its order, so changing this order could break the
    // equality.
    for (double b : v.b) s += b;
    for (double x : v.s) s += x;
    cluster_sum[v.t] = s;
  }
  for (const auto& c : *candles) {
    ASSERT_TRUE(cluster_sum.count(c.open_time)) << c.open_time;
    EXPECT_EQ(c.volume, cluster_sum[c.open_time]) << c.open_time;
    // close_time is the last second inside the bar: 300 s less one.
    EXPECT_EQ(c.close_time, c.open_time + 299);
  }
  // The same window as MessagePack gives the same candles.
  Window mw = w;
  mw.base_url = fake->origin();
  auto packed = run_sync(fetch_candles(mw));
  ASSERT_TRUE(packed.ok()) << packed.error();
  // Comparing the written text covers every field the interface would receive, not just the row
  // count.
  EXPECT_EQ(candles_text(*packed), candles_text(*candles));
  EXPECT_EQ(fake->requests_to("/api/v1/candles").back().header("accept").value_or(""), "application/msgpack");
}

TEST_F(ZuvClient, NonFiniteMessagePackValuesBecomeNull) {
  FakeZuvOptions options;
  options.non_finite_in_msgpack = true;
  start(options);
  Window w = recent("5m", 3600);
  w.base_url = fake->origin();
  auto candles = run_sync(fetch_candles(w));
  ASSERT_TRUE(candles.ok()) << candles.error();
  // Map keys arrive sorted: c is NaN (float64), h is infinite (float32).
  auto first = json::parse(candles_text(*candles))[0];
  EXPECT_TRUE(first["close"].is_null());
  EXPECT_TRUE(first["high"].is_null());
  // A finite value in the same row stays a number, so only the affected fields turn into null.
  EXPECT_TRUE(first["open"].is_number_float());
  auto stats = run_sync(fetch_stats(w));
  ASSERT_TRUE(stats.ok()) << stats.error();
  auto row = json::parse(stats_rows_text(*stats))[0];
  EXPECT_TRUE(row["avt"].is_null());
  EXPECT_TRUE(row["fr"].is_null());
  // stats_rows_text and stats_row must agree on the same record, the null fields included.
  EXPECT_EQ(row.dump(), stats_row(stats->front()).dump());
}

TEST_F(ZuvClient, MarketsCacheReuseAgeAndUnknownSymbols) {
  ASSERT_TRUE(run_sync(fetch_candles(recent())).ok());
  ASSERT_TRUE(run_sync(fetch_oi(recent())).ok());
  EXPECT_EQ(fake->requests_to("/api/v1/markets").size(), 1u);
  // At 299.9 s the list still counts as fresh; the further 100 ms below bring it to 300 s, where
  // it is loaded again.
  age_markets_cache(std::chrono::milliseconds(299'900));
  ASSERT_TRUE(run_sync(fetch_stats(recent())).ok());
  EXPECT_EQ(fake->requests_to("/api/v1/markets").size(), 1u);
  age_markets_cache(std::chrono::milliseconds(100));
  ASSERT_TRUE(run_sync(fetch_stats(recent())).ok());
  EXPECT_EQ(fake->requests_to("/api/v1/markets").size(), 2u);
  EXPECT_FALSE(fake->requests_to("/api/v1/markets").back().header("accept").value_or("*/*") != "*/*");

  Window unknown = recent();
  unknown.symbol = "DOGEUSDT";
  auto refused = run_sync(fetch_heatmap(unknown));
  ASSERT_FALSE(refused.ok());
  // The text shows the normalised pair, doge/usd, and not the symbol the caller passed.
  EXPECT_EQ(refused.error(), "Symbol doge/usd not available on binancef. Check /markets.");
  unknown.symbol = "BTCUSDT";
  unknown.exchange = "okxf";
  EXPECT_EQ(run_sync(fetch_heatmap(unknown)).error(), "Symbol btc/usd not available on okxf. Check /markets.");
  // An unknown symbol or exchange is refused from the markets list alone, before any heatmap
  // request goes out.
  EXPECT_TRUE(fake->requests_to("/api/v1/flat_heatmap_sd").empty());

  // A failed load names the status and leaves the cache as it was.
  age_markets_cache(std::chrono::milliseconds(400'000));
  fake->script("/api/v1/markets", FakeReply::text(500, "down"));
  auto down = run_sync(fetch_candles(recent()));
  ASSERT_FALSE(down.ok());
  EXPECT_EQ(down.error(), "ZUV markets HTTP 500 Internal Server Error: down");
  // The failed load stored nothing, so the next call loads again and takes this reply. An empty
  // list is a valid answer, so the error is now about the symbol and not about the load.
  fake->script("/api/v1/markets", FakeReply::json(R"({"exchanges":[]})"));
  EXPECT_EQ(run_sync(fetch_candles(recent())).error(), "Symbol btc/usd not available on binancef. Check /markets.");
  EXPECT_EQ(run_sync(default_markets(std::nullopt))->size(), 0u);  // the empty list is kept for 300 s
}

TEST_F(ZuvClient, TickSizesAndMarketLists) {
  // No base URL is given, so the list comes from the fake named in the environment.
  auto markets = run_sync(default_markets(std::nullopt));
  ASSERT_TRUE(markets.ok()) << markets.error();
  ASSERT_EQ(markets->size(), 4u);
  EXPECT_EQ((*markets)[2].exchange_ticker, "SOLUSDT");
  EXPECT_EQ((*markets)[0].exchange.value_or(""), "Binance Futures");
  // all_markets has one entry more than default_markets, which leaves out part of the same loaded
  // list.
  EXPECT_EQ(run_sync(all_markets(std::nullopt))->size(), 5u);
  // The lookup takes the exchange ticker in either case and also the BASE/QUOTE form; all three
  // spellings of the first market give 0.1.
  const std::pair<const char*, double> ticks[] = {{"BTCUSDT", 0.1}, {"btcusdt", 0.1}, {"BTC/USD", 0.1},
                                                  {"1000PEPEUSDT", 0.0000001}, {"SOLUSDT", 0.001}};
  for (auto [sym, tick] : ticks) {
    auto t = run_sync(get_tick_size(std::nullopt, sym));
    ASSERT_TRUE(t.ok()) << sym << ": " << t.error();
    EXPECT_EQ(*t, tick) << sym;
  }
  // Here the text repeats the symbol as it was passed, unlike the series errors, which show the
  // normalised pair.
  EXPECT_EQ(run_sync(get_tick_size(std::nullopt, "XRPUSDT")).error(), "Symbol XRPUSDT not found or no tick_size");
  // Both lists and all tick lookups, the failed one too, were answered from one load.
  EXPECT_EQ(fake->requests_to("/api/v1/markets").size(), 1u);
}

// Forty calls on four threads alternate between two servers while the cache starts cold, so loads
// for both can overlap. An answer stored or handed out under the wrong server would show up as the
// other server's symbol.
TEST_F(ZuvClient, TwoServersNeverAnswerForEachOther) {
  FakeZuvOptions other_options;
  other_options.markets = {{"binancef", "xrp/usd", "XRPUSDT", 0.0001, 0.5}};
  FakeZuv other(other_options);
  const std::string a = fake->origin(), b = other.origin();
  boost::asio::thread_pool pool(4);
  std::vector<std::future<std::string>> results;
  for (int i = 0; i < 40; ++i) {
    // A copy of its own for each coroutine, since this variable ends with the loop pass while the
    // coroutine may still be running on the pool.
    auto base = i % 2 ? b : a;
    results.push_back(boost::asio::co_spawn(
        pool,
        [base]() -> boost::asio::awaitable<std::string> {
          auto m = co_await default_markets(base);
          // An empty list gives an empty string and a failure gives its error text, so a mismatch
          // below shows what went wrong.
          co_return m.ok() && !m->empty() ? m->front().symbol : m.ok() ? "" : m.error();
        },
        boost::asio::use_future));
  }
  for (int i = 0; i < 40; ++i) EXPECT_EQ(results[i].get(), i % 2 ? "xrp/usd" : "btc/usd") << i;
  pool.join();
}

// ---- chunked history ---------------------------------------------------------------------

TEST_F(ZuvClient, ChunkedCandlesSplitAtChunkEdgesAndMergeWithoutDuplicates) {
  FakeZuvOptions unlimited;
  // 0 switches the fake's history limit off; with its usual 90 days, it could not serve a window
  // that starts 120 days back.
  unlimited.history_limit_seconds = 0;
  start(unlimited);
  const std::int64_t day = 86400;
  // Rounding down to a multiple of a day puts from exactly on a daily bar, which makes the
  // expected row count exact.
  const std::int64_t from = (unix_now() / day - 120) * day;
  Window w;
  w.base_url = fake->origin();
  w.symbol = "BTCUSDT";
  w.timeframe = "1d";
  w.from = from;
  // A chunk of 1d bars spans 7,776,000 s, or 90 days. One second more forces a second chunk that
  // is one second long.
  w.to = from + 7'776'001;
  auto got = run_sync(fetch_candles_chunked(w));
  ASSERT_TRUE(got.ok()) << got.error();
  auto sent = series_requests("/api/v1/candles");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].param("to").value_or(""), std::to_string(from + 7'776'000));
  // Neighbouring chunks share their edge: the second starts where the first ends. The bar on that
  // edge therefore arrives twice and the merge has to drop one copy.
  EXPECT_EQ(sent[1].param("from").value_or(""), std::to_string(from + 7'776'000));
  EXPECT_EQ(sent[1].param("to").value_or(""), std::to_string(from + 7'776'001));
  ASSERT_EQ(got->size(), 91u);  // days 0..90, the edge day once
  for (std::size_t i = 1; i < got->size(); ++i) EXPECT_EQ((*got)[i].open_time - (*got)[i - 1].open_time, day);

  fake->clear_requests();
  // A span of exactly one chunk must not add an empty request at the end.
  w.to = from + 7'776'000;
  ASSERT_TRUE(run_sync(fetch_candles_chunked(w)).ok());
  EXPECT_EQ(series_requests("/api/v1/candles").size(), 1u);

  // Without a base URL one request, whatever the span.
  fake->clear_requests();
  Window plain = recent("1h", 100 * day);
  ASSERT_TRUE(run_sync(fetch_candles_chunked(plain)).ok());
  EXPECT_EQ(series_requests("/api/v1/candles").size(), 1u);
}

TEST_F(ZuvClient, ChunkedRepliesNewestFirstComeBackOldestFirst) {
  FakeZuvOptions unlimited;
  unlimited.history_limit_seconds = 0;
  start(unlimited);
  // The hook keeps this raw pointer, which holds because the test does not call start() again
  // after setting it.
  FakeZuv* z = fake.get();
  fake->set_hook([z](const FakeRequest& q) -> std::optional<FakeReply> {
    // nullopt hands the request back to the fake's normal handling, so the markets lookup still
    // works.
    if (q.path != "/api/v1/oi") return std::nullopt;
    FakeRequest plain = q;
    // With a base URL the client asks for MessagePack. Dropping the headers makes the fake answer
    // in JSON, which the lines below can parse and reverse.
    plain.headers.clear();
    FakeReply r = z->serve(plain);
    auto body = json::parse(r.body);
    std::reverse(body["data"].begin(), body["data"].end());
    r.body = body.dump();
    return r;
  });
  // 40 days of 1h bars are about 960 rows, enough to need two chunks.
  Window w = recent("1h", 40 * 86400);
  w.base_url = fake->origin();
  auto got = run_sync(fetch_oi_chunked(w));
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(series_requests("/api/v1/oi").size(), 2u);
  ASSERT_GT(got->size(), 900u);
  // Strictly rising times prove three things at once: rows are turned round within each chunk,
  // chunks follow in order, and the shared edge bar appears once.
  for (std::size_t i = 1; i < got->size(); ++i) ASSERT_LT((*got)[i - 1].t, (*got)[i].t);
}

TEST_F(ZuvClient, ChunkedVolumesStopAtTheFirstFailingChunk) {
  // Without a base URL, 1m: chunks of 1,080,000 s; 30 days make three.
  Window w = recent("1m", 2'592'000);
  int seen = 0;
  fake->set_hook([&seen](const FakeRequest& q) -> std::optional<FakeReply> {
    if (q.path != "/api/v1/volumes") return std::nullopt;
    // Only the second chunk fails. The first has already succeeded, yet the caller gets the error
    // alone and no partial rows.
    if (++seen == 2) return FakeReply::text(429, "");
    return FakeReply::json(R"({"data":[]})");
  });
  auto got = run_sync(fetch_volumes_chunked(w));
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "Rate limited (volumes 4x cost). Retry after 8s");
  // The third chunk is not requested once the second has failed.
  EXPECT_EQ(seen, 2);

  // This removes the hook as well; otherwise the second run would still get its empty lists
  // instead of the fake's rows.
  fake->clear_scripts();
  fake->clear_requests();
  auto full = run_sync(fetch_volumes_chunked(w));
  ASSERT_TRUE(full.ok()) << full.error();
  auto sent = series_requests("/api/v1/volumes");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].param("to").value_or(""), std::to_string(w.from + 1'080'000));
  // The chunks start at from, from + 1,080,000 and from + 2,160,000; the last one covers the
  // remaining 432,000 s and ends at the window's own end.
  EXPECT_EQ(sent[2].param("from").value_or(""), std::to_string(w.from + 2'160'000));
  EXPECT_EQ(sent[2].param("to").value_or(""), std::to_string(w.to));
  // 30 days of 1m bars are about 43,200 rows.
  ASSERT_GT(full->size(), 40000u);
  for (std::size_t i = 1; i < full->size(); ++i) ASSERT_LT((*full)[i - 1].t, (*full)[i].t);
}

// ---- bad replies -----------------------------------------------------------------------------

TEST_F(ZuvClient, BadBodiesGiveClearTexts) {
  // Only the start of each error is compared, because the rest carries details of the single
  // request, such as its URL.
  struct Case {
    FakeReply reply;
    std::string expected_start;
  };
  FakeReply truncated = FakeReply::json(R"({"data":[{"t":1,"o":1,"h":1,"l":1,"c":1}]})");
  truncated.mode = FakeReply::Mode::Truncate;
  // The reply breaks off after 12 bytes, so reading the body fails before any decoding starts.
  truncated.truncate_at = 12;
  FakeReply dropped;
  dropped.mode = FakeReply::Mode::Drop;
  // Text after a complete JSON document, an HTML page sent with status 200 and a timestamp in
  // quotes all count as decode errors. The reply's content type picks the decoder: the msgpack
  // case fails as MessagePack although the request named no base URL.
  const std::vector<Case> cases = {
      {FakeReply::json(R"({"data":[{"t":1,"o":1,"h":1,"l":1,"c":1}]} tail)"), "json decode ("},
      {FakeReply::json(""), "json decode ("},
      {FakeReply::text(200, "<html><body>maintenance</body></html>", "text/html"), "json decode ("},
      {FakeReply::text(502, "<html>Bad Gateway</html>", "text/html"), "ZUV candles HTTP 502 Bad Gateway: <html>"},
      {FakeReply::json(R"({"data":[{"t":"1","o":1,"h":1,"l":1,"c":1}]})"), "json decode ("},
      {FakeReply::text(200, "\x91\x92", "application/msgpack"), "msgpack decode (" + fake->origin()},
      {truncated, "read body (" + fake->origin() + "/api/v1/candles?"},
      {dropped, "connection closed before a reply ("},
  };
  for (const auto& c : cases) {
    fake->script("/api/v1/candles", c.reply);
    auto r = run_sync(fetch_candles(recent()));
    ASSERT_FALSE(r.ok()) << c.expected_start;
    // rfind with position 0 looks only at the start of the string, so this is a prefix test.
    EXPECT_EQ(r.error().rfind(c.expected_start, 0), 0u) << r.error();
  }
  fake->script("/api/v1/candles", truncated);
  EXPECT_NE(run_sync(fetch_candles(recent())).error().find(", status=200, ct=application/json): "), std::string::npos);
  // A refusal whose body is cut short names the status with an empty body.
  FakeReply cut_refusal = FakeReply::text(500, "a long error page");
  cut_refusal.mode = FakeReply::Mode::Truncate;
  // The three bytes that do arrive are dropped: the expected text ends right after the colon.
  cut_refusal.truncate_at = 3;
  fake->script("/api/v1/volumes", cut_refusal);
  EXPECT_EQ(run_sync(fetch_volumes(recent())).error(), "ZUV volumes HTTP 500 Internal Server Error: ");

  fake->script("/api/v1/candles", FakeReply::json(""));
  // An empty body is reported with its size, 0bytes, in the place where the truncated reply above
  // shows its content type.
  auto empty = run_sync(fetch_candles(recent()));
  EXPECT_NE(empty.error().find(", status=200, 0bytes): "), std::string::npos) << empty.error();

  // Bytes that are no UTF-8 are replaced, not fatal.
  fake->script("/api/v1/candles", FakeReply::json("{\"note\":\"caf\xe9\",\"data\":[[60,1,1,1,1]]}"));
  // The row is a plain array here, while the cases above used objects with named fields; candles
  // are accepted in both forms.
  auto latin1 = run_sync(fetch_candles(recent()));
  ASSERT_TRUE(latin1.ok()) << latin1.error();
  EXPECT_EQ(latin1->size(), 1u);

  // A gzip-coded reply is inflated before decoding.
  FakeReply gz = FakeReply::json(R"({"data":[[60,1,2,0.5,1.5,1,2,3,4]]})");
  gz.gzip = true;
  fake->script("/api/v1/candles", gz);
  auto inflated = run_sync(fetch_candles(recent()));
  ASSERT_TRUE(inflated.ok()) << inflated.error();
  EXPECT_EQ(inflated->at(0).volume, 3.0);
}

// ---- side data ---------------------------------------------------------------------------------

TEST_F(ZuvClient, SideDataRequestsAndReplies) {
  ASSERT_TRUE(run_sync(fetch_ratios(std::nullopt, "BTCUSDT", {}, {}, {}, {}, {}, {})).ok());
  // An explicit limit of 0 is sent as 0 and not replaced by the default 500. The start of 100
  // comes without an end, and the range is left out of the query unless both are given.
  ASSERT_TRUE(run_sync(fetch_ratios(std::nullopt, "BTCUSDT", "1h", 0u, "top", "bybitf", 100, {})).ok());
  auto ratios = run_sync(fetch_ratios(std::nullopt, "BTCUSDT", {}, 3u, {}, {}, 100, 200));
  ASSERT_TRUE(ratios.ok()) << ratios.error();
  EXPECT_TRUE(ratios->is_object() && ratios->contains("global"));
  auto sent = fake->requests_to("/api/v1/ratios");
  EXPECT_EQ(sent[0].target, "/api/v1/ratios?symbol=btc/usd&period=5m&limit=500&type=all&exchange=binancef");
  EXPECT_EQ(sent[1].target, "/api/v1/ratios?symbol=btc/usd&period=1h&limit=0&type=top&exchange=bybitf");
  EXPECT_EQ(sent[2].target, "/api/v1/ratios?symbol=btc/usd&period=5m&limit=3&type=all&exchange=binancef&from=100&to=200");

  fake->script("/api/v1/ratios", FakeReply::json("[1,2]"));
  // A body that is valid JSON but no object gives null and not an error.
  EXPECT_TRUE(run_sync(fetch_ratios(std::nullopt, "BTCUSDT", {}, {}, {}, {}, {}, {}))->is_null());
  fake->script("/api/v1/ratios", FakeReply::text(429, "later"));
  // Side data has no special wording for 429: status, reason phrase and body are reported as for
  // any other refusal.
  EXPECT_EQ(run_sync(fetch_ratios(std::nullopt, "BTCUSDT", {}, {}, {}, {}, {}, {})).error(),
            "Ratios HTTP 429 Too Many Requests: later");

  auto funding = run_sync(fetch_funding(std::nullopt, "ETHUSDT", 5u, {}));
  ASSERT_TRUE(funding.ok()) << funding.error();
  EXPECT_EQ(funding->size(), 5u);
  // data is an object where a list is expected, which gives an empty result and not an error.
  fake->script("/api/v1/funding", FakeReply::json(R"({"data":{"x":1}})"));
  EXPECT_TRUE(run_sync(fetch_funding(std::nullopt, "ETHUSDT", {}, {}))->empty());

  // Liquidations send the timeframe and the start as given: "1w" does not become "7d", and from=0
  // is not clamped.
  auto liq = run_sync(fetch_liquidations(std::nullopt, "BTCUSDT", "1w", 0, 3600, {}));
  ASSERT_TRUE(liq.ok()) << liq.error();
  EXPECT_EQ(fake->requests_to("/api/v1/liquidations").back().target,
            "/api/v1/liquidations?symbol=btc/usd&from=0&to=3600&tf=1w&exchange=binancef");
  // Accepted are an object with exactly one data list, extra fields allowed, and a bare outer
  // array. A missing, null or repeated data field and text after the document are refused.
  const std::pair<const char*, bool> liq_bodies[] = {
      {R"({"x":1})", false}, {R"({"data":null})", false}, {R"({"data":[],"data":[]})", false},
      {R"({"data":[1],"extra":true})", true}, {R"([[{"a":1}]])", true}, {R"({"data":[]} x)", false}};
  for (auto [body, good] : liq_bodies) {
    fake->script("/api/v1/liquidations", FakeReply::json(body));
    auto r = run_sync(fetch_liquidations(std::nullopt, "BTCUSDT", "1m", 0, 60, {}));
    EXPECT_EQ(r.ok(), good) << body;
    if (!good) {
      EXPECT_EQ(r.error(), "error decoding response body");
    }
  }

  // Through a streaming server MessagePack is asked for, and decoded when it comes.
  auto book = run_sync(fetch_orderbook(fake->origin(), "BTCUSDT", {}, 5u));
  ASSERT_TRUE(book.ok()) << book.error();
  EXPECT_EQ(fake->requests_to("/api/v1/orderbook").back().header("accept").value_or(""), "application/msgpack");
  EXPECT_EQ(fake->requests_to("/api/v1/orderbook").back().target,
            "/api/v1/orderbook?symbol=btc/usd&exchange=binancef&levels=5");
  EXPECT_EQ((*book)["b"].size(), 5u);
  EXPECT_EQ((*book)["exchange"], "binancef");
}

TEST_F(ZuvClient, SideDataNestedTooDeepIsRefused) {
  // Side data goes on to the interface as it came, and writing it recurses:
  // nesting is bounded in both formats before anything is built.
  const std::string deep_json = "{\"b\":" + std::string(200, '[') + std::string(200, ']') + "}";
  // The literal is split before "b" because a hex escape takes in every hex digit that follows,
  // and b is one; joined, it would no longer be the same bytes.
  const std::string deep_msgpack = "\x81\xa1" "b" + std::string(200, '\x91') + "\xc0";
  // The test bodies nest about 200 levels, well past the limit of 128.
  const std::string refused = "error decoding response body: nested deeper than 128 levels";
  fake->script("/api/v1/orderbook", FakeReply::json(deep_json));
  EXPECT_EQ(run_sync(fetch_orderbook(std::nullopt, "BTCUSDT", {}, {})).error(), refused);
  fake->script("/api/v1/orderbook", FakeReply::text(200, deep_msgpack, "application/msgpack"));
  EXPECT_EQ(run_sync(fetch_orderbook(fake->origin(), "BTCUSDT", {}, {})).error(), refused);
  fake->script("/api/v1/liquidations", FakeReply::text(200, deep_msgpack, "application/msgpack"));
  EXPECT_EQ(run_sync(fetch_liquidations(fake->origin(), "BTCUSDT", "1m", 0, 60, {})).error(), refused);
  fake->script("/api/v1/liquidations", FakeReply::json("{\"data\":[" + std::string(200, '[') + std::string(200, ']') + "]}"));
  EXPECT_EQ(run_sync(fetch_liquidations(std::nullopt, "BTCUSDT", "1m", 0, 60, {})).error(), refused);
  // Records: the reply's text is refused with the same words.
  fake->script("/api/v1/candles", FakeReply::json("{\"data\":[],\"x\":" + std::string(200, '[') + std::string(200, ']') + "}"));
  // The values are positional, so this line depends on the order of Window's members.
  Window w{std::nullopt, "BTCUSDT", "1m", unix_now() - 600, unix_now(), std::nullopt, std::nullopt};
  auto candles = run_sync(fetch_candles(w));
  ASSERT_FALSE(candles.ok());
  // For records the message first names the request and its size in bytes, so only its end is
  // compared.
  EXPECT_TRUE(candles.error().ends_with("bytes): nested deeper than 128 levels")) << candles.error();
}

TEST_F(ZuvClient, QueryValuesAreEncodedAndBadBaseUrlsRefused) {
  // The order book is requested without a check against the markets list, so this symbol reaches
  // the server and its encoding can be seen there.
  auto r = run_sync(fetch_orderbook(std::nullopt, "A&levels=1#x y", std::string("bin\r\nX-Evil: 1"), {}));
  ASSERT_FALSE(r.ok());  // the fake knows no such market
  auto sent = fake->requests_to("/api/v1/orderbook").at(0);
  // The symbol is lower-cased and its &, =, # and space are escaped, so it cannot add a second
  // levels parameter. CR and LF in the exchange are escaped too, which keeps the value inside the
  // request line.
  EXPECT_EQ(sent.target, "/api/v1/orderbook?symbol=a%26levels%3D1%23x%20y&exchange=bin%0D%0AX-Evil:%201&levels=1000");
  EXPECT_EQ(sent.param("symbol").value_or(""), "a&levels=1#x y");
  EXPECT_FALSE(sent.header("x-evil"));

  // A line break, a blank in the path and a scheme other than HTTP each make the base URL invalid.
  for (const char* bad : {"http://127.0.0.1:1\r\nHost: evil", "http://127.0.0.1:1/ x", "file:///etc"}) {
    auto o = run_sync(fetch_orderbook(std::string(bad), "BTCUSDT", {}, {}));
    ASSERT_FALSE(o.ok()) << bad;
    EXPECT_EQ(o.error().rfind("invalid base URL", 0), 0u) << o.error();
    Window w = recent();
    w.base_url = bad;
    EXPECT_FALSE(run_sync(fetch_candles(w)).ok());
  }
}

// ---- commands ----------------------------------------------------------------------------------

json call(const std::string& name, json args) {
  // One App serves all calls in the process, so whatever state it holds carries over from one
  // command to the next.
  static App app(Context{}, 1);
  const CommandSpec* spec = command_table().find(name);
  if (!spec || !spec->task_body) throw std::runtime_error("no body for " + name);
  // Arguments pass through the command's own spec, so the JSON names the interface uses, such as
  // startMs and cacheBust, are tested along with the client.
  Args decoded = decode_args(name, spec->args, Payload{std::move(args), false});
  return result_value(run_sync(spec->task_body(app, std::move(decoded))));
}

TEST_F(ZuvClient, CommandsAnswerTheInterfacesJson) {
  const std::int64_t now_ms = unix_now() * 1000;
  // The extra 999 ms make the start fall between two whole seconds, which shows how milliseconds
  // are rounded.
  json span = {{"symbol", "BTCUSDT"}, {"interval", "15m"}, {"startMs", now_ms - 3'600'999}, {"endMs", now_ms}};
  json candles = call("fetch_zuv_candles", span);
  ASSERT_TRUE(candles.is_array());
  ASSERT_GT(candles.size(), 2u);
  EXPECT_EQ(candles[0]["close_time"].get<std::int64_t>() - candles[0]["open_time"].get<std::int64_t>(), 899);
  auto q = fake->requests_to("/api/v1/candles").back();
  // The start is rounded down and the end gets one second added. With now at 10,000 s, startMs is
  // 6,399,001, so from = 6399 and to = 10,001.
  EXPECT_EQ(q.param("from").value_or(""), std::to_string((now_ms - 3'600'999) / 1000));
  EXPECT_EQ(q.param("to").value_or(""), std::to_string(now_ms / 1000 + 1));
  EXPECT_FALSE(q.param("_t"));

  // These four name the row time t, while candles use open_time and close_time.
  for (const char* name : {"fetch_zuv_volumes", "fetch_zuv_oi", "fetch_zuv_stats", "fetch_zuv_heatmap"}) {
    json rows = call(name, span);
    ASSERT_TRUE(rows.is_array() && !rows.empty()) << name;
    EXPECT_TRUE(rows[0].contains("t")) << name;
  }
  json with_bust = span;
  with_bust["cacheBust"] = 7;
  call("fetch_zuv_stats", with_bust);
  EXPECT_EQ(fake->requests_to("/api/v1/stats").back().param("_t").value_or(""), "7");

  json markets = call("fetch_zuv_markets", json::object());
  ASSERT_EQ(markets.size(), 4u);
  EXPECT_EQ(markets[0]["symbol"], "btc/usd");
  EXPECT_EQ(call("get_zuv_tick_size", {{"symbol", "ETHUSDT"}}).get<double>(), 0.01);
  try {
    call("get_zuv_tick_size", {{"symbol", "NOPEUSDT"}});
    // Reached only if the command did not throw; without it, a missing error would pass unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "Symbol NOPEUSDT not found or no tick_size");
  }
  fake->script("/api/v1/candles", FakeReply::text(429, ""));
  try {
    call("fetch_zuv_candles", span);
    ADD_FAILURE() << "no error";
  } catch (const CommandError& e) {
    // The client's error text reaches the interface unchanged, as the what() of a CommandError.
    EXPECT_STREQ(e.what(), "Rate limited. Retry after 5s");
  }
}

}  // namespace
}  // namespace ordvane::zuv_client
