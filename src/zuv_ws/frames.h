// Text messages of a stream server turned into interface events, and the
// subscription frames we send.
#pragma once

#include <string>
#include <string_view>

#include "core/events.h"
#include "zuv_ws/records.h"

namespace ordvane::zuv_ws {

// One incoming text message: at most one of zuv-ws-error, zuv-trade,
// zuv-candle-update or zuv-volume-update; anything unreadable is logged and dropped.
void handle_ws_text(EventSink& events, std::string_view text, const std::string& source);

enum class Channel { Candles, Trades, Volumes };

// {"channel":..,"exchange":..,"symbol":..,"tf":..,"type":..}, compact, keys
// ascending; trades carry no tf.
std::string subscription_frame(bool subscribe, Channel channel, const WsSub& sub);

}  // namespace ordvane::zuv_ws
