/*
 * Runs one WebSocket connection from connect to end. run_ws_session connects, announces the
 * status, sends the initial subscriptions and then starts read_socket, a detached coroutine that
 * fills a shared Inbox. Its loop waits on the two list channels, the inbox and a deadline
 * together, hands new lists to Session and text messages to handle_ws_text. Session remembers what
 * the server was asked for and sends just the differences. The first step that yields a
 * SessionResult ends the run, and Teardown then stops the reader.
 */
#include <map>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "zuv_ws/frames.h"
#include "zuv_ws/inputs.h"
#include "core/log.h"
#include "zuv_ws/stream.h"
#include "zuv_ws/ws_client.h"

namespace ordvane::zuv_ws {

namespace asio = boost::asio;
using boost::system::error_code;
using detail::Inbox;

void emit_status(EventSink& events, const std::string& source, std::uint32_t attempt, bool connected) {
  (void)events.emit("zuv-ws-status", json{{"attempt", attempt}, {"connected", connected}, {"source", source}});
}

namespace {

// Reads the socket for the session (on its strand): every message of one read
// goes to the inbox at once, and gathers there while the session is busy; a
// session that falls far behind holds the reading up (unless it is closing).
asio::awaitable<void> read_socket(std::shared_ptr<WsConnection> conn, std::shared_ptr<Inbox> inbox) {
  std::vector<WsMessage> batch;
  for (;;) {
    co_await conn->read(batch);
    // Nothing useful follows an empty batch, a close or an error, so that batch is still handed
    // over and then the reader leaves.
    const bool last = batch.empty() || batch.back().kind == WsMessage::Kind::Close ||
                      batch.back().kind == WsMessage::Kind::Error;
    inbox->put(std::move(batch));
    // read() appends to the vector it is given, so the moved-from batch is brought back to a known
    // empty state first.
    batch.clear();
    if (last) co_return;
    if (inbox->full()) {
      // Set before suspending, so that the session's side can see that the reader waits for room.
      // An error on room ends the reader without another read.
      inbox->reader_waiting = true;
      auto [ec] = co_await inbox->room.async_receive(asio::as_tuple(asio::use_awaitable));
      if (ec) co_return;
    }
  }
}

SessionResult failed(std::string text) { return {SessionResult::End::Failed, std::move(text)}; }

class Session {
 public:
  Session(EventSink& events, const std::string& source, std::shared_ptr<WsConnection> conn, Inbox& inbox,
          SessionLists& lists, const StreamOptions& options)
      : events_(events), source_(source), conn_(std::move(conn)), inbox_(inbox), lists_(lists), options_(options) {}

  // Sends the initial subscriptions; an error end when a frame fails.
  asio::awaitable<std::optional<SessionResult>> subscribe_initial(const SubList& candles, const SubList& volumes) {
    // emplace doubles as the duplicate check: a key already present sends nothing. btc/usd at 1m
    // and at 5m on one exchange gives two candle frames but a single trades frame, since the trade
    // key has no tf.
    for (const auto& s : candles) {
      if (candles_.emplace(candle_sub_key(s), s).second) {
        bool ok = co_await send(true, Channel::Candles, s);
        if (!ok) co_return failed(last_error_);
      }
      if (trades_.emplace(trade_sub_key(s), s).second) {
        bool ok = co_await send(true, Channel::Trades, s);
        if (!ok) co_return failed(last_error_);
      }
    }
    for (const auto& s : volumes) {
      if (volumes_.emplace(candle_sub_key(s), s).second) {
        log_volumes("sub", s);
        bool ok = co_await send(true, Channel::Volumes, s);
        if (!ok) co_return failed(last_error_);
      }
    }
    co_return std::nullopt;
  }

  // A new candle list: unsubscribe what went, subscribe what came.
  asio::awaitable<std::optional<SessionResult>> candle_update(const SubList& list) {
    lists_.candles = list;
    std::map<CandleKey, WsSub> next_candles;
    std::map<TradeKey, WsSub> next_trades;
    for (const auto& s : list) {
      next_candles.emplace(candle_sub_key(s), s);
      next_trades.emplace(trade_sub_key(s), s);
    }
    // Results of unsubscribes are not checked here. After a failed write the connection refuses
    // later frames with the same error, so a subscribe that follows reports it.
    for (const auto& [k, sub] : candles_)
      if (!next_candles.count(k)) co_await send(false, Channel::Candles, sub);
    for (const auto& [k, sub] : trades_)
      if (!next_trades.count(k)) co_await send(false, Channel::Trades, sub);
    // After the first failed subscribe, ok short-circuits the rest of both loops, and last_error_
    // still holds that failure's text.
    bool ok = true;
    for (const auto& [k, sub] : next_candles)
      if (ok && !candles_.count(k)) ok = co_await send(true, Channel::Candles, sub);
    for (const auto& [k, sub] : next_trades)
      if (ok && !trades_.count(k)) ok = co_await send(true, Channel::Trades, sub);
    // The maps are replaced after the sends because the loops above compare old with new. On
    // failure they may name subscriptions that were never sent, which does no harm as the session
    // ends with them.
    candles_ = std::move(next_candles);
    trades_ = std::move(next_trades);
    if (!ok) co_return failed(last_error_);
    std::optional<SessionResult> r = co_await closing_check();
    co_return r;
  }

  asio::awaitable<std::optional<SessionResult>> volume_update(const SubList& list) {
    lists_.volumes = list;
    std::map<CandleKey, WsSub> next;
    for (const auto& s : list) next.emplace(candle_sub_key(s), s);
    for (const auto& [k, sub] : volumes_)
      if (!next.count(k)) {
        log_volumes("unsub", sub);
        co_await send(false, Channel::Volumes, sub);
      }
    bool ok = true;
    for (const auto& [k, sub] : next)
      if (ok && !volumes_.count(k)) {
        log_volumes("sub", sub);
        ok = co_await send(true, Channel::Volumes, sub);
      }
    volumes_ = std::move(next);
    if (!ok) co_return failed(last_error_);
    std::optional<SessionResult> r = co_await closing_check();
    co_return r;
  }

  // Our own end: close message, status, then the given result.
  asio::awaitable<SessionResult> close_and_end(SessionResult::End end) {
    // what is queued goes unhandled, and the reader reads on to the server's close
    inbox_.stop_holding();
    // This can take up to close_timeout; the disconnected status and the result follow it, so the
    // manager does not go on while the close is under way.
    co_await conn_->close(options_.close_timeout);
    emit_status(events_, source_, 0, false);
    co_return SessionResult{end, {}};
  }

 private:
  // Ends the session once nothing is left in any of the three maps. An empty candle list alone is
  // not enough: with volumes still subscribed, the session carries on. Called after the maps take
  // their new contents.
  asio::awaitable<std::optional<SessionResult>> closing_check() {
    if (!candles_.empty() || !trades_.empty() || !volumes_.empty()) co_return std::nullopt;
    logs::zuv_ws().info("[zuv_ws] all subs removed — closing connection cleanly");
    SessionResult r = co_await close_and_end(SessionResult::End::Clean);
    co_return r;
  }

  static void log_volumes(const char* what, const WsSub& s) {
    logs::zuv_ws().info("[zuv_ws] volumes {}: {} {} @ {}", what, s.api_symbol, s.tf, s.exchange);
  }

  asio::awaitable<bool> send(bool subscribe, Channel channel, const WsSub& sub) {
    std::string text = subscription_frame(subscribe, channel, sub);
    auto sent = co_await conn_->write_text(std::move(text));
    // Kept as a member because callers get just a bool back and build the Failed result from this
    // text.
    if (!sent) last_error_ = sent.error();
    co_return sent.ok();
  }

  EventSink& events_;
  // Held by reference, like the events, lists and options, so the caller's objects must outlive
  // the session, including while its coroutines are suspended.
  const std::string& source_;
  std::shared_ptr<WsConnection> conn_;
  Inbox& inbox_;
  SessionLists& lists_;
  const StreamOptions& options_;
  // What is subscribed on the server, by key (the sub gives the unsubscribe frame).
  std::map<CandleKey, WsSub> candles_, volumes_;
  std::map<TradeKey, WsSub> trades_;
  std::string last_error_;
};

}  // namespace

asio::awaitable<SessionResult> run_ws_session(EventSink& events, const std::string& url, SubList initial_candles,
                                              SubList initial_volumes, const std::string& source,
                                              SubReceiver& candles, SubReceiver& volumes, SessionLists& lists,
                                              const StreamOptions& options) {
  auto opened = co_await ws_connect(url, options);
  // No status is emitted for a connection that never opened; the caller learns of it through the
  // Failed result.
  if (!opened) co_return failed(opened.error());
  std::shared_ptr<WsConnection> conn = std::move(opened).value();
  auto ex = co_await asio::this_coro::executor;
  auto inbox = std::make_shared<Inbox>(ex);
  // Whatever way the session ends, the reader stops and the socket goes.
  struct Teardown {
    // The detached reader holds its own shared copies, so both objects stay alive until it has
    // returned, even when this coroutine's frame is gone first.
    std::shared_ptr<WsConnection> conn;
    std::shared_ptr<Inbox> inbox;
    ~Teardown() {
      inbox->close();
      conn->abort();
    }
  } teardown{conn, inbox};

  emit_status(events, source, 0, true);
  Session session(events, source, conn, *inbox, lists, options);
  {
    std::optional<SessionResult> end = co_await session.subscribe_initial(initial_candles, initial_volumes);
    if (end) {
      SessionResult r = std::move(*end);
      co_return r;
    }
  }

  // Started after the initial subscriptions, so a failure there returns with no reader running. It
  // shares this coroutine's executor, which must be a strand because the inbox and connection are
  // used from both sides without locks.
  asio::co_spawn(ex, read_socket(conn, inbox), asio::detached);

  asio::steady_timer deadline(ex);
  for (;;) {
    // Computed afresh on each pass, so a new subscription list puts the timeout off just as a
    // message does. Server pings count too, since the connection reports them as messages of kind
    // Other.
    const auto until = std::chrono::steady_clock::now() + options.read_timeout;
    detail::Inputs in = co_await detail::wait_inputs(candles, volumes, inbox.get(), &deadline, until);
    // Lists first: the manager's lists always hold the newest ones.
    if (in.candles) lists.candles = *in.candles;
    if (in.volumes) lists.volumes = *in.volumes;
    // A closed candle channel takes precedence: lists and messages picked up in the same pass are
    // not acted on, though the lists are already stored.
    if (in.candles_closed) {
      logs::zuv_ws().info("[zuv_ws][{}] subscription channel closed — ending stream task", source);
      SessionResult r = co_await session.close_and_end(SessionResult::End::ChannelClosed);
      co_return r;
    }
    if (in.candles) {
      std::optional<SessionResult> end = co_await session.candle_update(*in.candles);
      if (end) {
        SessionResult r = std::move(*end);
        co_return r;
      }
      // A page that loaded after the socket came up missed the first status: each
      // new list of candles it sends hears again that the stream is connected.
      if (!in.candles->empty()) emit_status(events, source, 0, true);
    }
    if (in.volumes) {
      std::optional<SessionResult> end = co_await session.volume_update(*in.volumes);
      if (end) {
        SessionResult r = std::move(*end);
        co_return r;
      }
    }
    // Messages are handled in arrival order, so text that came before a close or an error in the
    // same batch is still delivered.
    for (WsMessage& m : in.messages) {
      switch (m.kind) {
        case WsMessage::Kind::Text: handle_ws_text(events, m.text, source); break;
        case WsMessage::Kind::Other: break;
        // The default result is Clean with no error text, which tells a server close apart from a
        // failure.
        case WsMessage::Kind::Close: emit_status(events, source, 0, false); co_return SessionResult{};
        case WsMessage::Kind::Error: {
          emit_status(events, source, 0, false);
          co_return failed(std::move(m.text));
        }
      }
    }
    // Input that arrives together with the deadline wins; the session fails when the wait brought
    // nothing but the timeout.
    if (!in.any() && in.timed_out) {
      logs::zuv_ws().warn("[zuv_ws] read timeout ({}s) — assuming connection lost",
                          logs::seconds_text(options.read_timeout));
      emit_status(events, source, 0, false);
      co_return failed("read timeout");
    }
  }
}

}  // namespace ordvane::zuv_ws
