// Timings and trust settings of a stream task. The defaults are the
// production values; tests shorten them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace ordvane::zuv_ws {

struct StreamOptions {
  // A session ends when no input at all arrived for this long.
  std::chrono::milliseconds read_timeout{std::chrono::seconds(10)};
  // Resolve, connect, TLS and WebSocket handshakes together.
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
  // Sending our close message when the last subscription goes.
  std::chrono::milliseconds close_timeout{std::chrono::seconds(10)};
  // Reconnection delays are 1, 2, 4, 8, 10, 10, ... of this unit.
  std::chrono::milliseconds backoff_unit{std::chrono::seconds(1)};
  std::uint64_t backoff_cap = 10;
  // PEM certificates trusted besides the system store (tests).
  std::string extra_ca_pem;
};

}  // namespace ordvane::zuv_ws
