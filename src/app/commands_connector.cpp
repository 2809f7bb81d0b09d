// Bodies of the connector commands: each finds its connector by id in the
// registry (holding the registry lock only for that look-up), calls one
// Provider operation and answers its result, or its error text unchanged.
// Also the streaming-server registration, the progressive volume fetch with
// its cancellation, and the symbol preload.
#include <cmath>

#include "app/commands.h"
#include "providers/mod.h"
#include "providers/preload.h"
#include "providers/progressive.h"
#include "providers/zuv.h"
#include "zuv_client/api.h"
#include "zuv_client/json_out.h"

namespace ordvane {

namespace pv = providers;
namespace zc = zuv_client;
using boost::asio::awaitable;

namespace {

awaitable<pv::SharedProvider> find_connector(App& app, const std::string& id) {
  auto registry = app.state<pv::ProviderRegistry>();
  pv::SharedProvider provider;
  if (registry) provider = co_await registry->get(id);
  if (!provider) throw CommandError("Unknown connector: " + id);
  co_return provider;
}

// Common frame: look up `connector`, then run `call` on it with the arguments.
template <class Call>
TaskBody on_connector(Call call) {
  return [call](App& app, Args a) -> awaitable<json> {
    auto provider = co_await find_connector(app, a.text("connector"));
    co_return co_await call(*provider, a);
  };
}

// The series commands: the span in seconds, then one operation.
struct Span {
  std::string symbol, interval;
  std::int64_t from, to;
  std::optional<std::uint64_t> cache_bust;
  std::optional<std::string> exchange;
};

Span span_of(const Args& a) {
  return {a.text("symbol"),
          a.text("interval"),
          zc::span_from(a.i64("startMs")),
          zc::span_to(a.i64("endMs")),
          a.opt_u64("cacheBust"),
          a.opt_text("exchange")};
}

// The answer of each operation's result type; a failure throws its text.
json answer(Outcome<json> o) { return std::move(o).take(); }
json answer(Outcome<bool> o) { return std::move(o).take(); }
json answer(Outcome<double> o) {
  const double v = std::move(o).take();
  return std::isfinite(v) ? json(v) : json(nullptr);
}
json answer(Outcome<std::vector<json>> o) {
  auto items = std::move(o).take();
  json a = json::array();
  a.get_ref<json::array_t&>().assign(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
  return a;
}
// Candles and markets keep their declared key order; the rows of volumes, open
// interest, stats and heatmaps are written as text without a DOM.
json answer(Outcome<std::vector<zc::Candle>> o) { return raw_json(zc::candles_text(std::move(o).take())); }
json answer(Outcome<std::vector<zc::MarketEntry>> o) {
  return raw_json(zc::market_entries_text(std::move(o).take()));
}
json answer(Outcome<std::vector<zc::ZuvVolume>> o) { return raw_json(zc::volume_rows_text(std::move(o).take())); }
json answer(Outcome<std::vector<zc::ZuvOhlcCandle>> o) { return raw_json(zc::oi_rows_text(std::move(o).take())); }
json answer(Outcome<std::vector<zc::ZuvStat>> o) { return raw_json(zc::stats_rows_text(std::move(o).take())); }
json answer(Outcome<std::vector<zc::FlatHeatmap>> o) {
  return raw_json(zc::heatmap_rows_text(std::move(o).take()));
}

// The five series operations share their arguments.
template <auto Op>
awaitable<json> series(const pv::Provider& p, const Args& a) {
  Span s = span_of(a);
  co_return answer(co_await (p.*Op)(s.symbol, s.interval, s.from, s.to, s.cache_bust, s.exchange));
}

awaitable<json> liquidations(const pv::Provider& p, const Args& a) {
  co_return answer(co_await p.fetch_liquidations(a.text("symbol"), a.text("interval"),
                                                 zc::span_from(a.i64("startMs")), zc::span_to(a.i64("endMs")),
                                                 a.opt_text("exchange")));
}
awaitable<json> orderbook(const pv::Provider& p, const Args& a) {
  co_return answer(co_await p.fetch_orderbook(a.text("symbol"), a.opt_text("exchange"), a.opt_u32("levels")));
}
awaitable<json> ratios(const pv::Provider& p, const Args& a) {
  co_return answer(co_await p.fetch_ratios(a.text("symbol"), a.opt_text("period"), a.opt_u32("limit"),
                                           a.opt_text("ratioType"), a.opt_text("exchange"), a.opt_i64("from"),
                                           a.opt_i64("to")));
}
awaitable<json> funding(const pv::Provider& p, const Args& a) {
  co_return answer(co_await p.fetch_funding(a.text("symbol"), a.opt_u32("limit"), a.opt_text("exchange")));
}
awaitable<json> symbols(const pv::Provider& p, const Args&) { co_return answer(co_await p.fetch_symbols()); }
awaitable<json> symbols_all(const pv::Provider& p, const Args&) { co_return answer(co_await p.fetch_symbols_all()); }
awaitable<json> tick_size(const pv::Provider& p, const Args& a) {
  co_return answer(co_await p.get_tick_size(a.text("symbol")));
}
awaitable<json> test_connection(const pv::Provider& p, const Args&) {
  co_return answer(co_await p.test_connection());
}

awaitable<json> register_streaming(App& app, Args a) {
  const std::string endpoint = a.text("endpoint");
  // Refused before the registry is touched, so a bad address never replaces a
  // working server.
  if (auto ok = pv::check_server_url(endpoint); !ok) throw CommandError(ok.error());
  auto registry = app.state<pv::ProviderRegistry>();
  if (!registry) throw CommandError("Connector registry is not set up");
  co_await registry->register_provider(std::make_shared<const pv::ZuvProvider>(
      pv::ZuvProvider::with_endpoint(pv::kStreamingId, pv::kStreamingName, endpoint)));
  co_return nullptr;
}

awaitable<json> volumes_progressive(App& app, Args a) {
  auto provider = co_await find_connector(app, a.text("connector"));
  pv::ProgressiveRequest r;
  r.endpoint = provider->endpoint();
  provider.reset();  // only the endpoint is used
  r.symbol = a.text("symbol");
  r.interval = a.text("interval");
  r.start_ms = a.i64("startMs");
  r.end_ms = a.i64("endMs");
  r.request_id = a.text("requestId");
  r.exchange = a.opt_text("exchange");
  auto rows = co_await pv::fetch_volumes_progressive(std::move(r), pv::cancel_flags(), app);
  co_return answer(std::move(rows));
}

awaitable<json> preload(App& app, Args a) {
  pv::PreloadRequest r{a.text("serverUrl"), a.text("exchange"), a.text("symbol"), a.text("tf"), a.i64("days")};
  co_return answer(co_await pv::preload_symbol(std::move(r), app));
}

}  // namespace

void bind_connector_commands(CommandTable& t) {
  t.bind("fetch_candles", on_connector(series<&pv::Provider::fetch_candles>));
  t.bind("fetch_volumes", on_connector(series<&pv::Provider::fetch_volumes>));
  t.bind("fetch_heatmap", on_connector(series<&pv::Provider::fetch_heatmap>));
  t.bind("fetch_oi", on_connector(series<&pv::Provider::fetch_oi>));
  t.bind("fetch_stats", on_connector(series<&pv::Provider::fetch_stats>));
  t.bind("fetch_liquidations", on_connector(liquidations));
  t.bind("fetch_orderbook", on_connector(orderbook));
  t.bind("fetch_ratios", on_connector(ratios));
  t.bind("fetch_funding", on_connector(funding));
  t.bind("fetch_symbols", on_connector(symbols));
  t.bind("fetch_symbols_all", on_connector(symbols_all));
  t.bind("get_tick_size", on_connector(tick_size));
  t.bind("test_connector_connection", on_connector(test_connection));
  t.bind("register_streaming_provider", TaskBody(register_streaming));
  t.bind("fetch_volumes_progressive", TaskBody(volumes_progressive));
  t.bind("preload_symbol", TaskBody(preload));
  t.bind("cancel_progressive_fetch", DispatchBody([](App&, const Args& a) -> json {
           std::move(pv::cancel_flags().cancel(a.text("requestId"))).take();
           return nullptr;
         }));
}

}  // namespace ordvane
