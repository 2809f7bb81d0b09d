/*
 * Loads the markets list over HTTP, checks it strictly and turns it into one immutable record that
 * answers symbol, market-entry and tick-size queries. The public coroutines go through
 * load_markets, which hands out the cached record while it is fresh for the same host and
 * otherwise awaits fresh_load, which fetches, parses and publishes a new one. The cache pointer is
 * shared state under a mutex that is held only for short blocks, never across a co_await. Callers
 * keep a shared pointer to their record, so a later replacement does not disturb them.
 */
#include "zuv_client/markets.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "core/settings.h"
#include "net/url.h"
#include "zuv_client/frame.h"
#include "zuv_client/strict_json.h"

namespace ordvane::zuv_client {

using json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

constexpr auto kMaxAge = 300s;

// Guards the pointer g_record, not the record: a published record is const and can be read without
// the lock.
std::mutex g_mutex;
std::shared_ptr<const MarketsRecord> g_record;

// Thrown by the helpers below on a wrong shape or type; parse_markets catches it and turns it into
// a failed Outcome.
struct Bad {};

// A record field from its object or array form: the value, or null when absent.
struct Fields {
  // A reference, so the parsed JSON must outlive this object.
  const json& j;
  std::vector<std::string_view> names;
  std::size_t required;

  // An array is positional: it may leave out trailing optional fields but may not exceed the known
  // names. An object needs its first `req` names, and extra keys are ignored. With four names and
  // one required, arrays of 1 to 4 elements pass.
  Fields(const json& value, std::vector<std::string_view> n, std::size_t req) : j(value), names(std::move(n)), required(req) {
    if (j.is_array()) {
      if (j.size() < required || j.size() > names.size()) throw Bad{};
    } else if (j.is_object()) {
      for (std::size_t i = 0; i < required; ++i)
        if (!j.contains(names[i])) throw Bad{};
    } else {
      throw Bad{};
    }
  }
  // A field present as JSON null gives a non-null pointer; the opt_ helpers treat that the same as
  // an absent one.
  const json* get(std::size_t i) const {
    if (j.is_array()) return i < j.size() ? &j[i] : nullptr;
    auto it = j.find(names[i]);
    return it == j.end() ? nullptr : &*it;
  }
  // Only for i < required, where the constructor has proved the field exists; beyond that get()
  // may return null.
  const json& required_field(std::size_t i) const { return *get(i); }
};

const std::string& text(const json& v) {
  if (!v.is_string()) throw Bad{};
  return v.get_ref<const std::string&>();
}
const json& list(const json& v) {
  if (!v.is_array()) throw Bad{};
  return v;
}
std::optional<std::string> opt_text(const json* v) {
  if (!v || v->is_null()) return std::nullopt;
  return text(*v);
}
std::optional<double> opt_number(const json* v) {
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_number()) throw Bad{};
  return v->get<double>();
}

// Used when a market has no exchange ticker: "btc/usdt" is cut at the slash and becomes "BTCUSDT".
std::string fallback_ticker(const std::string& symbol) {
  auto slash = symbol.find('/');
  if (slash != std::string::npos) return upper_case(symbol.substr(0, slash)) + "USDT";
  return upper_case(symbol);
}

boost::asio::awaitable<Outcome<std::shared_ptr<const MarketsRecord>>> fresh_load(std::string host) {
  auto url = net::build_url(host, "/api/v1/markets");
  if (!url) co_return fail(url.error());
  net::HttpRequest req;
  req.url = *url;
  req.timeout = 10s;
  req.deliver_body_errors = true;
  if (auto key = stored_key(); !key.empty()) req.headers.push_back({"X-API-Key", key});
  auto reply = co_await net::http_request(std::move(req));
  if (!reply) co_return fail(reply.error());
  // The status is judged before the body error, so a refusal whose body also broke off is still
  // reported as a refusal.
  if (reply->status < 200 || reply->status > 299) co_return fail(refusal_text("ZUV markets", reply.value()));
  if (reply->body_error) co_return fail(*reply->body_error);
  auto record = parse_markets(reply->body, host);
  if (!record) co_return fail(record.error());
  auto shared = std::make_shared<const MarketsRecord>(std::move(record.value()));
  {
    // Reached only after a successful parse, so a failed load leaves the earlier record in place.
    // When loads overlap, the last to finish stays cached.
    std::lock_guard lock(g_mutex);
    g_record = shared;
  }
  co_return shared;
}

}  // namespace

// One malformed field rejects the whole reply, never yielding a partial record. The array form
// [[["binancef",[["btc/usdt","BTCUSDT",0.1]]]]] gives the pair "binancef:btc/usdt" with tick size
// 0.1.
Outcome<MarketsRecord> parse_markets(std::string_view body, std::string base_url) {
  auto parsed = parse_json_strict(body);
  if (!parsed) return fail("error decoding response body");
  MarketsRecord r;
  r.base_url = std::move(base_url);
  try {
    Fields top(*parsed, {"exchanges"}, 1);
    for (const auto& ex : list(top.required_field(0))) {
      Fields exf(ex, {"id", "symbols"}, 2);
      const std::string& id = text(exf.required_field(0));
      const std::string display = exchange_display_name(id);
      for (const auto& sym : list(exf.required_field(1))) {
        // step_size is checked for type but not stored.
        Fields sf(sym, {"symbol", "exchange_ticker", "tick_size", "step_size"}, 1);
        const std::string& symbol = text(sf.required_field(0));
        auto ticker = opt_text(sf.get(1));
        auto tick = opt_number(sf.get(2));
        (void)opt_number(sf.get(3));
        std::string key = id + ":" + symbol;
        r.known_pairs.insert(key);
        // A missing tick size becomes 0.01. A given zero or negative one stays in the entry but is
        // kept out of tick_sizes, so get_tick_size finds no value from it.
        const double t = tick.value_or(0.01);
        if (t > 0) r.tick_sizes[key] = t;
        MarketEntry e{symbol, ticker ? *ticker : fallback_ticker(symbol), t, display, id};
        if (id == kDefaultExchange) {
          // If two symbols share a ticker, the later one wins.
          r.tickers[upper_case(e.exchange_ticker)] = symbol;
          // Copies the entry, so this must come before the move below.
          r.default_entries.push_back(e);
        }
        r.all_entries.push_back(std::move(e));
      }
    }
  } catch (const Bad&) {
    return fail("error decoding response body");
  }
  r.loaded_at = std::chrono::steady_clock::now();
  return r;
}

// base_url is taken by reference and read when the coroutine starts, so it must live until then;
// the wrappers below hold it by value.
boost::asio::awaitable<Outcome<std::shared_ptr<const MarketsRecord>>> load_markets(
    const std::optional<std::string>& base_url) {
  std::string host = effective_host(base_url);
  {
    std::lock_guard lock(g_mutex);
    // Age is cut to whole seconds: 299.9 s counts as 299 and is fresh, 300 s is stale.
    if (g_record && g_record->base_url == host &&
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - g_record->loaded_at) <
            kMaxAge)
      co_return g_record;
  }
  co_return co_await fresh_load(std::move(host));
}

boost::asio::awaitable<Outcome<std::unordered_set<std::string>>> fetch_markets(std::optional<std::string> base_url) {
  auto r = co_await load_markets(base_url);
  if (!r) co_return fail(r.error());
  co_return r.value()->known_pairs;
}

boost::asio::awaitable<Outcome<std::vector<MarketEntry>>> default_markets(std::optional<std::string> base_url) {
  auto r = co_await load_markets(base_url);
  if (!r) co_return fail(r.error());
  co_return r.value()->default_entries;
}

boost::asio::awaitable<Outcome<std::vector<MarketEntry>>> all_markets(std::optional<std::string> base_url) {
  auto r = co_await load_markets(base_url);
  if (!r) co_return fail(r.error());
  co_return r.value()->all_entries;
}

// A symbol with a slash is lower-cased and used directly; otherwise the ticker map is tried first,
// then to_api_symbol. Only the default exchange's tick sizes are searched.
boost::asio::awaitable<Outcome<double>> get_tick_size(std::optional<std::string> base_url, std::string symbol) {
  auto loaded = co_await load_markets(base_url);
  if (!loaded) co_return fail(loaded.error());
  // Stays valid because `loaded` shares ownership, even if the cache is replaced meanwhile.
  const MarketsRecord& r = *loaded.value();
  std::string api;
  if (symbol.find('/') != std::string::npos) {
    api = lower_case(symbol);
  } else if (auto it = r.tickers.find(upper_case(symbol)); it != r.tickers.end()) {
    api = it->second;
  } else {
    api = to_api_symbol(symbol);
  }
  auto it = r.tick_sizes.find(std::string(kDefaultExchange) + ":" + api);
  if (it != r.tick_sizes.end() && it->second > 0) co_return it->second;
  co_return fail("Symbol " + symbol + " not found or no tick_size");
}

// Matches the id exactly, so several ids can share a name ("okxf" and "okx-swap" both give "OKX
// Futures"); an unlisted id is returned unchanged.
std::string exchange_display_name(std::string_view id) {
  static const std::unordered_map<std::string_view, std::string_view> kNames = {
      {"binancef", "Binance Futures"},
      {"binances", "Binance Spot"}, {"binance", "Binance Spot"},
      {"binancecm", "Binance Inverse"}, {"binance-inverse", "Binance Inverse"}, {"binancef-inverse", "Binance Inverse"},
      {"bybitf", "Bybit Futures"}, {"bybitl", "Bybit Futures"},
      {"bybits", "Bybit Spot"}, {"bybit-spot", "Bybit Spot"},
      {"bybit", "Bybit"},
      {"bybitcm", "Bybit Inverse"}, {"bybit-inverse", "Bybit Inverse"}, {"bybitf-inverse", "Bybit Inverse"},
      {"okxf", "OKX Futures"}, {"okx-swap", "OKX Futures"}, {"okx-futures", "OKX Futures"},
      {"okx", "OKX"},
      {"okxs", "OKX Spot"}, {"okx-spot", "OKX Spot"},
      {"okxcm", "OKX Inverse"}, {"okx-inverse", "OKX Inverse"},
      {"deribitf", "Deribit Futures"},
      {"deribit", "Deribit"},
      {"deribit-inverse", "Deribit Inverse"}, {"deribitf-inverse", "Deribit Inverse"},
      {"bitmex", "BitMEX"}, {"bitmexf", "BitMEX"},
      {"bitmexs", "BitMEX Spot"},
      {"bitmex-inverse", "BitMEX Inverse"}, {"bitmexf-inverse", "BitMEX Inverse"},
      {"bitfinex", "Bitfinex Spot"},
      {"bitfinexf", "Bitfinex Futures"},
      {"coinbase", "Coinbase Spot"},
      {"coinbaseprime", "Coinbase Prime"},
      {"coinbasef", "Coinbase Futures"}, {"coinbase-futures", "Coinbase Futures"},
      {"krakenf", "Kraken Futures"},
      {"kraken", "Kraken Spot"},
      {"htxf", "HTX Futures"}, {"huobif", "HTX Futures"},
      {"htx", "HTX Spot"}, {"huobi", "HTX Spot"},
      {"htx-inverse", "HTX Inverse"}, {"huobicm", "HTX Inverse"}, {"huobi-inverse", "HTX Inverse"},
      {"gatef", "Gate.io Futures"},
      {"gate", "Gate.io Spot"},
      {"kucoinf", "KuCoin Futures"},
      {"kucoin", "KuCoin Spot"},
      {"mexcf", "MEXC Futures"},
      {"mexc", "MEXC Spot"},
      {"bitgetf", "Bitget Futures"},
      {"bitget", "Bitget Spot"},
      {"bitgetcm", "Bitget Inverse"}, {"bitget-inverse", "Bitget Inverse"},
      {"hyperliquid", "Hyperliquid"}, {"hyperliquid-xyz", "Hyperliquid"},
      {"lighter", "Lighter"}, {"lighterf", "Lighter"},
      {"phemexf", "Phemex Futures"},
      {"phemex", "Phemex Spot"},
      {"woof", "WOO X Futures"},
      {"woo", "WOO X"}, {"woox", "WOO X"},
      {"cryptocom", "Crypto.com"}, {"crypto.com", "Crypto.com"},
      {"cryptocomf", "Crypto.com Futures"},
  };
  auto it = kNames.find(id);
  return std::string(it == kNames.end() ? id : it->second);
}

void reset_markets_cache() {
  std::lock_guard lock(g_mutex);
  g_record.reset();
}

void age_markets_cache(std::chrono::milliseconds by) {
  std::lock_guard lock(g_mutex);
  if (!g_record) return;
  // Readers may share the current record, so a copy is aged and swapped in. Ageing by 300000 ms
  // makes the next load_markets fetch again.
  auto copy = std::make_shared<MarketsRecord>(*g_record);
  copy->loaded_at -= by;
  g_record = std::move(copy);
}

}  // namespace ordvane::zuv_client
