// The endpoint requests of the Zuv REST API client.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/outcome.h"
#include "zuv_client/frame.h"
#include "zuv_client/records.h"

namespace ordvane::zuv_client {

template <class T>
using Async = boost::asio::awaitable<Outcome<T>>;

// Series (one request each; Window carries base URL, symbol, timeframe, span,
// cache bust and exchange).
Async<std::vector<Candle>> fetch_candles(Window w);
Async<std::vector<ZuvVolume>> fetch_volumes(Window w);
Async<std::vector<ZuvOhlcCandle>> fetch_oi(Window w);
Async<std::vector<ZuvStat>> fetch_stats(Window w);
Async<std::vector<FlatHeatmap>> fetch_heatmap(Window w);

std::vector<Candle> to_candles(std::vector<ZuvCandle> records, std::int64_t tf_secs);

// Long windows as consecutive chunks merged by time (no duplicates, sorted).
Async<std::vector<Candle>> fetch_candles_chunked(Window w);
Async<std::vector<ZuvOhlcCandle>> fetch_oi_chunked(Window w);
Async<std::vector<ZuvVolume>> fetch_volumes_chunked(Window w);
// Chunk length of the volumes operation for a base URL and timeframe seconds.
std::int64_t volume_chunk_seconds(bool with_base, std::int64_t tf_secs);

// Side data, passed on as JSON values.
Async<nlohmann::json> fetch_orderbook(std::optional<std::string> base_url, std::string symbol,
                                      std::optional<std::string> exchange, std::optional<std::uint32_t> levels);
Async<nlohmann::json> fetch_ratios(std::optional<std::string> base_url, std::string symbol,
                                   std::optional<std::string> period, std::optional<std::uint32_t> limit,
                                   std::optional<std::string> ratio_type, std::optional<std::string> exchange,
                                   std::optional<std::int64_t> from, std::optional<std::int64_t> to);
Async<std::vector<nlohmann::json>> fetch_funding(std::optional<std::string> base_url, std::string symbol,
                                                 std::optional<std::uint32_t> limit,
                                                 std::optional<std::string> exchange);
Async<std::vector<nlohmann::json>> fetch_liquidations(std::optional<std::string> base_url, std::string symbol,
                                                      std::string interval, std::int64_t from, std::int64_t to,
                                                      std::optional<std::string> exchange);

// The span of a command in milliseconds as Unix seconds: [start/1000, end/1000 + 1].
inline std::int64_t span_from(std::int64_t start_ms) { return start_ms / 1000; }
inline std::int64_t span_to(std::int64_t end_ms) { return end_ms / 1000 + 1; }

}  // namespace ordvane::zuv_client
