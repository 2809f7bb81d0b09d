// Waiting on several inputs of a stream task at once (internal to zuv_ws).
#pragma once

#include <optional>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/steady_timer.hpp>

#include "zuv_ws/channels.h"
#include "zuv_ws/ws_client.h"

namespace ordvane::zuv_ws::detail {

using Signal = boost::asio::experimental::channel<void(boost::system::error_code)>;

// Messages read from the socket and not yet handled, shared by the reader and
// the session on the session's strand. Whatever the reader has gathered while
// the session was busy is handed over at once, in arrival order.
struct Inbox {
  explicit Inbox(const boost::asio::any_io_executor& ex) : wake(ex, 1), room(ex, 1) {}
  // Messages held before the reader waits for the session to take them.
  static constexpr std::size_t kMaxPending = 512;

  // The reader's side: queues the messages of one read, waking the session when it waits.
  void put(std::vector<WsMessage>&& messages);
  // True when the reader should wait for `room` before its next read.
  bool full() const { return !closing && pending.size() >= kMaxPending; }
  // The session is closing: what is queued is dropped, and the reader no
  // longer waits for room.
  void stop_holding();
  // The session's side: every queued message.
  std::vector<WsMessage> take();
  void close();

  std::vector<WsMessage> pending;
  bool signalled = false;       // a wake-up is on its way
  bool reader_waiting = false;  // the reader waits on `room`
  bool closing = false;
  Signal wake, room;
};

// What one wait brought; several inputs may have come at once, none is lost.
struct Inputs {
  std::vector<WsMessage> messages;
  std::optional<SubList> candles;
  std::optional<SubList> volumes;
  bool candles_closed = false;
  bool volumes_closed = false;
  bool timed_out = false;
  bool any() const { return !messages.empty() || candles || volumes || candles_closed || volumes_closed; }
};

// Waits for a list on either channel, and, when given, socket messages or the
// deadline. A closed volume channel is not waited on; a closed candle channel
// is reported at once.
// The deadline timer is armed (at `until`) only when nothing is ready.
boost::asio::awaitable<Inputs> wait_inputs(SubReceiver& candles, SubReceiver& volumes, Inbox* inbox,
                                           boost::asio::steady_timer* deadline,
                                           std::chrono::steady_clock::time_point until = {});

}  // namespace ordvane::zuv_ws::detail
