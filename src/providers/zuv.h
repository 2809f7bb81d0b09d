// The Zuv connector: every operation is one call of the market-data API client,
// with the connector's endpoint as the base URL (none: the Zuv API host).
#pragma once

#include <optional>
#include <string>

#include "providers/mod.h"

namespace ordvane::providers {

// Implements the Provider interface for one market-data server, either the default host or an
// endpoint given at creation. An instance holds just an id, a display name and an optional
// endpoint; the constructor that takes all three is private, so outside code goes through the
// default constructor or with_endpoint. The operations are const and return Async results, so no
// call changes these members and the class asks for no order among them. Being final, it cannot be
// derived from, and callers can hold it as a Provider.
class ZuvProvider final : public Provider {
 public:
  // The built-in connector: id "zuv", name "ZUV", no endpoint.
  ZuvProvider();
  // A server of its own; every trailing "/" of the endpoint is removed.
  static ZuvProvider with_endpoint(std::string id, std::string name, std::string endpoint);

  std::string id() const override { return id_; }
  std::string name() const override { return name_; }
  ProviderCapabilities capabilities() const override;
  RateLimit rate_limit() const override;
  // Nothing for the built-in connector, so a caller must check before reading the text.
  std::optional<std::string> endpoint() const override { return endpoint_; }
  Async<void> configure(std::string settings) const override;
  Async<bool> test_connection() const override;
  Async<std::vector<MarketEntry>> fetch_symbols() const override;
  Async<std::vector<MarketEntry>> fetch_symbols_all() const override;
  Async<double> get_tick_size(std::string symbol) const override;
  // Arguments come by value, so a call works on its own copies and does not depend on the caller's
  // strings. symbol and interval share a type, as do from and to, so a swapped pair still
  // compiles.
  Async<std::vector<Candle>> fetch_candles(std::string symbol, std::string interval, std::int64_t from,
                                           std::int64_t to, std::optional<std::uint64_t> cache_bust,
                                           std::optional<std::string> exchange) const override;
  Async<std::vector<ZuvVolume>> fetch_volumes(std::string symbol, std::string interval, std::int64_t from,
                                              std::int64_t to, std::optional<std::uint64_t> cache_bust,
                                              std::optional<std::string> exchange) const override;
  Async<std::vector<FlatHeatmap>> fetch_heatmap(std::string symbol, std::string interval, std::int64_t from,
                                                std::int64_t to, std::optional<std::uint64_t> cache_bust,
                                                std::optional<std::string> exchange) const override;
  Async<std::vector<ZuvOhlcCandle>> fetch_oi(std::string symbol, std::string interval, std::int64_t from,
                                             std::int64_t to, std::optional<std::uint64_t> cache_bust,
                                             std::optional<std::string> exchange) const override;
  Async<std::vector<ZuvStat>> fetch_stats(std::string symbol, std::string interval, std::int64_t from,
                                          std::int64_t to, std::optional<std::uint64_t> cache_bust,
                                          std::optional<std::string> exchange) const override;
  Async<json> fetch_orderbook(std::string symbol, std::optional<std::string> exchange,
                              std::optional<std::uint32_t> levels) const override;
  // ratio_type and exchange are both optional strings and sit side by side, and from and to come
  // last here instead of before the exchange, so an argument list cannot be carried over from the
  // series calls.
  Async<json> fetch_ratios(std::string symbol, std::optional<std::string> period, std::optional<std::uint32_t> limit,
                           std::optional<std::string> ratio_type, std::optional<std::string> exchange,
                           std::optional<std::int64_t> from, std::optional<std::int64_t> to) const override;
  // Rows come as plain JSON with no record type, so the compiler does not check the field names a
  // caller reads.
  Async<std::vector<json>> fetch_funding(std::string symbol, std::optional<std::uint32_t> limit,
                                         std::optional<std::string> exchange) const override;
  Async<std::vector<json>> fetch_liquidations(std::string symbol, std::string interval, std::int64_t from,
                                              std::int64_t to, std::optional<std::string> exchange) const override;

 private:
  ZuvProvider(std::string id, std::string name, std::optional<std::string> endpoint);

  std::string id_;
  std::string name_;
  std::optional<std::string> endpoint_;
};

}  // namespace ordvane::providers
