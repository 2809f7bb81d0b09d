// The markets list of /api/v1/markets, held in one process-wide cache per base
// URL and reused while younger than 300 seconds.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/outcome.h"
#include "zuv_client/records.h"

namespace ordvane::zuv_client {

struct MarketsRecord {
  std::string base_url;
  std::vector<MarketEntry> default_entries;
  std::vector<MarketEntry> all_entries;
  std::chrono::steady_clock::time_point loaded_at;
  std::unordered_set<std::string> known_pairs;
  std::unordered_map<std::string, double> tick_sizes;
  std::unordered_map<std::string, std::string> tickers;
};

// The record for the base URL: the cached one while fresh, else a new load
// (which then replaces the cached record). Readers use the record they got, so
// a concurrent load for another base URL never answers for this one.
boost::asio::awaitable<Outcome<std::shared_ptr<const MarketsRecord>>> load_markets(
    const std::optional<std::string>& base_url);

boost::asio::awaitable<Outcome<std::unordered_set<std::string>>> fetch_markets(std::optional<std::string> base_url);
boost::asio::awaitable<Outcome<std::vector<MarketEntry>>> default_markets(std::optional<std::string> base_url);
boost::asio::awaitable<Outcome<std::vector<MarketEntry>>> all_markets(std::optional<std::string> base_url);
boost::asio::awaitable<Outcome<double>> get_tick_size(std::optional<std::string> base_url, std::string symbol);

std::string exchange_display_name(std::string_view id);

// Builds a record from a markets reply body ("error decoding response body" when
// it is no valid markets reply).
Outcome<MarketsRecord> parse_markets(std::string_view body, std::string base_url);

// For tests: drop the cached record, or make it older.
void reset_markets_cache();
void age_markets_cache(std::chrono::milliseconds by);

}  // namespace ordvane::zuv_client
