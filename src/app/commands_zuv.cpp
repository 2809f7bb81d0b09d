// Bodies of the direct market-data commands: always the Zuv API host, the default
// exchange, and spans given in milliseconds.
#include "app/commands.h"
#include "zuv_client/api.h"
#include "zuv_client/json_out.h"
#include "zuv_client/markets.h"

namespace ordvane {

namespace zc = zuv_client;

namespace {

zc::Window window_of(const Args& a) {
  zc::Window w;
  w.symbol = a.text("symbol");
  w.timeframe = a.text("interval");
  w.from = zc::span_from(a.i64("startMs"));
  w.to = zc::span_to(a.i64("endMs"));
  w.cache_bust = a.opt_u64("cacheBust");
  return w;
}

// Row arrays are written straight to JSON text: candles keep their declared
// key order, and big volume or heatmap replies never go through a DOM.
template <class Fetch, class Write>
TaskBody series_body(Fetch fetch, Write write) {
  return [fetch, write](App&, Args a) -> boost::asio::awaitable<json> {
    auto records = co_await fetch(window_of(a));
    co_return raw_json(write(std::move(records).take()));
  };
}

}  // namespace

void bind_zuv_commands(CommandTable& t) {
  t.bind("fetch_zuv_candles", series_body(zc::fetch_candles, zc::candles_text));
  t.bind("fetch_zuv_volumes", series_body(zc::fetch_volumes_chunked, zc::volume_rows_text));
  t.bind("fetch_zuv_oi", series_body(zc::fetch_oi, zc::oi_rows_text));
  t.bind("fetch_zuv_stats", series_body(zc::fetch_stats, zc::stats_rows_text));
  t.bind("fetch_zuv_heatmap", series_body(zc::fetch_heatmap, zc::heatmap_rows_text));
  t.bind("fetch_zuv_markets", TaskBody([](App&, Args) -> boost::asio::awaitable<json> {
           auto entries = co_await zc::default_markets(std::nullopt);
           co_return raw_json(zc::market_entries_text(std::move(entries).take()));
         }));
  t.bind("get_zuv_tick_size", TaskBody([](App&, Args a) -> boost::asio::awaitable<json> {
           auto tick = co_await zc::get_tick_size(std::nullopt, a.text("symbol"));
           co_return json(std::move(tick).take());
         }));
}

}  // namespace ordvane
