// The asynchronous read-write lock, the registry and the Zuv connector's own
// parts (identity, endpoint, connection test).
#include <atomic>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "fakes/run_sync.h"
#include "harness.h"
#include "providers/mod.h"
#include "providers/zuv.h"

namespace ordvane::testing_providers {
namespace {

namespace asio = boost::asio;
using providers::AsyncRwLock;
using providers::ProviderRegistry;
using providers::SharedProvider;
using providers::ZuvProvider;

// A single thread drives everything: each poll() runs whatever is ready and returns, so the log
// afterwards shows exactly who has been granted the lock so far. The coroutines never release what
// they take; the test releases for them, and each unlock call must match the mode of the current
// holder.
TEST(AsyncRwLock, ReadersShareAWriterWaitsAndHoldsBackLaterReaders) {
  asio::io_context io;
  // Without the guard, a poll() that finds no work left would stop the context, and later polls
  // would return at once without resuming the waiters.
  auto busy = asio::make_work_guard(io);  // a held lock is no work of its own
  AsyncRwLock lock(io.get_executor());
  std::vector<std::string> log;
  auto take = [&](bool exclusive, std::string name) {
    // The name and mode are captured by value because take() has returned before the coroutine
    // first runs inside poll().
    asio::co_spawn(
        io,
        [&lock, &log, exclusive, name]() -> asio::awaitable<void> {
          if (exclusive)
            co_await lock.lock();
          else
            co_await lock.lock_shared();
          log.push_back(name);
        },
        asio::detached);
  };
  using V = std::vector<std::string>;
  take(false, "r1");
  take(false, "r2");
  io.poll();
  EXPECT_EQ(log, (V{"r1", "r2"}));
  take(true, "w1");
  take(false, "r3");  // behind the waiting writer
  take(true, "w2");
  io.poll();
  EXPECT_EQ(log, (V{"r1", "r2"}));
  lock.unlock_shared();
  io.poll();
  EXPECT_EQ(log, (V{"r1", "r2"}));  // r2 still reads
  lock.unlock_shared();
  io.poll();
  EXPECT_EQ(log, (V{"r1", "r2", "w1"}));
  // The queue is now r3, w2. Releasing the writer admits r3 alone, since w2 came later and must
  // wait for r3 to finish.
  lock.unlock();
  io.poll();
  EXPECT_EQ(log, (V{"r1", "r2", "w1", "r3"}));
  lock.unlock_shared();
  io.poll();
  EXPECT_EQ(log, (V{"r1", "r2", "w1", "r3", "w2"}));
  lock.unlock();
  io.poll();
}

// Checks exclusion from inside the critical section: each holder announces itself in a counter and
// looks at the other counters, so a broken lock shows up as a violation.
TEST(AsyncRwLock, WritersExcludeEveryoneOnAThreadPool) {
  asio::thread_pool pool(4);
  AsyncRwLock lock(pool.get_executor());
  std::atomic<int> readers{0}, writers{0}, max_readers{0}, violations{0}, finished{0};
  constexpr int kTasks = 200;
  for (int i = 0; i < kTasks; ++i) {
    // Picks 3, 13, ... 193, so 20 of the 200 tasks write and 180 read.
    const bool exclusive = i % 10 == 3;
    asio::co_spawn(
        pool,
        [&, exclusive]() -> asio::awaitable<void> {
          // Waiting on a timer suspends the coroutine with the lock held but gives its thread
          // back, so more tasks than the four threads can overlap.
          asio::steady_timer hold(co_await asio::this_coro::executor);
          if (exclusive) {
            co_await lock.lock();
            // fetch_add returns the count before the increment, so anything but 0 means another
            // writer is already inside.
            if (writers.fetch_add(1) != 0 || readers.load() != 0) ++violations;
            hold.expires_after(std::chrono::microseconds(200));
            co_await hold.async_wait(asio::use_awaitable);
            // The count drops before the unlock. In the other order the next holder could enter,
            // still see this writer counted and report a violation that never happened.
            writers.fetch_sub(1);
            lock.unlock();
          } else {
            co_await lock.lock_shared();
            const int now = readers.fetch_add(1) + 1;
            if (writers.load() != 0) ++violations;
            int seen = max_readers.load();
            // Raises the maximum without a lock. A failed exchange reloads `seen`, so the loop
            // ends once this value is stored or another reader has recorded one at least as large.
            while (now > seen && !max_readers.compare_exchange_weak(seen, now)) {
            }
            hold.expires_after(std::chrono::microseconds(200));
            co_await hold.async_wait(asio::use_awaitable);
            readers.fetch_sub(1);
            lock.unlock_shared();
          }
          ++finished;
        },
        asio::detached);
  }
  pool.join();
  // join() has waited for the pool, so the counters are final here. Tasks count themselves after
  // unlocking, so 200 means that each one got the lock and gave it back.
  EXPECT_EQ(finished.load(), kTasks);
  EXPECT_EQ(violations.load(), 0);
  // Proves that readers did overlap; a lock that admitted one task at a time would pass the two
  // checks above.
  EXPECT_GT(max_readers.load(), 1);
}

TEST(ZuvProviderParts, IdentityAndEndpoints) {
  ZuvProvider zuv;
  EXPECT_EQ(zuv.id(), "zuv");
  EXPECT_EQ(zuv.name(), "ZUV");
  EXPECT_FALSE(zuv.endpoint());
  auto caps = zuv.capabilities();
  EXPECT_TRUE(caps.candles && caps.cluster_volumes && caps.heatmap && caps.open_interest && caps.bar_stats &&
              caps.orderbook && caps.ratios && caps.funding);
  EXPECT_FALSE(caps.trade_history);
  EXPECT_EQ(zuv.rate_limit().min_delay_ms, 1500u);
  EXPECT_EQ(zuv.rate_limit().requests_per_minute, 40u);
  EXPECT_TRUE(fakes::run_sync(zuv.configure("anything at all")).ok());

  // All trailing slashes are stripped, not just one, while a path such as /base stays. A value
  // made only of slashes becomes empty.
  struct Case {
    const char* given;
    const char* stored;
  } cases[] = {{"http://h:8080///", "http://h:8080"}, {"http://h:8080", "http://h:8080"},
               {"http://h/base/", "http://h/base"},   {"///", ""},
               {"", ""}};
  for (const auto& c : cases) {
    auto p = ZuvProvider::with_endpoint("streaming", "Streaming Server", c.given);
    // Even an empty address counts as a set endpoint, unlike the default provider above, which has
    // none.
    ASSERT_TRUE(p.endpoint()) << c.given;
    EXPECT_EQ(*p.endpoint(), c.stored) << c.given;
    EXPECT_EQ(p.id(), "streaming");
    EXPECT_EQ(p.name(), "Streaming Server");
  }
}

TEST(ProviderRegistryParts, KeysByExactIdAndReplacesWithoutDroppingHeldProviders) {
  asio::io_context io;
  auto first = std::make_shared<const ZuvProvider>(ZuvProvider::with_endpoint("streaming", "A", "http://a"));
  auto second = std::make_shared<const ZuvProvider>(ZuvProvider::with_endpoint("streaming", "B", "http://b"));
  ProviderRegistry registry(io.get_executor(), {std::make_shared<const ZuvProvider>(), first, second});
  // Runs one lookup to completion and returns its result, null for an unknown id. Writing to the
  // local `out` by reference is sound because run() finishes the coroutine before the function
  // returns.
  auto get = [&](std::string id) {
    SharedProvider out;
    asio::co_spawn(io, [&, id]() -> asio::awaitable<void> { out = co_await registry.get(id); }, asio::detached);
    // A context that has run out of work stays stopped, so each new round needs restart() before
    // run().
    io.restart();
    io.run();
    return out;
  };
  EXPECT_EQ(get("streaming"), second);  // the later of two with one id
  ASSERT_TRUE(get("zuv"));
  for (const char* miss : {"ZUV", "Zuv", "Streaming Server", "streaming ", ""}) EXPECT_FALSE(get(miss)) << miss;

  SharedProvider held = get("streaming");
  auto third = std::make_shared<const ZuvProvider>(ZuvProvider::with_endpoint("streaming", "C", "http://c"));
  asio::co_spawn(io, registry.register_provider(third), asio::detached);
  io.restart();
  io.run();
  EXPECT_EQ(get("streaming"), third);
  EXPECT_EQ(*held->endpoint(), "http://b");  // still alive for its holder
  // The registry gave up its own reference when `third` took the id; before that the count was
  // three.
  EXPECT_EQ(held.use_count(), 2);            // the holder and `second`
}

TEST(ProviderRegistryParts, ServerUrlCheck) {
  // The scheme is matched without regard to case, and a port, a path or a trailing slash is
  // accepted.
  for (const char* good : {"http://127.0.0.1:8080", "https://srv.example/base/", "HTTPS://h", "HTTP://H"})
    EXPECT_TRUE(providers::check_server_url(good).ok()) << good;
  // Covers other schemes, a missing scheme, an empty host (also before a port or a path), and
  // spaces or line breaks within the address.
  for (const char* bad : {"", "ftp://h", "file:///etc/passwd", "127.0.0.1:8080", "http://", "http:///x",
                          "http://h x", "http://h\r\nX: 1", "javascript:alert(1)", "http://:80",
                          "ws://h:1/api/v1/ws", "wss://h", "WSS://h"}) {
    auto r = providers::check_server_url(bad);
    ASSERT_FALSE(r.ok()) << bad;
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(r.error().rfind("Invalid streaming server URL", 0), 0u);
  }
}

// ---- the Zuv connector against the fake ------------------------------------------------------

TEST_F(Connectors, ConnectionTestAnswersFalseForAnEmptyListAndFailsWithTheClientsText) {
  register_server(server->origin());
  EXPECT_EQ(ok("test_connector_connection", {{"connector", "zuv"}}), json(true));
  EXPECT_EQ(ok("test_connector_connection", {{"connector", "streaming"}}), json(true));
  // One request at each server shows that the two connectors ask their own host, not a shared one.
  EXPECT_EQ(zuv->requests_to("/api/v1/markets").size(), 1u);
  EXPECT_EQ(server->requests_to("/api/v1/markets").size(), 1u);

  // The server does list a market, but only on bybitf, and the answer is still false: a reply with
  // entries in it is not enough.
  FakeZuvOptions other_exchange_only;
  other_exchange_only.markets = {{"bybitf", "btc/usd", "BTCUSDT", 0.5, 60000.0}};
  FakeZuv bybit_only(other_exchange_only);
  register_server(bybit_only.origin());
  EXPECT_EQ(ok("test_connector_connection", {{"connector", "streaming"}}), json(false));

  // The zuv connector has already fetched its markets above; clearing the cache makes the next
  // call go to the server and meet the scripted 502.
  zuv_client::reset_markets_cache();
  zuv->script("/api/v1/markets", FakeReply::text(502, "upstream down"));
  EXPECT_EQ(error("test_connector_connection", {{"connector", "zuv"}}), "ZUV markets HTTP 502 Bad Gateway: upstream down");
}

}  // namespace
}  // namespace ordvane::testing_providers
