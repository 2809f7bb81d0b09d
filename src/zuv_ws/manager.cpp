/*
 * Runs one stream task for its whole life: it waits until there is a subscription, runs a session,
 * and decides from the way that ended whether to wait again, retry or stop. The latest lists are
 * kept across sessions, so a retry starts with them. Failed sessions are followed by a growing
 * sleep, and the loss of the candle senders ends the task. Spawning gives the task its own strand
 * and reports an exception that escapes from it.
 */
#include <algorithm>
#include <exception>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "zuv_ws/inputs.h"
#include "core/log.h"
#include "zuv_ws/stream.h"
#include "zuv_ws/ws_client.h"

namespace ordvane::zuv_ws {

namespace asio = boost::asio;

namespace {

// Takes every list already queued; the last one wins. False once the channel
// has lost its senders.
bool drain(SubReceiver& rx, SubList& list) {
  for (;;) {
    switch (rx.try_receive(list)) {
      // This continues the for loop, so queued lists A and B leave B in list; with nothing queued,
      // list keeps its old value.
      case SubReceiver::Try::Got: continue;
      case SubReceiver::Try::Empty: return true;
      case SubReceiver::Try::Closed: return false;
    }
  }
}

}  // namespace

asio::awaitable<void> run_ws_client(EventSink& events, SubReceiver candles, SubReceiver volumes, std::string source,
                                    std::string url, StreamOptions options) {
  SessionLists lists;
  std::uint64_t backoff = 1;
  std::uint32_t attempt = 0;
  bool reconnect_pending = false;
  const std::string shown_url = url_without_query(url);
  asio::steady_timer sleep(co_await asio::this_coro::executor);

  for (;;) {
    // After a failed session the kept lists are still wanted, so the wait for new ones is skipped.
    if (!reconnect_pending) {
      detail::Inputs in = co_await detail::wait_inputs(candles, volumes, nullptr, nullptr);
      // Only the candle channel decides the end of the task; a closed volume channel does not stop
      // it.
      if (in.candles_closed) co_return;
      if (in.candles) lists.candles = std::move(*in.candles);
      if (in.volumes) lists.volumes = std::move(*in.volumes);
      if (lists.candles.empty() && lists.volumes.empty()) continue;
    }
    reconnect_pending = false;
    // A task whose senders are gone ends here too, instead of reconnecting for ever.
    if (!drain(candles, lists.candles)) co_return;
    if (volumes) drain(volumes, lists.volumes);

    if (lists.candles.empty() && lists.volumes.empty()) {
      logs::zuv_ws().info("[zuv_ws] no active subs — skipping connection, waiting for new subs");
      emit_status(events, source, 0, false);
      backoff = 1;
      attempt = 0;
      continue;
    }
    if (attempt > 0) emit_status(events, source, attempt, false);

    // Copied, because the session takes over its starting lists while the kept ones may be needed
    // for a retry.
    SubList initial_candles = lists.candles;
    SubList initial_volumes = lists.volumes;
    SessionResult r = co_await run_ws_session(events, url, std::move(initial_candles), std::move(initial_volumes), source,
                                              candles, volumes, lists, options);
    if (r.end == SessionResult::End::ChannelClosed) co_return;
    // reconnect_pending stays false here, so the loop waits for a new list instead of connecting
    // again at once.
    if (r.end == SessionResult::End::Clean) {
      backoff = 1;
      attempt = 0;
      continue;
    }
    ++attempt;
    // The delay uses the value from before the doubling below: with a unit of one second and a cap
    // of 30, failures in a row wait 1, 2, 4, 8, 16, 30 and 30 seconds.
    const auto delay = options.backoff_unit * backoff;
    logs::zuv_ws().warn("[zuv_ws][{}] connection error to {}: {}. Attempt {}. Retry in {}s...", source, shown_url,
                        r.error, attempt, logs::seconds_text(delay));
    sleep.expires_after(delay);
    // as_tuple returns a timer error as a value, so it does not throw out of the loop.
    co_await sleep.async_wait(asio::as_tuple(asio::use_awaitable));
    backoff = std::min<std::uint64_t>(backoff * 2, options.backoff_cap);
    reconnect_pending = true;
  }
}

void spawn_ws_client(Executor executor, EventSink& events, SubReceiver candles, SubReceiver volumes,
                     std::string source, std::string url, StreamOptions options) {
  // A task that ends by a failure says so, in the log and with a status the
  // interface sees, instead of going quiet.
  std::string name = source;
  // The strand keeps the task's handlers from running at the same time on an executor with several
  // threads. The completion handler holds events by reference, so the sink must outlive the task,
  // and it has its own copy of the name because source is moved away.
  asio::co_spawn(asio::make_strand(executor),
                 run_ws_client(events, std::move(candles), std::move(volumes), std::move(source), std::move(url),
                               std::move(options)),
                 [&events, name](std::exception_ptr failure) {
                   if (!failure) return;
                   std::string what = "unknown failure";
                   try {
                     std::rethrow_exception(failure);
                   } catch (const std::exception& e) {
                     what = e.what();
                   } catch (...) {
                   }
                   logs::zuv_ws().error("[zuv_ws][{}] stream task ended: {}", name, what);
                   emit_status(events, name, 0, false);
                 });
}

}  // namespace ordvane::zuv_ws
