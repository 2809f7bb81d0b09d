/*
 * Runs the stream client against a fake WebSocket server and watches it from outside. Subscription
 * lists go in through a candle and a volume channel; the results are frames received by the
 * server, events recorded from the App and captured log lines. The client works on the App's
 * executor while the test thread goes on, so expected results are polled with eventually, and a
 * fixed sleep is used where something must not happen. The last group drives the same client
 * through the App's commands and setup_app in place of the channels.
 */
#include <fstream>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include "fakes/fake_stream.h"
#include "fakes/run_sync.h"
#include "fakes/test_cert.h"
#include "zuv_ws/helpers.h"
#include "app/setup.h"
#include "zuv_ws/stream.h"

namespace ordvane::zuv_ws {
namespace {

using namespace std::chrono_literals;
using fakes::FakeStream;
using ordvane::testing::call;
using ordvane::testing::eventually;
using ordvane::testing::EventLog;
using ordvane::testing::LogCapture;

// Limits short enough for a timeout to pass within a test. With a unit of 10ms the retry delays
// run 0.01, 0.02, 0.04 and 0.08 seconds and then stay at 0.1.
StreamOptions fast_options() {
  StreamOptions o;
  o.read_timeout = 300ms;
  o.connect_timeout = 300ms;
  o.close_timeout = 300ms;
  o.backoff_unit = 10ms;
  return o;
}

// Goes through to_ws_subs, so these lists get the converted symbol and the default exchange that
// the expected frames name.
SubList subs(std::initializer_list<std::pair<const char*, const char*>> list) {
  json j = json::array();
  for (auto [sym, tf] : list) j.push_back({{"symbol", sym}, {"interval", tf}});
  return to_ws_subs(j);
}

std::vector<std::string> texts(const std::vector<json>& frames) {
  std::vector<std::string> out;
  for (const auto& f : frames) out.push_back(f.dump());
  return out;
}

// The library sorts object keys, so the order of assignment does not matter. An empty tf is left
// out, as a trades message requires.
std::string frame(const char* type, const char* channel, const char* symbol, const char* tf) {
  json f{{"channel", channel}, {"exchange", "binancef"}, {"symbol", symbol}, {"type", type}};
  if (*tf) f["tf"] = tf;
  return f.dump();
}

// Declaration order matters: the event log and both channels are built from `app`, so they come
// after it and are destroyed before it, and `fake` outlives them all.
class StreamTest : public ::testing::Test {
 protected:
  FakeStream fake;
  App app{ordvane::testing::test_context(), 2};
  EventLog events{app};
  LogCapture log{logs::zuv_ws()};
  SubChannelPair candles = make_sub_channel(app.executor());
  SubChannelPair volumes = make_sub_channel(app.executor());

  // Moves both receivers away, so a test can call this only once. Lists may be sent before it;
  // they wait in the channel.
  void start(std::string url, StreamOptions o = fast_options()) {
    spawn_ws_client(app.executor(), app, std::move(candles.receiver), std::move(volumes.receiver), "streaming",
                    std::move(url), o);
  }
  // Blocks the test thread until the send completes. A failed ASSERT leaves only this helper, not
  // the test that called it.
  void send_candles(SubList l) { ASSERT_TRUE(fakes::run_sync(candles.sender.send(std::move(l))).ok()); }
  void send_volumes(SubList l) { ASSERT_TRUE(fakes::run_sync(volumes.sender.send(std::move(l))).ok()); }

  // Pairs of attempt and connected, in the order emitted. (0, true) announces a live stream, (0,
  // false) its end, and (n, false) with n above 0 the coming retry n.
  std::vector<std::pair<std::uint32_t, bool>> statuses() const {
    std::vector<std::pair<std::uint32_t, bool>> out;
    for (const auto& e : events.named("zuv-ws-status"))
      out.emplace_back(e.payload["attempt"].get<std::uint32_t>(), e.payload["connected"].get<bool>());
    return out;
  }
  std::size_t status_count(std::uint32_t attempt, bool connected) const {
    auto s = statuses();
    return std::count(s.begin(), s.end(), std::make_pair(attempt, connected));
  }
};

// Walks one connection through growing, shrinking and emptied lists; only the differences may be
// sent.
TEST_F(StreamTest, SubscribesByDifferenceAndClosesWhenNothingIsLeft) {
  start(fake.ws_url());
  send_candles(subs({{"BTCUSDT", "1m"}, {"BTCUSDT", "5m"}}));
  // Three frames and not four: both intervals need trades for btc/usd, which are subscribed once.
  ASSERT_TRUE(eventually([&] { return fake.received().size() >= 3; }));
  EXPECT_EQ(texts(fake.received()),
            (std::vector<std::string>{frame("subscribe", "candles", "btc/usd", "1m"),
                                      frame("subscribe", "trades", "btc/usd", ""),
                                      frame("subscribe", "candles", "btc/usd", "5m")}));
  EXPECT_EQ(statuses(), (std::vector<std::pair<std::uint32_t, bool>>{{0, true}}));
  EXPECT_EQ(events.named("zuv-ws-status")[0].text, R"({"attempt":0,"connected":true,"source":"streaming"})");

  // Removing 1m must not unsubscribe the trades, because 5m still uses them.
  send_candles(subs({{"BTCUSDT", "5m"}}));
  ASSERT_TRUE(eventually([&] { return fake.received().size() >= 4; }));
  EXPECT_EQ(fake.received()[3].dump(), frame("unsubscribe", "candles", "btc/usd", "1m"));
  // a new candle list hears again that the stream is up (a page loaded late learns it so)
  ASSERT_TRUE(eventually([&] { return statuses().size() == 2; }));
  EXPECT_EQ(statuses()[1], std::make_pair(0u, true));

  // A volume subscription brings no trades with it, so a single frame follows.
  send_volumes(subs({{"ETHUSDT", "1h"}}));
  ASSERT_TRUE(eventually([&] { return fake.received().size() >= 5; }));
  EXPECT_EQ(fake.received()[4].dump(), frame("subscribe", "volumes", "eth/usd", "1h"));
  EXPECT_TRUE(log.has("info [zuv_ws] volumes sub: eth/usd 1h @ binancef"));

  // Candles gone, volumes stay: the connection stays open.
  send_candles({});
  // With its last interval gone the symbol's trades go as well, which raises the count from 5 to
  // 7.
  ASSERT_TRUE(eventually([&] { return fake.received().size() >= 7; }));
  EXPECT_EQ(fake.received()[5].dump(), frame("unsubscribe", "candles", "btc/usd", "5m"));
  EXPECT_EQ(fake.received()[6].dump(), frame("unsubscribe", "trades", "btc/usd", ""));
  EXPECT_EQ(fake.open_connections(), 1u);

  // Nothing left: our close message, status, clean end without reconnecting.
  send_volumes({});
  ASSERT_TRUE(eventually([&] { return fake.close_messages() == 1; }));
  EXPECT_EQ(fake.received().back().dump(), frame("unsubscribe", "volumes", "eth/usd", "1h"));
  ASSERT_TRUE(eventually([&] { return statuses().size() == 3; }));
  EXPECT_EQ(statuses()[2], std::make_pair(0u, false));
  EXPECT_TRUE(log.has("[zuv_ws] all subs removed — closing connection cleanly"));
  // The absence of a reconnect can only be seen by waiting; 100ms is ten times the first retry
  // delay.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(fake.connections(), 1u);
}

TEST_F(StreamTest, ChannelFramesBecomeEventsAndBadFramesDoNotEndTheSession) {
  start(fake.ws_url());
  send_candles(subs({{"BTCUSDT", "1m"}}));
  send_volumes(subs({{"BTCUSDT", "1m"}}));
  // One candle, one trade and one volume subscription must be active before the server sends
  // anything.
  ASSERT_TRUE(eventually([&] { return fake.active().size() == 3; }));
  fake.send_text("pong");
  fake.send_text(R"({"channel":"trades","data":{"p":1e400}})");  // out of range for the JSON library
  fake.send_text(R"({"channel":"candles","data":)" + std::string(100000, '[') + std::string(100000, ']') + "}");
  fake.send_text(R"({"type":"error","code":"E","message":"m"})");
  // Regular data starts after the bad frames, so its arrival shows that the same session outlived
  // them.
  fake.set_rate(300);
  ASSERT_TRUE(eventually([&] {
    return events.count("zuv-candle-update") && events.count("zuv-trade") && events.count("zuv-volume-update");
  }));
  EXPECT_EQ(events.count("zuv-ws-error"), 1u);
  EXPECT_TRUE(log.has("[zuv_ws] parse error"));
  for (const char* name : {"zuv-candle-update", "zuv-trade", "zuv-volume-update"}) {
    const json p = events.named(name)[0].payload;
    // The source is the name that start gave to the client, and the symbol stays in the stream's
    // form.
    EXPECT_EQ(p["source"], "streaming") << name;
    EXPECT_EQ(p["symbol"], "btc/usd") << name;
    EXPECT_EQ(p["exchange"], "binancef") << name;
    EXPECT_TRUE(p["data"].is_object()) << name;
    if (std::string(name) != "zuv-trade") EXPECT_EQ(p["tf"], "1m") << name;
  }
  EXPECT_EQ(fake.connections(), 1u);
}

// The server sends nothing after the subscriptions, so the 300ms read timeout is what ends the
// connection.
TEST_F(StreamTest, SilentConnectionTimesOutAndReconnects) {
  start(fake.ws_url());
  send_candles(subs({{"BTCUSDT", "1m"}}));
  ASSERT_TRUE(eventually([&] { return fake.connections() == 2; }));
  EXPECT_TRUE(log.has("warning [zuv_ws] read timeout (0.3s) — assuming connection lost"));
  EXPECT_TRUE(log.has("connection error to " + fake.ws_url() + ": read timeout. Attempt 1. Retry in 0.01s..."));
  ASSERT_TRUE(eventually([&] { return statuses().size() >= 4; }));
  auto s = statuses();
  // The attempt number returns to 0 once the reconnect succeeds. Only four entries are compared,
  // because the second connection is just as silent and may already have timed out.
  EXPECT_EQ(std::vector(s.begin(), s.begin() + 4),
            (std::vector<std::pair<std::uint32_t, bool>>{{0, true}, {0, false}, {1, false}, {0, true}}));
}

TEST_F(StreamTest, PingsKeepAQuietConnectionAlive) {
  start(fake.ws_url());
  send_candles(subs({{"BTCUSDT", "1m"}}));
  ASSERT_TRUE(eventually([&] { return fake.active().size() == 2; }));
  // Twelve rounds of 80ms last about 960ms, over three times the read timeout, while each gap
  // stays well below it. The connection survives only if a ping restarts the timer.
  for (int i = 0; i < 12; ++i) {
    fake.send_ping();
    std::this_thread::sleep_for(80ms);
  }
  EXPECT_EQ(fake.connections(), 1u);
  EXPECT_FALSE(log.has("read timeout"));
}

TEST_F(StreamTest, DropReconnectsWithTheNewestListsExactlyOnce) {
  start(fake.ws_url());
  send_candles(subs({{"BTCUSDT", "1m"}, {"ETHUSDT", "5m"}}));
  send_volumes(subs({{"BTCUSDT", "1m"}}));
  // Two candle, two trade and one volume subscription.
  ASSERT_TRUE(eventually([&] { return fake.active().size() == 5; }));
  // Listening stops before the drop; otherwise the client could reconnect before the newer lists
  // are sent.
  fake.stop_listening();
  fake.drop_connections();
  // Lists sent while the server is away are the ones restored.
  send_candles(subs({{"BTCUSDT", "1m"}}));
  // Of the two lists only this one may be restored: SOL has to appear after the reconnect, and ETH
  // must not.
  send_candles(subs({{"BTCUSDT", "1m"}, {"SOLUSDT", "1h"}}));
  // Announcing attempt 2 means that at least one retry has failed while the server was away.
  ASSERT_TRUE(eventually([&] { return status_count(2, false) >= 1; }));
  fake.start_listening();
  ASSERT_TRUE(eventually([&] { return fake.connections() == 2 && fake.active().size() == 5; }));
  // The set of active subscriptions would hide a repeated subscribe; this wait lets one arrive so
  // that the frame count below can show it.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(fake.active(), (std::set<std::string>{"candles|binancef|btc/usd|1m", "candles|binancef|sol/usd|1h",
                                                  "trades|binancef|btc/usd|", "trades|binancef|sol/usd|",
                                                  "volumes|binancef|btc/usd|1m"}));
  EXPECT_EQ(fake.received_on_newest().size(), 5u);  // subscribes only, none twice
  EXPECT_GE(status_count(1, false), 1u);
  // one per connection, and one more for a list that reached the first one before the drop was seen
  EXPECT_GE(status_count(0, true), 2u);
  EXPECT_LE(status_count(0, true), 3u);
}

TEST_F(StreamTest, RefusedUpgradeIsRetriedWithGrowingDelays) {
  fake.refuse_upgrade(true);
  // The key is put in the query to check that logged addresses omit it.
  start(fake.ws_url() + "?api_key=SECRET-KEY");
  send_candles(subs({{"BTCUSDT", "1m"}}));
  // Six announcements are needed to see the delay double and then stop growing: 0.08 would become
  // 0.16 but is held at 0.1, twice.
  ASSERT_TRUE(eventually([&] { return status_count(6, false) == 1; }));
  fake.refuse_upgrade(false);
  ASSERT_TRUE(eventually([&] { return status_count(0, true) == 1; }));
  for (const char* delay : {"Attempt 1. Retry in 0.01s", "Attempt 2. Retry in 0.02s", "Attempt 3. Retry in 0.04s",
                            "Attempt 4. Retry in 0.08s", "Attempt 5. Retry in 0.1s", "Attempt 6. Retry in 0.1s"})
    EXPECT_TRUE(log.has(delay)) << delay;
  EXPECT_TRUE(log.has("connection error to " + fake.ws_url() + ": "));
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("SECRET-KEY"), std::string::npos) << line;
  // attempt 1..6 announced in order before each retry
  std::vector<std::uint32_t> attempts;
  // Entries with attempt 0 mark the start or end of a connection and are left out here.
  for (auto [a, c] : statuses())
    if (!c && a) attempts.push_back(a);
  // A seventh attempt may be announced before the refusal is lifted, so only the first six are
  // compared.
  EXPECT_EQ(std::vector(attempts.begin(), attempts.begin() + 6), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
}

// With nothing subscribed before or after, an empty list causes neither a connection nor a status
// event.
TEST_F(StreamTest, EmptyListsNeverConnect) {
  start(fake.ws_url());
  send_candles({});
  send_volumes({});
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(fake.upgrade_targets().size(), 0u);
  EXPECT_TRUE(events.all().empty());
}

TEST_F(StreamTest, ListWithdrawnBeforeTheTaskRunsSkipsTheConnection) {
  // Both lists queue before the task starts draining.
  send_candles(subs({{"BTCUSDT", "1m"}}));
  send_candles({});
  start(fake.ws_url());
  ASSERT_TRUE(eventually([&] { return statuses().size() == 1; }));
  // Unlike lists that were empty from the start, a withdrawn one is answered with a disconnected
  // status, although no connection was ever made.
  EXPECT_EQ(statuses()[0], std::make_pair(0u, false));
  EXPECT_TRUE(log.has("info [zuv_ws] no active subs — skipping connection, waiting for new subs"));
  EXPECT_EQ(fake.upgrade_targets().size(), 0u);
}

TEST_F(StreamTest, ServerCloseEndsCleanlyWithoutReconnecting) {
  start(fake.ws_url());
  send_candles(subs({{"BTCUSDT", "1m"}}));
  ASSERT_TRUE(eventually([&] { return fake.active().size() == 2; }));
  // A proper close from the server counts as a normal end: status (0, false) and no retry, where a
  // dropped connection would announce attempt 1.
  fake.close_connections();
  ASSERT_TRUE(eventually([&] { return statuses().size() == 2; }));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(fake.connections(), 1u);
  EXPECT_EQ(statuses()[1], std::make_pair(0u, false));
  // A new list connects again.
  send_candles(subs({{"ETHUSDT", "1m"}}));
  // The earlier close ended only the session; the task was still waiting for lists.
  ASSERT_TRUE(eventually([&] { return fake.connections() == 2; }));
}

TEST_F(StreamTest, ClosedCandleChannelEndsTheTaskEvenWhileConnected) {
  start(fake.ws_url());
  send_candles(subs({{"BTCUSDT", "1m"}}));
  ASSERT_TRUE(eventually([&] { return fake.active().size() == 2; }));
  // Replacing the sender destroys the old one and so closes the candle channel. That alone ends
  // the task, although the volume channel is still open.
  candles.sender = SubSender{};
  // The connection is shut with a close message and not just cut off.
  ASSERT_TRUE(eventually([&] { return fake.close_messages() == 1 && fake.open_connections() == 0; }));
  ASSERT_TRUE(eventually([&] { return statuses().size() == 2; }));
  EXPECT_EQ(statuses()[1], std::make_pair(0u, false));
  // The task is gone: its volume channel has no receiver any more.
  ASSERT_TRUE(eventually([&] { return !fakes::run_sync(volumes.sender.send({})).ok(); }));
}

TEST_F(StreamTest, UnansweredHandshakeTimesOutAndSendsNeverHang) {
  // A listener that accepts and never answers.
  boost::asio::io_context io;
  // Port 0 lets the system choose a free port, which is read back for the URL below.
  boost::asio::ip::tcp::acceptor mute(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  // Accepted sockets are kept here because destroying them would close the connection, and the
  // client would then see that and not a timeout.
  std::vector<boost::asio::ip::tcp::socket> held;
  std::thread holder([&] {
    for (int i = 0; i < 3; ++i) held.push_back(mute.accept());
  });
  StreamOptions o = fast_options();
  o.connect_timeout = 100ms;
  start("ws://127.0.0.1:" + std::to_string(mute.local_endpoint().port()) + "/api/v1/ws", o);
  // Each send blocks this thread until it completes, so a client that stopped taking lists while
  // stuck in the handshake would hang the test here.
  for (int i = 0; i < 20; ++i) send_candles(subs({{"BTCUSDT", "1m"}}));
  ASSERT_TRUE(eventually([&] { return log.has("connect timeout (0.1s)"); }));
  // Attempt 2 is announced only after a second try has failed too.
  ASSERT_TRUE(eventually([&] { return status_count(2, false) == 1; }));
  boost::system::error_code ignored;
  mute.close(ignored);
  holder.join();
}

TEST(StreamTls, CertificateAndHostNameAreVerified) {
  auto pki = fakes::make_test_pki();
  auto wrong_name = fakes::make_test_pki({"DNS:other.example"});
  struct Case {
    fakes::TlsIdentity served;
    std::string trusted;
    bool connects;
  } cases[] = {{pki.server, pki.ca_pem, true},
               {pki.server, "", false},
               {wrong_name.server, wrong_name.ca_pem, false}};
  for (auto& c : cases) {
    FakeStream fake(FakeStream::Options{"", c.served, 0});
    App app(ordvane::testing::test_context(), 2);
    EventLog events(app);
    LogCapture log(logs::zuv_ws());
    auto cp = make_sub_channel(app.executor());
    auto vp = make_sub_channel(app.executor());
    StreamOptions o = fast_options();
    // An empty string adds no authority, so the test certificate has no trusted issuer.
    o.extra_ca_pem = c.trusted;
    spawn_ws_client(app.executor(), app, std::move(cp.receiver), std::move(vp.receiver), "streaming", fake.ws_url(), o);
    ASSERT_TRUE(fakes::run_sync(cp.sender.send(subs({{"BTCUSDT", "1m"}}))).ok());
    if (c.connects) {
      EXPECT_TRUE(eventually([&] { return fake.active().size() == 2; }));
      // frames read through the encrypted connection, a block of them at full speed
      fake.set_rate(-1);
      EXPECT_TRUE(eventually([&] { return events.count("zuv-candle-update") >= 300; }));
      // Stops the flood before the case's objects are destroyed.
      fake.set_rate(0);
    } else {
      EXPECT_TRUE(eventually([&] { return log.has("TLS handshake failed"); }));
      // TLS fails before the WebSocket upgrade is sent, so the server counts no connection.
      EXPECT_EQ(fake.connections(), 0u);
    }
  }
}

// ---- the commands and the set-up hook ----

class StreamCommands : public ::testing::Test {
 protected:
  FakeStream fake;
  App app{ordvane::testing::test_context(), 2};
  EventLog events{app};
  // The commands take only a URL or a list, so the short time limits are given to the App before a
  // stream is started.
  void SetUp() override { app.manage(std::make_shared<StreamOptions>(fast_options())); }
  // The extra pair of braces makes `subs` an array holding one object; with one pair fewer the
  // library would build the object itself.
  json list(const char* sym, const char* tf) { return json{{"subs", {{{"symbol", sym}, {"interval", tf}}}}}; }
};

// The streaming commands name the missing init. The zuv command has no init call to point to and
// reports a closed channel.
TEST_F(StreamCommands, StreamingUpdatesNeedInitFirst) {
  auto r = call(app, "update_streaming_subs", list("BTCUSDT", "1m"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Streaming WS not initialized. Call init_streaming_ws first.");
  r = call(app, "update_streaming_volumes_subs", list("BTCUSDT", "1m"));
  EXPECT_EQ(r.error, "Streaming WS not initialized. Call init_streaming_ws first.");
  r = call(app, "update_zuv_stream_subs", list("BTCUSDT", "1m"));
  EXPECT_EQ(r.error, "channel closed");
}

TEST_F(StreamCommands, NewInitReplacesThePreviousTask) {
  ASSERT_TRUE(call(app, "init_streaming_ws", {{"wsUrl", fake.ws_url()}}).ok);
  ASSERT_TRUE(call(app, "update_streaming_subs", list("BTCUSDT", "1m")).ok);
  ASSERT_TRUE(eventually([&] { return fake.active().size() == 2; }));
  fake.set_rate(200);

  // The second init takes over from a stream that is connected and receiving data, which is the
  // harder moment to replace it.
  ASSERT_TRUE(call(app, "init_streaming_ws", {{"wsUrl", fake.ws_url()}}).ok);
  // The first task closes its connection and ends.
  ASSERT_TRUE(eventually([&] { return fake.close_messages() == 1 && fake.open_connections() == 0; }));
  // Sent only after the old connection has gone, so the active set below can hold nothing but the
  // new subscriptions.
  ASSERT_TRUE(call(app, "update_streaming_subs", list("ETHUSDT", "5m")).ok);
  ASSERT_TRUE(eventually([&] { return fake.connections() == 2 && fake.active().size() == 2; }));
  EXPECT_EQ(fake.active(), (std::set<std::string>{"candles|binancef|eth/usd|5m", "trades|binancef|eth/usd|"}));
  EXPECT_EQ(fake.open_connections(), 1u);
  // Live events now come from the new subscription only.
  ASSERT_TRUE(eventually([&] {
    // Events of the old subscription may still be in the record, so the newest one decides when
    // the new stream has taken over.
    auto c = events.named("zuv-candle-update");
    return !c.empty() && c.back().payload["symbol"] == "eth/usd";
  }));
  // Clearing drops the older btc/usd events; one that shows up in the next 50ms would come from a
  // task still running.
  events.clear();
  std::this_thread::sleep_for(50ms);
  for (const auto& e : events.named("zuv-candle-update")) EXPECT_EQ(e.payload["symbol"], "eth/usd");
}

TEST_F(StreamCommands, SetUpStartsTheZuvStreamOnlyWithAKey) {
  auto dir = ordvane::testing::fresh_dir("stream-setup");
  ::setenv("ORDVANE_DATA_DIR", dir.c_str(), 1);
  ::setenv("ORDVANE_ZUV_ORIGIN", fake.origin().c_str(), 1);
  LogCapture log(logs::zuv_ws());

  // Without a key no stream is started, so nothing receives the lists and both commands fail in
  // the same way.
  setup_app(app);  // no key file yet
  auto r = call(app, "update_zuv_stream_subs", list("BTCUSDT", "1m"));
  EXPECT_EQ(r.error, "channel closed");
  EXPECT_EQ(call(app, "update_zuv_volumes_subs", list("BTCUSDT", "1m")).error, "channel closed");

  // Except for the letters, these characters would change the meaning of a query string if they
  // were sent as they are.
  const std::string key = "k y&z+=/?";
  // The blanks around the key have to be trimmed on reading. The temporary stream closes at the
  // end of this statement, so the file is complete before setup_app reads it.
  std::ofstream(dir / "zuv_config.json") << json{{"zuv_api_key", "  " + key + "  "}}.dump();
  FakeStream keyed(FakeStream::Options{key, std::nullopt, 0});
  ::setenv("ORDVANE_ZUV_ORIGIN", keyed.origin().c_str(), 1);
  // A second App is used because the first was already set up without a key.
  App second(ordvane::testing::test_context(), 2);
  second.manage(std::make_shared<StreamOptions>(fast_options()));
  setup_app(second);
  ASSERT_TRUE(call(second, "update_zuv_stream_subs", list("BTCUSDT", "1m")).ok);
  ASSERT_TRUE(eventually([&] { return keyed.active().size() == 2; }))
      << (keyed.upgrade_targets().empty() ? "no upgrade" : keyed.upgrade_targets()[0]) << " "
      << (log.lines().empty() ? "" : log.lines().back());
  // Space becomes %20, & %26, + %2B, = %3D, / %2F and ? %3F, while the letters stay. The padding
  // blanks from the file are gone.
  EXPECT_EQ(keyed.upgrade_targets()[0], "/api/v1/ws?api_key=k%20y%26z%2B%3D%2F%3F");
  ::unsetenv("ORDVANE_DATA_DIR");
  ::unsetenv("ORDVANE_ZUV_ORIGIN");
}

}  // namespace
}  // namespace ordvane::zuv_ws
