// Stream subscriptions: the interface's records, the stream task's form, the
// stream server's symbol form and the keys a session tracks them by.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace ordvane::zuv_ws {

using json = nlohmann::json;

inline constexpr const char* kDefaultExchange = "binancef";

// One subscription as a stream task holds it.
struct WsSub {
  std::string symbol;      // as the interface shows it
  std::string api_symbol;  // the stream server's form, sent as `symbol`
  std::string tf;
  std::string exchange;
  bool operator==(const WsSub&) const = default;
};

using SubList = std::vector<WsSub>;

// (exchange, api_symbol, tf) names a candle or a volume subscription,
// (exchange, api_symbol) a trade subscription.
using CandleKey = std::tuple<std::string, std::string, std::string>;
using TradeKey = std::pair<std::string, std::string>;

CandleKey candle_sub_key(std::string_view exchange, std::string_view api_symbol, std::string_view tf);
TradeKey trade_sub_key(std::string_view exchange, std::string_view api_symbol);
inline CandleKey candle_sub_key(const WsSub& s) { return candle_sub_key(s.exchange, s.api_symbol, s.tf); }
inline TradeKey trade_sub_key(const WsSub& s) { return trade_sub_key(s.exchange, s.api_symbol); }

// BTCUSDT -> btc/usd, ETH_USD -> eth/usd, BTCUSD -> btcusd.
std::string to_stream_symbol(std::string_view symbol);

// Converts decoded `StreamSub` objects (`symbol`, `interval`, optional
// `exchange`), keeping order and length.
SubList to_ws_subs(const json& stream_subs);

}  // namespace ordvane::zuv_ws
