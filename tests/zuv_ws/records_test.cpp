/*
 * Pins the conversion from the app's subscription JSON to what the stream server receives.
 * to_ws_subs turns JSON into WsSub records, using the symbol form checked first; the key functions
 * decide which records share a subscription, and subscription_frame writes the message for one of
 * them.
 */
#include <set>

#include <gtest/gtest.h>

#include "zuv_ws/frames.h"
#include "zuv_ws/records.h"

namespace ordvane::zuv_ws {
namespace {

// A trailing USDT, even a doubled one, or _USD becomes /usd, while BTCUSD and BTCUSDC get no
// slash. The German sharp s turns into "ss", so this is case folding and not plain lowercasing.
TEST(StreamSymbol, ConvertsToTheStreamForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"BTCUSDT", "btc/usd"},     {"btcusdt", "btc/usd"}, {"1000PEPEUSDT", "1000pepe/usd"},
      {"BTCUSDTUSDT", "btc/usd"}, {"USDT", "/usd"},       {"ETH_USD", "eth/usd"},
      {"BTCUSD", "btcusd"},       {"", ""},               {"BTCUSDC", "btcusdc"},
      {"btc-perp.x", "btc-perp.x"}, {"straße", "strasse"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(to_stream_symbol(in), want) << in;
}

// Only the lowercase "1w" is rewritten to "7d"; "1W" passes unchanged. A missing exchange and an
// empty one both become "binancef", and the original symbol is kept beside the converted one.
TEST(StreamSubs, ConvertWithDefaultsAndKeepOrder) {
  json subs = json::parse(R"([
    {"symbol":"BTCUSDT","interval":"1w"},
    {"symbol":"ETHUSDT","interval":"1W","exchange":""},
    {"symbol":"SOL_USD","interval":"7d","exchange":"bybit"}])");
  SubList got = to_ws_subs(subs);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], (WsSub{"BTCUSDT", "btc/usd", "7d", "binancef"}));
  EXPECT_EQ(got[1], (WsSub{"ETHUSDT", "eth/usd", "1W", "binancef"}));
  EXPECT_EQ(got[2], (WsSub{"SOL_USD", "sol/usd", "7d", "bybit"}));
}

// Intervals 1m, 1m and 5m leave two candle keys. A trade key ignores the interval, so one trade
// subscription serves all three.
TEST(StreamSubs, KeysCollapseDuplicatesAndShareTrades) {
  SubList subs = to_ws_subs(json::parse(
      R"([{"symbol":"BTCUSDT","interval":"1m"},{"symbol":"BTCUSDT","interval":"1m"},{"symbol":"BTCUSDT","interval":"5m"}])"));
  std::set<CandleKey> candles;
  std::set<TradeKey> trades;
  for (const auto& s : subs) candles.insert(candle_sub_key(s)), trades.insert(trade_sub_key(s));
  EXPECT_EQ(candles.size(), 2u);
  EXPECT_EQ(trades.size(), 1u);
}

// The same record, with its tf of 1m, is used for each channel; the trades message has to leave it
// out.
TEST(SubscriptionFrame, CompactWithSortedKeysAndNoTfForTrades) {
  WsSub s{"BTCUSDT", "btc/usd", "1m", "binancef"};
  EXPECT_EQ(subscription_frame(true, Channel::Candles, s),
            R"({"channel":"candles","exchange":"binancef","symbol":"btc/usd","tf":"1m","type":"subscribe"})");
  EXPECT_EQ(subscription_frame(false, Channel::Trades, s),
            R"({"channel":"trades","exchange":"binancef","symbol":"btc/usd","type":"unsubscribe"})");
  EXPECT_EQ(subscription_frame(true, Channel::Volumes, s),
            R"({"channel":"volumes","exchange":"binancef","symbol":"btc/usd","tf":"1m","type":"subscribe"})");
}

}  // namespace
}  // namespace ordvane::zuv_ws
