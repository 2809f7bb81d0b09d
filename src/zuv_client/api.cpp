/*
 * Builds the requests, sends them and decodes the replies, in two families. Series calls hand a
 * Window to windowed_request and decode the reply into typed records; their chunked forms split a
 * long span into requests run one after another and merge the records by time. Side-data calls
 * fill in defaults for absent options and return JSON values, mostly through side_get. Failures
 * come back as Outcome errors, and a chunked fetch gives either the whole span or an error, not a
 * part of it.
 */
#include "zuv_client/api.h"

#include <algorithm>
#include <unordered_set>

#include "core/json_guard.h"
#include "net/url.h"
#include "zuv_client/strict_json.h"

namespace ordvane::zuv_client {

using json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Shared by the plain series calls: R selects the decoder. `ep` is held by reference across the
// await, so it must outlive the request.
template <class R>
Async<std::vector<R>> series(const Endpoint& ep, Window w) {
  auto reply = co_await windowed_request(ep, std::move(w));
  if (!reply) co_return fail(reply.error());
  co_return decode_body<R>(reply.value());
}

// The merge key of chunked; a record type needs an overload here before it can be fetched in
// chunks.
std::int64_t time_of(const Candle& c) { return c.open_time; }
std::int64_t time_of(const ZuvOhlcCandle& c) { return c.t; }
std::int64_t time_of(const ZuvVolume& v) { return v.t; }

// Consecutive chunks [cursor, min(cursor + length, to)], merged by record time:
// the first occurrence of a time wins, the result is sorted ascending.
template <class R, class Fetch>
Async<std::vector<R>> chunked(Window w, std::int64_t length, Fetch fetch) {
  std::vector<R> collected;
  std::unordered_set<std::int64_t> seen;
  std::int64_t cursor = w.from;
  while (cursor < w.to) {
    // Compares the remaining span instead of testing cursor + length against the end, so the sum
    // is formed only when it stays below w.to. A span of 0 to 250 with length 100 gives [0,100],
    // [100,200] and [200,250]. `length` must be positive or the cursor would not advance.
    std::int64_t end = (w.to - cursor > length) ? cursor + length : w.to;
    Window chunk = w;
    chunk.from = cursor;
    chunk.to = end;
    auto part = co_await fetch(std::move(chunk));
    // One failed chunk fails the whole call and drops what was collected.
    if (!part) co_return fail(part.error());
    // Neighbouring chunks share their boundary second, so a record at 100 in the example can
    // arrive twice; the second copy is dropped here.
    for (auto& r : part.value())
      if (seen.insert(time_of(r)).second) collected.push_back(std::move(r));
    cursor = end;
  }
  if (collected.size() >= 2)
    std::stable_sort(collected.begin(), collected.end(),
                     [](const R& a, const R& b) { return time_of(a) < time_of(b); });
  co_return collected;
}

// ---- side data ------------------------------------------------------------------------

// A 2xx side-data body as one JSON value. These requests ask a streaming server
// for MessagePack, so a MessagePack reply is decoded as such.
Outcome<json> side_body(const net::HttpResponse& reply) {
  auto ct = reply.header("content-type");
  // Nesting is bounded: the value travels on to the interface, and writing it recurses.
  auto v = ct && is_msgpack(*ct) ? parse_msgpack_bounded(reply.body) : parse_json_bounded(reply.body);
  // Only the nesting error keeps its detail; other parse errors become one general text.
  if (!v) return fail(v.error() == too_deep_text() ? "error decoding response body: " + too_deep_text()
                                                   : "error decoding response body");
  return v;
}

// `prefix`, `base_url` and `path` are not copied into the coroutine. Callers here pass literals
// and their own parameters and await at once, which keeps them alive.
Async<json> side_get(std::string_view prefix, const std::optional<std::string>& base_url, std::string_view path,
                     std::vector<net::QueryParam> query, std::chrono::seconds timeout) {
  auto url = net::build_url(effective_host(base_url), path, query);
  if (!url) co_return fail(url.error());
  auto reply = co_await send_get(*url, base_url.has_value(), timeout);
  if (!reply) co_return fail(reply.error());
  // The status is tested before body_error, so a refusal is reported as such even if its body
  // could not be read.
  if (reply->status < 200 || reply->status > 299) co_return fail(refusal_text(prefix, reply.value()));
  if (reply->body_error) co_return fail(*reply->body_error);
  co_return side_body(reply.value());
}

}  // namespace

std::vector<Candle> to_candles(std::vector<ZuvCandle> records, std::int64_t tf_secs) {
  std::vector<Candle> out;
  out.reserve(records.size());
  // The total volume is the sum of vb and vs, and the closing time is the last second of the bar:
  // t = 600 with 300-second bars gives 899.
  for (const auto& r : records)
    out.push_back(Candle{r.t, r.o, r.h, r.l, r.c, r.vb + r.vs, r.t + tf_secs - 1, r.vb, r.vs, r.tb, r.ts});
  return out;
}

Async<std::vector<Candle>> fetch_candles(Window w) {
  // Read before the next line moves `w` away.
  const std::int64_t secs = tf_seconds(normalize_tf(w.timeframe));
  auto records = co_await series<ZuvCandle>(kCandles, std::move(w));
  if (!records) co_return fail(records.error());
  co_return to_candles(std::move(records.value()), secs);
}

Async<std::vector<ZuvVolume>> fetch_volumes(Window w) { return series<ZuvVolume>(kVolumes, std::move(w)); }
Async<std::vector<ZuvOhlcCandle>> fetch_oi(Window w) { return series<ZuvOhlcCandle>(kOpenInterest, std::move(w)); }
Async<std::vector<ZuvStat>> fetch_stats(Window w) { return series<ZuvStat>(kStats, std::move(w)); }
Async<std::vector<FlatHeatmap>> fetch_heatmap(Window w) { return series<FlatHeatmap>(kHeatmap, std::move(w)); }

Async<std::vector<Candle>> fetch_candles_chunked(Window w) {
  constexpr std::int64_t kLength = 7'776'000;
  // A span of exactly kLength still goes out as one request, as does any span without a base URL.
  if (!w.base_url || !(w.to - w.from > kLength)) co_return co_await fetch_candles(std::move(w));
  co_return co_await chunked<Candle>(std::move(w), kLength, fetch_candles);
}

Async<std::vector<ZuvOhlcCandle>> fetch_oi_chunked(Window w) {
  constexpr std::int64_t kLength = 2'592'000;
  if (!w.base_url || !(w.to - w.from > kLength)) co_return co_await fetch_oi(std::move(w));
  co_return co_await chunked<ZuvOhlcCandle>(std::move(w), kLength, fetch_oi);
}

std::int64_t volume_chunk_seconds(bool with_base, std::int64_t s) {
  if (!with_base) {
    std::int64_t out = 0;
    // An overflowing product gives 0, which fetch_volumes_chunked takes as "do not split".
    // Normally the chunk covers 18,000 bars: 60 seconds gives 1,080,000.
    if (__builtin_mul_overflow(s, std::int64_t{18'000}, &out)) return 0;
    return out;
  }
  // The steps are inclusive upper bounds tested in ascending order, so their order matters: 60
  // gives 86,400 but 61 gives 172,800. A negative timeframe gets the longest chunk.
  if (s < 0) return 15'465'600;
  if (s <= 60) return 86'400;
  if (s <= 180) return 172'800;
  if (s <= 300) return 345'600;
  if (s <= 900) return 518'400;
  if (s <= 1'800) return 1'123'200;
  if (s <= 3'600) return 2'505'600;
  if (s <= 7'200) return 5'097'600;
  if (s <= 14'400) return 7'689'600;
  return 15'465'600;
}

Async<std::vector<ZuvVolume>> fetch_volumes_chunked(Window w) {
  w.timeframe = normalize_tf(w.timeframe);
  // The start is clamped before the split is decided, so chunks are cut from the adjusted span.
  if (!w.base_url) w.from = clamp_from(w.from, w.to);
  const std::int64_t length = volume_chunk_seconds(w.base_url.has_value(), tf_seconds(w.timeframe));
  // A chunk length that is not positive would never advance: one request then.
  if (length <= 0 || !(w.to - w.from > length)) co_return co_await fetch_volumes(std::move(w));
  co_return co_await chunked<ZuvVolume>(std::move(w), length, fetch_volumes);
}

Async<json> fetch_orderbook(std::optional<std::string> base_url, std::string symbol,
                            std::optional<std::string> exchange, std::optional<std::uint32_t> levels) {
  std::vector<net::QueryParam> q{{"symbol", to_api_symbol(symbol)},
                                 {"exchange", exchange.value_or(std::string(kDefaultExchange))},
                                 {"levels", std::to_string(levels.value_or(1000))}};
  co_return co_await side_get("Orderbook", base_url, "/api/v1/orderbook", std::move(q), 10s);
}

Async<json> fetch_ratios(std::optional<std::string> base_url, std::string symbol, std::optional<std::string> period,
                         std::optional<std::uint32_t> limit, std::optional<std::string> ratio_type,
                         std::optional<std::string> exchange, std::optional<std::int64_t> from,
                         std::optional<std::int64_t> to) {
  std::vector<net::QueryParam> q{{"symbol", to_api_symbol(symbol)},
                                 {"period", period.value_or(std::string("5m"))},
                                 {"limit", std::to_string(limit.value_or(500))},
                                 {"type", ratio_type.value_or(std::string("all"))},
                                 {"exchange", exchange.value_or(std::string(kDefaultExchange))}};
  // The span is sent only when both ends are given; a single end is ignored.
  if (from && to) {
    q.push_back({"from", std::to_string(*from)});
    q.push_back({"to", std::to_string(*to)});
  }
  auto body = co_await side_get("Ratios", base_url, "/api/v1/ratios", std::move(q), 15s);
  if (!body) co_return body;
  if (body->is_object())
    if (auto it = body->find("data"); it != body->end()) co_return *it;
  // A reply without "data" is a success with JSON null, unlike fetch_liquidations, which fails on
  // it.
  co_return json(nullptr);
}

Async<std::vector<json>> fetch_funding(std::optional<std::string> base_url, std::string symbol,
                                       std::optional<std::uint32_t> limit, std::optional<std::string> exchange) {
  std::vector<net::QueryParam> q{{"symbol", to_api_symbol(symbol)},
                                 {"limit", std::to_string(limit.value_or(1000))},
                                 {"exchange", exchange.value_or(std::string(kDefaultExchange))}};
  auto body = co_await side_get("Funding", base_url, "/api/v1/funding", std::move(q), 15s);
  if (!body) co_return fail(body.error());
  // A missing or non-array "data" leaves this list empty and is no error, so callers cannot tell
  // it from a reply with no records.
  std::vector<json> out;
  if (body->is_object())
    if (auto it = body->find("data"); it != body->end() && it->is_array())
      for (auto& v : *it) out.push_back(std::move(v));
  co_return out;
}

// Follows the same steps as side_get but parses JSON with parse_json_strict, and so does its own
// sending and checking.
Async<std::vector<json>> fetch_liquidations(std::optional<std::string> base_url, std::string symbol,
                                            std::string interval, std::int64_t from, std::int64_t to,
                                            std::optional<std::string> exchange) {
  std::vector<net::QueryParam> q{{"symbol", to_api_symbol(symbol)},
                                 {"from", std::to_string(from)},
                                 {"to", std::to_string(to)},
                                 {"tf", interval},
                                 {"exchange", exchange.value_or(std::string(kDefaultExchange))}};
  auto url = net::build_url(effective_host(base_url), "/api/v1/liquidations", q);
  if (!url) co_return fail(url.error());
  auto reply = co_await send_get(*url, base_url.has_value(), 30s);
  if (!reply) co_return fail(reply.error());
  if (reply->status < 200 || reply->status > 299) co_return fail(refusal_text("Liquidations", reply.value()));
  if (reply->body_error) co_return fail(*reply->body_error);
  json body;
  auto ct = reply->header("content-type");
  if (ct && is_msgpack(*ct)) {
    auto bounded = parse_msgpack_bounded(reply->body);
    if (!bounded)
      co_return fail(bounded.error() == too_deep_text() ? "error decoding response body: " + too_deep_text()
                                                        : "error decoding response body");
    body = std::move(bounded.value());
  } else {
    auto strict = parse_json_strict(reply->body);
    if (!strict)
      co_return fail(strict.error() == too_deep_text() ? "error decoding response body: " + too_deep_text()
                                                       : "error decoding response body");
    body = std::move(strict.value());
  }
  // Accepts {"data": [...]} or a one-element array around the list: [[a, b]] yields a and b, while
  // [a, b] is refused. `data` points into `body`, which must stay alive until the copy at the end.
  const json* data = nullptr;
  if (body.is_object()) {
    if (auto it = body.find("data"); it != body.end()) data = &*it;
  } else if (body.is_array() && body.size() == 1) {
    data = &body[0];
  }
  if (!data || !data->is_array()) co_return fail("error decoding response body");
  co_return std::vector<json>(data->begin(), data->end());
}

}  // namespace ordvane::zuv_client
