// Stream subscription commands and the integrity commands.
#include <mutex>
#include <utility>

#include "integrity/integrity.h"
#include "app/commands.h"
#include "zuv_ws/channels.h"
#include "zuv_ws/stream.h"

namespace ordvane {

namespace {

using zuv_ws::StreamSenders;
using zuv_ws::SubSender;

// The senders of the newest streaming-server task: two slots, each behind its
// own lock, held only to copy or swap a sender.
struct StreamingSenders {
  // The two locks are never held together, so a caller working on the candle slot doesn't wait for
  // one on the volume slot.
  std::mutex candles_mutex;
  SubSender candles;
  std::mutex volumes_mutex;
  SubSender volumes;
};

// Creates the slots on first use. The function-wide mutex makes the lookup and the registration
// one step, so two commands arriving together get the same object instead of one replacing the
// other's.
std::shared_ptr<StreamingSenders> streaming_senders(App& app) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  auto s = app.state<StreamingSenders>();
  if (!s) {
    s = std::make_shared<StreamingSenders>();
    app.manage(s);
  }
  return s;
}

zuv_ws::StreamOptions stream_options(App& app) {
  auto o = app.state<zuv_ws::StreamOptions>();
  return o ? *o : zuv_ws::StreamOptions{};
}

// The list is moved into the channel, and the send's outcome is unwrapped before the null reply,
// so a failed send is not reported as success.
boost::asio::awaitable<json> send_list(const SubSender& sender, const Args& args) {
  zuv_ws::SubList list = zuv_ws::to_ws_subs(args.list("subs"));
  auto sent = co_await sender.send(std::move(list));
  std::move(sent).take();
  co_return nullptr;
}

// Serves both commands on the senders registered by setup_app; volumes picks the volume sender
// over the candle one.
boost::asio::awaitable<json> update_zuv(App& app, Args args, bool volumes) {
  auto senders = app.state<StreamSenders>();
  // Unregistered senders give the same text as a send whose receivers are gone.
  if (!senders) throw CommandError("channel closed");
  json r = co_await send_list(volumes ? senders->volumes : senders->candles, args);
  co_return r;
}

// Works like update_zuv, but on the replaceable slots, which may still be empty.
boost::asio::awaitable<json> update_streaming(App& app, Args args, bool volumes) {
  auto slots = streaming_senders(app);
  SubSender sender;
  {
    // Copies the sender out and releases the lock before the co_await: a mutex held across a
    // suspension would block init_streaming_ws, and the coroutine might resume on another thread.
    std::lock_guard lock(volumes ? slots->volumes_mutex : slots->candles_mutex);
    sender = volumes ? slots->volumes : slots->candles;
  }
  // The slot stays empty until init_streaming_ws has filled it.
  if (!sender) throw CommandError("Streaming WS not initialized. Call init_streaming_ws first.");
  json r = co_await send_list(sender, args);
  co_return r;
}

}  // namespace

void bind_stream_commands(CommandTable& t) {
  t.bind("update_zuv_stream_subs",
         TaskBody([](App& app, Args args) { return update_zuv(app, std::move(args), false); }));
  t.bind("update_zuv_volumes_subs",
         TaskBody([](App& app, Args args) { return update_zuv(app, std::move(args), true); }));
  t.bind("update_streaming_subs",
         TaskBody([](App& app, Args args) { return update_streaming(app, std::move(args), false); }));
  t.bind("update_streaming_volumes_subs",
         TaskBody([](App& app, Args args) { return update_streaming(app, std::move(args), true); }));

  t.bind("init_streaming_ws", TaskBody([](App& app, Args args) -> boost::asio::awaitable<json> {
           auto candles = zuv_ws::make_sub_channel(app.executor());
           auto volumes = zuv_ws::make_sub_channel(app.executor());
           // The new task is spawned before the slots change, so an exception up to this point
           // leaves the previous senders in place.
           zuv_ws::spawn_ws_client(app.executor(), app, std::move(candles.receiver), std::move(volumes.receiver),
                                   "streaming", args.text("wsUrl"), stream_options(app));
           // The previous task loses its senders here and winds down.
           auto slots = streaming_senders(app);
           // Declared outside the locked blocks so that the old senders are destroyed only after
           // both locks are released.
           SubSender old_candles, old_volumes;
           {
             std::lock_guard lock(slots->candles_mutex);
             old_candles = std::exchange(slots->candles, std::move(candles.sender));
           }
           {
             std::lock_guard lock(slots->volumes_mutex);
             old_volumes = std::exchange(slots->volumes, std::move(volumes.sender));
           }
           co_return nullptr;
         }));

  t.bind("update_integrity_subs", TaskBody([](App& app, Args args) -> boost::asio::awaitable<json> {
           auto state = app.state<integrity::IntegrityState>();
           // Without registered state the list is dropped and the reply is still null.
           if (state) state->replace_subs(integrity::integrity_subs_from_json(args.list("subs")));
           co_return nullptr;
         }));

  t.bind("start_integrity_checker", TaskBody([](App& app, Args) -> boost::asio::awaitable<json> {
           if (auto state = app.state<integrity::IntegrityState>()) {
             auto o = app.state<integrity::IntegrityOptions>();
             // Options registered on the app replace the defaults; the checker shares the state
             // that update_integrity_subs changes.
             integrity::spawn_integrity_checker(app.executor(), app, state, o ? *o : integrity::IntegrityOptions{});
           }
           co_return nullptr;
         }));
}

}  // namespace ordvane
