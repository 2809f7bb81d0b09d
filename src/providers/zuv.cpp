/*
 * Implements the Provider interface by forwarding each data operation to the zuv_client functions,
 * together with the provider's optional endpoint. One class serves two cases: the default
 * constructor leaves the endpoint absent, and with_endpoint sets a server of its own. Series
 * operations first pack their arguments into a Window, while the other operations pass them on
 * singly. Nothing is cached or changed between calls, and errors from the client reach the caller
 * as they are.
 */
#include "providers/zuv.h"

#include "zuv_client/api.h"
#include "zuv_client/markets.h"

namespace ordvane::providers {

namespace zc = zuv_client;

namespace {

// Packs the arguments of one series call. The strings arrive by value and are moved on; base comes
// by reference because it is the provider's own endpoint, which later calls need again. An absent
// cache_bust or exchange stays absent.
zc::Window window(const std::optional<std::string>& base, std::string symbol, std::string interval, std::int64_t from,
                  std::int64_t to, std::optional<std::uint64_t> cache_bust, std::optional<std::string> exchange) {
  zc::Window w;
  w.base_url = base;
  w.symbol = std::move(symbol);
  w.timeframe = std::move(interval);
  w.from = from;
  w.to = to;
  w.cache_bust = cache_bust;
  w.exchange = std::move(exchange);
  return w;
}

}  // namespace

// The absent endpoint is passed to the client as an absent base, not as an empty string.
ZuvProvider::ZuvProvider() : ZuvProvider("zuv", "ZUV", std::nullopt) {}

ZuvProvider::ZuvProvider(std::string id, std::string name, std::optional<std::string> endpoint)
    : id_(std::move(id)), name_(std::move(name)), endpoint_(std::move(endpoint)) {}

// Removes every trailing slash, so a base ending in "//" and the same base without slashes give
// the same endpoint.
ZuvProvider ZuvProvider::with_endpoint(std::string id, std::string name, std::string endpoint) {
  while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
  return ZuvProvider(std::move(id), std::move(name), std::move(endpoint));
}

ProviderCapabilities ZuvProvider::capabilities() const {
  // Filled by position, in the order of the struct's fields: everything is offered except the last
  // one, trade_history. A field inserted in the middle of the struct would shift the values after
  // it.
  return {true, true, true, true, true, true, true, true, false};
}

// At least 1,500 ms between requests and 40 requests per minute; the two agree, as 40 times 1,500
// ms is 60 s.
RateLimit ZuvProvider::rate_limit() const { return {1500, 40}; }

// Accepts whatever settings it is given and ignores them; the endpoint is fixed at construction.
Async<void> ZuvProvider::configure(std::string) const { co_return Outcome<void>{}; }

// An Asio coroutine starts only when awaited and reads endpoint_ then, so the provider must still
// be alive at that point.
Async<bool> ZuvProvider::test_connection() const {
  auto markets = co_await zc::default_markets(endpoint_);
  // The error is wrapped anew because the two Outcome types differ: a list of markets there, a
  // bool here.
  if (!markets) co_return fail(markets.error());
  // A reply without markets is no failure but answers false; true needs at least one market.
  co_return !markets->empty();
}

// Not a coroutine: the client's awaitable is returned directly, without a second coroutine frame.
// The forwarding operations below work the same way.
Async<std::vector<MarketEntry>> ZuvProvider::fetch_symbols() const { return zc::default_markets(endpoint_); }

Async<std::vector<MarketEntry>> ZuvProvider::fetch_symbols_all() const { return zc::all_markets(endpoint_); }

Async<double> ZuvProvider::get_tick_size(std::string symbol) const {
  return zc::get_tick_size(endpoint_, std::move(symbol));
}

Async<std::vector<Candle>> ZuvProvider::fetch_candles(std::string symbol, std::string interval, std::int64_t from,
                                                      std::int64_t to, std::optional<std::uint64_t> cache_bust,
                                                      std::optional<std::string> exchange) const {
  // Candles, volumes and open interest go through the client's chunked calls.
  return zc::fetch_candles_chunked(
      window(endpoint_, std::move(symbol), std::move(interval), from, to, cache_bust, std::move(exchange)));
}

Async<std::vector<ZuvVolume>> ZuvProvider::fetch_volumes(std::string symbol, std::string interval, std::int64_t from,
                                                          std::int64_t to, std::optional<std::uint64_t> cache_bust,
                                                          std::optional<std::string> exchange) const {
  return zc::fetch_volumes_chunked(
      window(endpoint_, std::move(symbol), std::move(interval), from, to, cache_bust, std::move(exchange)));
}

Async<std::vector<FlatHeatmap>> ZuvProvider::fetch_heatmap(std::string symbol, std::string interval, std::int64_t from,
                                                           std::int64_t to, std::optional<std::uint64_t> cache_bust,
                                                           std::optional<std::string> exchange) const {
  // Heatmap and stats take the same Window but use the client's plain calls, not the chunked ones.
  return zc::fetch_heatmap(
      window(endpoint_, std::move(symbol), std::move(interval), from, to, cache_bust, std::move(exchange)));
}

Async<std::vector<ZuvOhlcCandle>> ZuvProvider::fetch_oi(std::string symbol, std::string interval, std::int64_t from,
                                                        std::int64_t to, std::optional<std::uint64_t> cache_bust,
                                                        std::optional<std::string> exchange) const {
  return zc::fetch_oi_chunked(
      window(endpoint_, std::move(symbol), std::move(interval), from, to, cache_bust, std::move(exchange)));
}

Async<std::vector<ZuvStat>> ZuvProvider::fetch_stats(std::string symbol, std::string interval, std::int64_t from,
                                                     std::int64_t to, std::optional<std::uint64_t> cache_bust,
                                                     std::optional<std::string> exchange) const {
  return zc::fetch_stats(
      window(endpoint_, std::move(symbol), std::move(interval), from, to, cache_bust, std::move(exchange)));
}

// An absent exchange or level count is handed on as absent, with no default filled in here.
Async<json> ZuvProvider::fetch_orderbook(std::string symbol, std::optional<std::string> exchange,
                                         std::optional<std::uint32_t> levels) const {
  return zc::fetch_orderbook(endpoint_, std::move(symbol), std::move(exchange), levels);
}

Async<json> ZuvProvider::fetch_ratios(std::string symbol, std::optional<std::string> period,
                                      std::optional<std::uint32_t> limit, std::optional<std::string> ratio_type,
                                      std::optional<std::string> exchange, std::optional<std::int64_t> from,
                                      std::optional<std::int64_t> to) const {
  // The optional from and to are passed on as they come; neither their order nor a missing one of
  // the pair is checked here.
  return zc::fetch_ratios(endpoint_, std::move(symbol), std::move(period), limit, std::move(ratio_type),
                          std::move(exchange), from, to);
}

Async<std::vector<json>> ZuvProvider::fetch_funding(std::string symbol, std::optional<std::uint32_t> limit,
                                                    std::optional<std::string> exchange) const {
  return zc::fetch_funding(endpoint_, std::move(symbol), limit, std::move(exchange));
}

Async<std::vector<json>> ZuvProvider::fetch_liquidations(std::string symbol, std::string interval, std::int64_t from,
                                                         std::int64_t to, std::optional<std::string> exchange) const {
  // This operation has no cache_bust, and the client takes its time range as separate arguments
  // rather than as a Window.
  return zc::fetch_liquidations(endpoint_, std::move(symbol), std::move(interval), from, to, std::move(exchange));
}

}  // namespace ordvane::providers
