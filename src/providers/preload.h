// Asks a self-hosted streaming server to load a symbol's recent history ahead of
// use, reporting "loading" and then "done" or "error".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/events.h"
#include "core/outcome.h"

namespace ordvane::providers {

struct PreloadRequest {
  std::string server_url;
  std::string exchange;
  std::string symbol;
  std::string tf;
  std::int64_t days = 0;
};

// "{base}/api/v1/preload?exchange=..&symbol=..&tf=..&days=..", the base without
// its trailing slashes and the days capped at 7.
std::string preload_url(const PreloadRequest& request);

// Emits `preload-progress` with "loading", then "done" or "error". Answers the
// server's JSON reply (null when the body is empty or no JSON), or
// "Preload request error: {}" / "Preload failed: HTTP {}".
boost::asio::awaitable<Outcome<nlohmann::json>> preload_symbol(PreloadRequest request, EventSink& events);

}  // namespace ordvane::providers
