// Waiting on several inputs of a stream task at once (internal to zuv_ws).
#pragma once

#include <optional>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/steady_timer.hpp>

#include "zuv_ws/channels.h"
#include "zuv_ws/ws_client.h"

namespace ordvane::zuv_ws::detail {

using MessageChannel = boost::asio::experimental::channel<void(boost::system::error_code, WsMessage)>;

// What one wait brought; several inputs may have come at once, none is lost.
struct Inputs {
  std::optional<WsMessage> message;
  std::optional<SubList> candles;
  std::optional<SubList> volumes;
  bool candles_closed = false;
  bool volumes_closed = false;
  bool timed_out = false;
  bool any() const { return message || candles || volumes || candles_closed || volumes_closed; }
};

// Waits for a list on either channel, and, when given, a socket message or the
// deadline. A closed volume channel is not waited on; a closed candle channel
// is reported at once.
boost::asio::awaitable<Inputs> wait_inputs(SubReceiver& candles, SubReceiver& volumes, MessageChannel* messages,
                                           boost::asio::steady_timer* deadline);

}  // namespace ordvane::zuv_ws::detail
