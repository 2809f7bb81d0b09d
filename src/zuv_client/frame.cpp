/*
 * Turns a symbol, a timeframe and a time window into a GET against the series API, and the reply
 * into records. windowed_request is the first half: it converts the parameters, checks the pair
 * against the markets list, sends, and passes on only a 2xx reply; other outcomes end as an error.
 * decode_body is the second half, to be called on such a reply. What differs between endpoints
 * sits in the Endpoint constants, so one path serves them all. The small parsers and converters
 * hold no state, and the stored key is asked for again at each GET.
 */
#include "zuv_client/frame.h"

#include <charconv>
#include <limits>

#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/settings.h"
#include "core/json_guard.h"
#include "core/text.h"
#include "net/url.h"
#include "zuv_client/markets.h"
#include "zuv_config/zuv_config.h"

namespace ordvane::zuv_client {

using namespace std::chrono_literals;

// The initialisers are positional: after the prefix come tier_retry, alias_tf and clamp, then the
// timeout without and with a base URL. Swapping two of the flags would still compile.
const Endpoint kCandles{"/api/v1/candles", "", 5, "ZUV candles", true, true, true, 30s, 30s};
// Volumes sends "1w" and the start of the window as given, so a window that reaches too far back
// is handled only by the tier retry.
const Endpoint kVolumes{"/api/v1/volumes", " (volumes 4x cost)", 8, "ZUV volumes", true, false, false, 30s, 120s};
const Endpoint kOpenInterest{"/api/v1/oi", " (oi)", 5, "ZUV oi", false, true, true, 30s, 30s};
const Endpoint kStats{"/api/v1/stats", " (stats)", 5, "ZUV stats", false, true, true, 30s, 30s};
const Endpoint kHeatmap{"/api/v1/flat_heatmap_sd", " (heatmap 5x cost)", 8, "ZUV heatmap", false, true, true, 30s, 30s};

namespace {

bool is_ascii(std::string_view s) {
  // The unsigned type matters: where char is signed, a byte from 0x80 up would be negative and
  // pass as ASCII.
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

std::string change_case(std::string_view s, bool upper) {
  if (is_ascii(s)) {
    std::string out(s);
    for (auto& c : out) {
      if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  // The root locale keeps the mapping independent of the machine's language settings. The result
  // may differ in length from the input: "ß" becomes "SS" in upper case.
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  if (upper)
    u.toUpper(icu::Locale::getRoot());
  else
    u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  // The size test comes first because the subtraction would otherwise wrap, and substr throws on a
  // start past the end.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool visible_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  return true;
}

}  // namespace

std::string upper_case(std::string_view s) { return change_case(s, true); }
std::string lower_case(std::string_view s) { return change_case(s, false); }

// Matching the suffix on the upper-cased text makes the input's case irrelevant. "BTCUSDT" gives
// "btc/usd", "1000PEPEUSDT" gives "pepe/usd", and "btc_usd", which has no such suffix, gives
// "btc/usd" through the underscore rule.
std::string to_api_symbol(std::string_view symbol) {
  std::string up = upper_case(symbol);
  if (ends_with(up, "USDT")) {
    // A repeated suffix is taken off whole, so "BTCUSDTUSDT" also gives "btc/usd". rest is a view
    // into up, which must stay unchanged until it has been lowered.
    std::string_view rest(up);
    while (ends_with(rest, "USDT")) rest.remove_suffix(4);
    std::string low = lower_case(rest);
    if (low.starts_with("1000")) low.erase(0, 4);
    return low + "/usd";
  }
  std::string low = lower_case(up);
  for (auto& c : low)
    if (c == '_') c = '/';
  return low;
}

// Only the exact text "1w" is mapped; "2w" passes through as it is.
std::string normalize_tf(std::string_view timeframe) {
  return timeframe == "1w" ? std::string("7d") : std::string(timeframe);
}

// Reads a count and a one-letter unit: "15m" is 15 * 60 = 900 and "-2h" is -7200. With a known
// unit but no usable count the result is the unit's fallback, so "h" gives 3600; an empty text or
// an unknown unit gives 900.
std::int64_t tf_seconds(std::string_view tf) {
  if (tf.empty()) return 900;
  const char unit = tf.back();
  std::int64_t per = 0, fallback = 900;
  switch (unit) {
    case 'm': per = 60, fallback = 900; break;
    case 'h': per = 3600, fallback = 3600; break;
    case 'd': per = 86400, fallback = 86400; break;
    case 'w': per = 604800, fallback = 604800; break;
    default: return 900;
  }
  std::string_view num = tf.substr(0, tf.size() - 1);
  bool negative = false;
  if (!num.empty() && (num.front() == '+' || num.front() == '-')) {
    negative = num.front() == '-';
    num.remove_prefix(1);
  }
  if (num.empty()) return fallback;
  for (char c : num)
    if (c < '0' || c > '9') return fallback;
  std::uint64_t magnitude = 0;
  auto r = std::from_chars(num.data(), num.data() + num.size(), magnitude);
  // A negative count may reach 2^63, one more than a positive one, since that is the 64-bit
  // minimum. Larger counts take the fallback.
  if (r.ec != std::errc() || magnitude > (negative ? 9223372036854775808ull : 9223372036854775807ull)) return fallback;
  // The negation is done in unsigned arithmetic, where it wraps; negating 2^63 as a signed value
  // would overflow.
  std::int64_t n = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  std::int64_t out = 0;
  // A count that fits but whose product does not is held at the end of the range on its own side,
  // rather than falling back.
  if (__builtin_mul_overflow(n, per, &out)) return n < 0 ? std::numeric_limits<std::int64_t>::min()
                                                         : std::numeric_limits<std::int64_t>::max();
  return out;
}

Outcome<void> check_symbol_available(const KnownPairs& pairs, std::string_view api_symbol,
                                     std::string_view exchange_id) {
  // Entries are looked up as exchange, colon, converted symbol, for example "binancef:btc/usd".
  // The match is exact, so the symbol must have gone through to_api_symbol first.
  std::string pair;
  pair.reserve(exchange_id.size() + 1 + api_symbol.size());
  pair.append(exchange_id).append(":").append(api_symbol);
  if (pairs.count(pair)) return {};
  return fail("Symbol " + std::string(api_symbol) + " not available on " + std::string(exchange_id) +
              ". Check /markets.");
}

// Looks for error.details.earliest_allowed in a refusal whose error.code is "TIER_RESTRICTED". A
// missing level, a wrong type, a fraction or a number above the signed 64-bit range gives nullopt,
// which windowed_request treats as no retry.
std::optional<std::int64_t> earliest_allowed(std::string_view body) {
  auto parsed = parse_json_bounded(body);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const nlohmann::json& v = *parsed;
  auto err = v.find("error");
  if (err == v.end() || !err->is_object()) return std::nullopt;
  auto code = err->find("code");
  if (code == err->end() || !code->is_string() || code->get_ref<const std::string&>() != "TIER_RESTRICTED")
    return std::nullopt;
  auto details = err->find("details");
  if (details == err->end() || !details->is_object()) return std::nullopt;
  auto e = details->find("earliest_allowed");
  if (e == details->end()) return std::nullopt;
  // nlohmann stores a parsed non-negative integer as unsigned, and is_number_integer is true for
  // both kinds. This line therefore takes the negative ones, and the next checks the range of the
  // rest.
  if (e->is_number_integer() && !e->is_number_unsigned()) return e->get<std::int64_t>();
  if (e->is_number_unsigned() && e->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(e->get<std::uint64_t>());
  return std::nullopt;
}

// Matches a part of the text, case-sensitively, so "application/x-msgpack" counts as well.
bool is_msgpack(std::string_view content_type) { return content_type.find("msgpack") != std::string_view::npos; }

// Accepts whole seconds with an optional plus sign: "+30" gives 30. A date, "30s", a negative
// number or one beyond 64 bits gives nullopt, and the caller then uses the endpoint's default
// wait.
std::optional<std::uint64_t> parse_retry_after(std::optional<std::string_view> header) {
  if (!header || !visible_ascii(*header)) return std::nullopt;
  std::string_view v = *header;
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  for (char c : v)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t out = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), out);
  if (r.ec != std::errc() || r.ptr != v.data() + v.size()) return std::nullopt;
  return out;
}

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::int64_t clamp_from(std::int64_t from, std::int64_t to, std::int64_t now) {
  std::int64_t limit = 0;
  if (__builtin_sub_overflow(now, kHistoryLimitSeconds, &limit)) limit = std::numeric_limits<std::int64_t>::min();
  // The limit is capped at `to` so that the clamp cannot move the start past the end. With now =
  // 10000000 the limit is 2310400: from = 1000000 becomes 2310400 when to = 5000000, but 2000000
  // when to = 2000000.
  return std::max(from, std::min(limit, to));
}

std::int64_t clamp_from(std::int64_t from, std::int64_t to) { return clamp_from(from, to, unix_now()); }

std::string stored_key() { return zuv_config::load_api_key().value_or(std::string()); }

std::string effective_host(const std::optional<std::string>& base_url) { return base_url ? *base_url : zuv_origin(); }

std::string refusal_text(std::string_view prefix, const net::HttpResponse& reply) {
  return std::string(prefix) + " HTTP " + net::status_text(reply.status) + ": " + reply.body;
}

boost::asio::awaitable<Outcome<net::HttpResponse>> send_get(const std::string& url, bool with_base,
                                                            std::chrono::seconds timeout) {
  net::HttpRequest req;
  req.url = url;
  req.timeout = timeout;
  // Lets a reply whose body failed to arrive still come back with its status, so that a 429 or a
  // refusal is reported as such; decode_body checks body_error for the rest.
  req.deliver_body_errors = true;
  if (auto key = stored_key(); !key.empty()) req.headers.push_back({"X-API-Key", std::move(key)});
  if (with_base) req.headers.push_back({"Accept", "application/msgpack"});
  co_return co_await net::http_request(std::move(req));
}

namespace {

Outcome<std::string> window_url(const Endpoint& ep, const std::string& host, const std::string& exchange,
                                const std::string& symbol, const std::string& tf, std::int64_t from, std::int64_t to,
                                std::optional<std::uint64_t> cache_bust) {
  std::vector<net::QueryParam> q{{"exchange", exchange},
                                 {"symbol", symbol},
                                 {"tf", tf},
                                 {"from", std::to_string(from)},
                                 {"to", std::to_string(to)}};
  // Sent only when given; the tier retry passes the same value again.
  if (cache_bust) q.push_back({"_t", std::to_string(*cache_bust)});
  return net::build_url(host, ep.path, q);
}

}  // namespace

// The window is taken by value so that it lives in the coroutine across suspensions. The endpoint
// is only referenced and must outlive the call, as the namespace constants do.
boost::asio::awaitable<Outcome<net::HttpResponse>> windowed_request(const Endpoint& ep, Window w) {
  const std::string host = effective_host(w.base_url);
  const std::string exchange = w.exchange ? *w.exchange : std::string(kDefaultExchange);
  const std::string symbol = to_api_symbol(w.symbol);
  const std::string tf = ep.alias_tf ? normalize_tf(w.timeframe) : w.timeframe;
  const std::int64_t from = (ep.clamp && !w.base_url) ? clamp_from(w.from, w.to) : w.from;

  // The pair is checked before the URL is built, so an unknown one ends here without a series
  // request.
  auto record = co_await load_markets(w.base_url);
  if (!record) co_return fail(record.error());
  if (auto ok = check_symbol_available(record.value()->known_pairs, symbol, exchange); !ok) co_return fail(ok.error());

  auto url = window_url(ep, host, exchange, symbol, tf, from, w.to, w.cache_bust);
  if (!url) co_return fail(url.error());
  const bool with_base = w.base_url.has_value();
  const auto timeout = with_base ? ep.timeout_with_base : ep.timeout;

  auto first = co_await send_get(*url, with_base, timeout);
  if (!first) co_return first;
  const int status = first->status;
  // The wait is reported, not slept through. A 429 from kStats without a usable header reads "Rate
  // limited (stats). Retry after 5s".
  if (status == 429) {
    auto wait = parse_retry_after(first->header("retry-after")).value_or(ep.default_wait);
    co_return fail("Rate limited" + std::string(ep.label) + ". Retry after " + std::to_string(wait) + "s");
  }
  if (status >= 200 && status <= 299) co_return first;
  if (status == 403 && ep.tier_retry) {
    // The retry needs a date strictly inside the window: at or before `from` it would not shorten
    // the request, and at or after `to` nothing would remain. With 100 to 500 and 300 allowed, the
    // second request asks for 300 to 500.
    if (auto e = earliest_allowed(first->body); e && from < *e && *e < w.to) {
      auto retry_url = window_url(ep, host, exchange, symbol, tf, *e, w.to, w.cache_bust);
      if (!retry_url) co_return fail(retry_url.error());
      auto second = co_await send_get(*retry_url, with_base, timeout);
      if (!second) co_return second;
      // There is no third attempt. If the second reply is not 2xx, control falls through and the
      // error describes the first one.
      if (second->status >= 200 && second->status <= 299) co_return second;
    }
  }
  co_return fail(refusal_text(ep.prefix, first.value()));
}

template <class R>
Outcome<std::vector<R>> decode_body(const net::HttpResponse& reply) {
  std::string ct;
  // A content type with other bytes is treated as absent, which selects JSON and keeps those bytes
  // out of the error texts.
  if (auto h = reply.header("content-type"); h && visible_ascii(*h)) ct = std::string(*h);
  if (is_msgpack(ct)) {
    if (reply.body_error) return fail("read body (" + reply.url + "): " + *reply.body_error);
    auto out = decode_records<R>(BodyFormat::Msgpack, reply.body);
    if (!out) return fail("msgpack decode (" + reply.url + "): " + out.error());
    return out;
  }
  if (reply.body_error)
    return fail("read body (" + reply.url + ", status=" + std::to_string(reply.status) + ", ct=" + ct +
                "): " + *reply.body_error);
  // Text in another encoding, or broken UTF-8, is read with its bad bytes replaced.
  std::string repaired;
  // Points at the reply's own body unless a repair is needed, so valid text is not copied here.
  // The size in the error below is that of the text actually parsed, which after a repair may
  // differ from the bytes received.
  const std::string* text = &reply.body;
  if (!is_valid_utf8(reply.body)) {
    repaired = replace_invalid_utf8(reply.body);
    repaired.reserve(repaired.size() + net::kBodyPadding);  // read in place, as reply bodies are
    text = &repaired;
  }
  auto out = decode_records<R>(BodyFormat::Json, *text, text->capacity());
  if (!out)
    return fail("json decode (" + reply.url + ", status=" + std::to_string(reply.status) + ", " +
                std::to_string(text->size()) + "bytes): " + out.error());
  return out;
}

// The template's body is visible only here, so other sources can link just these instances. A new
// record type needs a line here and one in decode.h.
template Outcome<std::vector<ZuvCandle>> decode_body<ZuvCandle>(const net::HttpResponse&);
template Outcome<std::vector<ZuvVolume>> decode_body<ZuvVolume>(const net::HttpResponse&);
template Outcome<std::vector<ZuvOhlcCandle>> decode_body<ZuvOhlcCandle>(const net::HttpResponse&);
template Outcome<std::vector<ZuvStat>> decode_body<ZuvStat>(const net::HttpResponse&);
template Outcome<std::vector<FlatHeatmap>> decode_body<FlatHeatmap>(const net::HttpResponse&);

}  // namespace ordvane::zuv_client
