// Bodies of the direct market-data commands: always the Zuv API host, the default
// exchange, and spans given in milliseconds.
#include "lib/commands.h"
#include "zuv_client/api.h"
#include "zuv_client/json_out.h"
#include "zuv_client/markets.h"

namespace ordvane {

namespace zc = zuv_client;

namespace {

// Gathers the arguments the series commands share, so those commands all read the same argument
// names.
zc::Window window_of(const Args& a) {
  zc::Window w;
  w.symbol = a.text("symbol");
  w.timeframe = a.text("interval");
  w.from = zc::span_from(a.i64("startMs"));
  w.to = zc::span_to(a.i64("endMs"));
  w.cache_bust = a.opt_u64("cacheBust");
  return w;
}

// Makes a command body from a fetch function and a row writer; the pair is all that differs
// between the series commands.
template <class Fetch, class Row>
TaskBody series_body(Fetch fetch, Row row) {
  // Both functions are captured by copy because the body outlives this call. Args is taken by
  // value so that it stays alive in the coroutine across the co_await.
  return [fetch, row](App&, Args a) -> boost::asio::awaitable<json> {
    auto records = co_await fetch(window_of(a));
    co_return zc::json_array(std::move(records).take(), row);
  };
}

}  // namespace

void bind_zuv_commands(CommandTable& t) {
  t.bind("fetch_zuv_candles", series_body(zc::fetch_candles, zc::candle_json));
  t.bind("fetch_zuv_volumes", series_body(zc::fetch_volumes_chunked, zc::volume_row));
  t.bind("fetch_zuv_oi", series_body(zc::fetch_oi, zc::oi_row));
  t.bind("fetch_zuv_stats", series_body(zc::fetch_stats, zc::stats_row));
  t.bind("fetch_zuv_heatmap", series_body(zc::fetch_heatmap, zc::heatmap_row));
  // The market list and the tick size have no time span, so they bypass series_body and pass
  // std::nullopt where an exchange could be named.
  t.bind("fetch_zuv_markets", TaskBody([](App&, Args) -> boost::asio::awaitable<json> {
           auto entries = co_await zc::default_markets(std::nullopt);
           co_return zc::json_array(std::move(entries).take(), zc::market_entry_json);
         }));
  t.bind("get_zuv_tick_size", TaskBody([](App&, Args a) -> boost::asio::awaitable<json> {
           auto tick = co_await zc::get_tick_size(std::nullopt, a.text("symbol"));
           co_return json(std::move(tick).take());
         }));
}

}  // namespace ordvane
