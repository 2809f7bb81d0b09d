// Stream tasks: the connection manager `run_ws_client` (one per source, for its
// whole life) and `run_ws_session` (one WebSocket connection of it).
#pragma once

#include <cstdint>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/events.h"
#include "core/executor.h"
#include "zuv_ws/channels.h"
#include "zuv_ws/options.h"
#include "zuv_ws/records.h"

namespace ordvane::zuv_ws {

// The manager's latest lists; a running session writes every list it takes.
struct SessionLists {
  SubList candles;
  SubList volumes;
};

struct SessionResult {
  enum class End {
    Clean,          // server close, or every subscription removed
    Failed,         // error text below; the manager retries
    ChannelClosed,  // the candle channel lost its senders: the task ends
  };
  End end = End::Clean;
  std::string error;
};

boost::asio::awaitable<SessionResult> run_ws_session(EventSink& events, const std::string& url, SubList initial_candles,
                                                     SubList initial_volumes, const std::string& source,
                                                     SubReceiver& candles, SubReceiver& volumes,
                                                     SessionLists& lists, const StreamOptions& options);

// Runs until the candle channel is closed. Must run on a strand (spawn_ws_client).
boost::asio::awaitable<void> run_ws_client(EventSink& events, SubReceiver candles, SubReceiver volumes, std::string source,
                                           std::string url, StreamOptions options = {});

// Starts run_ws_client detached on its own strand of the runtime.
void spawn_ws_client(Executor executor, EventSink& events, SubReceiver candles, SubReceiver volumes,
                     std::string source, std::string url, StreamOptions options = {});

// zuv-ws-status {attempt, connected, source}.
void emit_status(EventSink& events, const std::string& source, std::uint32_t attempt, bool connected);

}  // namespace ordvane::zuv_ws
