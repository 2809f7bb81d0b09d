// Connectors: the Provider interface that every market-data connector offers,
// and the registry that maps connector ids to shared providers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/outcome.h"
#include "providers/rwlock.h"
#include "zuv_client/records.h"

namespace ordvane::providers {

template <class T>
using Async = boost::asio::awaitable<Outcome<T>>;

using json = nlohmann::json;
using zuv_client::Candle;
using zuv_client::FlatHeatmap;
using zuv_client::MarketEntry;
using zuv_client::ZuvOhlcCandle;
using zuv_client::ZuvStat;
using zuv_client::ZuvVolume;

// What a connector can deliver. The backend never reads these; they describe
// the connector to whoever asks.
struct ProviderCapabilities {
  bool candles = false;
  bool cluster_volumes = false;
  bool heatmap = false;
  bool open_interest = false;
  bool bar_stats = false;
  bool orderbook = false;
  bool ratios = false;
  bool funding = false;
  bool trade_history = false;
};

// The pace a connector asks for (not enforced by the backend).
struct RateLimit {
  std::uint32_t min_delay_ms = 0;
  std::uint32_t requests_per_minute = 0;
};

// A market-data connector. Times of the series operations are Unix seconds; an
// absent exchange means the connector's default exchange. Failures are the
// connector's error texts.
class Provider {
 public:
  virtual ~Provider() = default;

  virtual std::string id() const = 0;
  virtual std::string name() const = 0;
  virtual ProviderCapabilities capabilities() const = 0;
  virtual RateLimit rate_limit() const = 0;
  virtual std::optional<std::string> endpoint() const = 0;
  virtual Async<void> configure(std::string settings) const = 0;
  virtual Async<bool> test_connection() const = 0;
  virtual Async<std::vector<MarketEntry>> fetch_symbols() const = 0;
  virtual Async<std::vector<MarketEntry>> fetch_symbols_all() const = 0;
  virtual Async<double> get_tick_size(std::string symbol) const = 0;
  virtual Async<std::vector<Candle>> fetch_candles(std::string symbol, std::string interval, std::int64_t from,
                                                   std::int64_t to, std::optional<std::uint64_t> cache_bust,
                                                   std::optional<std::string> exchange) const = 0;
  virtual Async<std::vector<ZuvVolume>> fetch_volumes(std::string symbol, std::string interval, std::int64_t from,
                                                      std::int64_t to, std::optional<std::uint64_t> cache_bust,
                                                      std::optional<std::string> exchange) const = 0;
  virtual Async<std::vector<FlatHeatmap>> fetch_heatmap(std::string symbol, std::string interval, std::int64_t from,
                                                        std::int64_t to, std::optional<std::uint64_t> cache_bust,
                                                        std::optional<std::string> exchange) const = 0;
  virtual Async<std::vector<ZuvOhlcCandle>> fetch_oi(std::string symbol, std::string interval, std::int64_t from,
                                                     std::int64_t to, std::optional<std::uint64_t> cache_bust,
                                                     std::optional<std::string> exchange) const = 0;
  virtual Async<std::vector<ZuvStat>> fetch_stats(std::string symbol, std::string interval, std::int64_t from,
                                                  std::int64_t to, std::optional<std::uint64_t> cache_bust,
                                                  std::optional<std::string> exchange) const = 0;
  virtual Async<json> fetch_orderbook(std::string symbol, std::optional<std::string> exchange,
                                      std::optional<std::uint32_t> levels) const = 0;
  virtual Async<json> fetch_ratios(std::string symbol, std::optional<std::string> period,
                                   std::optional<std::uint32_t> limit, std::optional<std::string> ratio_type,
                                   std::optional<std::string> exchange, std::optional<std::int64_t> from,
                                   std::optional<std::int64_t> to) const = 0;
  virtual Async<std::vector<json>> fetch_funding(std::string symbol, std::optional<std::uint32_t> limit,
                                                 std::optional<std::string> exchange) const = 0;
  virtual Async<std::vector<json>> fetch_liquidations(std::string symbol, std::string interval, std::int64_t from,
                                                      std::int64_t to, std::optional<std::string> exchange) const = 0;
};

using SharedProvider = std::shared_ptr<const Provider>;

// Connector id (compared byte for byte) to provider, behind an asynchronous
// read-write lock. The lock is held only for one look-up or one insert, never
// while a provider operation runs.
class ProviderRegistry {
 public:
  // Keyed by each provider's id in list order; a later provider replaces an
  // earlier one of the same id.
  ProviderRegistry(boost::asio::any_io_executor executor, std::vector<SharedProvider> providers);

  // A new reference to the provider under exactly this id, or null.
  boost::asio::awaitable<SharedProvider> get(std::string id) const;
  // Inserts under the provider's id, replacing any provider of that id.
  boost::asio::awaitable<void> register_provider(SharedProvider provider);

 private:
  mutable AsyncRwLock lock_;
  std::unordered_map<std::string, SharedProvider> providers_;
};

// The id and name of a registered self-hosted streaming server.
inline constexpr const char* kStreamingId = "streaming";
inline constexpr const char* kStreamingName = "Streaming Server";

// Checks a streaming server's address before it is registered: an http(s) or
// ws(s) URL with a host, free of spaces and control characters.
Outcome<void> check_server_url(std::string_view url);

}  // namespace ordvane::providers
