// The frame every request to the Zuv REST API runs in: symbol and timeframe
// conversion, history clamp, markets check, key header, refusals and body decoding.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/outcome.h"
#include "net/http_client.h"
#include "zuv_client/decode.h"

namespace ordvane::zuv_client {

inline constexpr std::string_view kDefaultExchange = "binancef";
inline constexpr std::int64_t kHistoryLimitSeconds = 7'689'600;  // 89 days

using KnownPairs = std::unordered_set<std::string>;

std::string to_api_symbol(std::string_view symbol);
// Upper / lower case with full Unicode mapping (ASCII fast path).
std::string upper_case(std::string_view s);
std::string lower_case(std::string_view s);
// The stored API key, or empty when none is stored.
std::string stored_key();
std::string normalize_tf(std::string_view timeframe);
std::int64_t tf_seconds(std::string_view timeframe);
Outcome<void> check_symbol_available(const KnownPairs& pairs, std::string_view api_symbol,
                                     std::string_view exchange_id);
std::optional<std::int64_t> earliest_allowed(std::string_view body);
bool is_msgpack(std::string_view content_type);
// The wait of a 429 reply's Retry-After value (absent: nullopt), or nothing.
std::optional<std::uint64_t> parse_retry_after(std::optional<std::string_view> header);
// from after the history clamp against `now` (the current time unless given);
// a limit before the 64-bit range counts as its start.
std::int64_t clamp_from(std::int64_t from, std::int64_t to, std::int64_t now);
std::int64_t clamp_from(std::int64_t from, std::int64_t to);
std::int64_t unix_now();

// The host requests go to: the base URL, else the Zuv API host.
std::string effective_host(const std::optional<std::string>& base_url);

// The parameters of a windowed request.
struct Window {
  std::optional<std::string> base_url;
  std::string symbol;
  std::string timeframe;
  std::int64_t from = 0;
  std::int64_t to = 0;
  std::optional<std::uint64_t> cache_bust;
  std::optional<std::string> exchange;
};

// The rules of one series endpoint.
struct Endpoint {
  std::string_view path;          // "/api/v1/candles"
  std::string_view label;         // rate-limit label: "", " (stats)", ...
  std::uint64_t default_wait;     // seconds, when Retry-After gives none
  std::string_view prefix;        // "ZUV candles"
  bool tier_retry;                // the one retry after a history-tier 403
  bool alias_tf;                  // 1w sent as 7d
  bool clamp;                     // history clamp without a base URL
  std::chrono::seconds timeout;   // without a base URL
  std::chrono::seconds timeout_with_base;
};

extern const Endpoint kCandles, kVolumes, kOpenInterest, kStats, kHeatmap;

// Runs the windowed request up to a 2xx reply (markets check, key, URL, GET,
// rate-limit and tier refusals); the reply's body is left to decode_body.
boost::asio::awaitable<Outcome<net::HttpResponse>> windowed_request(const Endpoint& endpoint, Window window);

// Decodes a 2xx reply's body into records, MessagePack or JSON by content type,
// with the frame's texts around the reader's description.
template <class R>
Outcome<std::vector<R>> decode_body(const net::HttpResponse& reply);

// The frame's GET: one request with the key header (when a key is stored) and
// Accept: application/msgpack with a base URL. A body that cannot be read comes
// back as the reply's body_error (the refusal texts then carry an empty body).
boost::asio::awaitable<Outcome<net::HttpResponse>> send_get(const std::string& url, bool with_base,
                                                            std::chrono::seconds timeout);

// "{prefix} HTTP {status text}: {body}".
std::string refusal_text(std::string_view prefix, const net::HttpResponse& reply);

}  // namespace ordvane::zuv_client
