/*
 * Pins down the small conversion rules between what a user or server sends and what the
 * market-data client works with: symbols, timeframes, reply headers, error bodies, time windows
 * and the market list. Most tests walk a table of inputs and expected results, so a new edge case
 * is usually one more row. No state is shared between tests, and only the history clamp depends on
 * the clock. The "exchange:symbol" keys that parse_markets puts in known_pairs have the same form
 * as those check_symbol_available looks up.
 */
#include "zuv_client/frame.h"

#include <gtest/gtest.h>

#include "zuv_client/api.h"
#include "zuv_client/markets.h"

namespace ordvane::zuv_client {
namespace {

// A leading 1000 and every trailing USDT are removed, the rest is lowercased and "/usd" is added:
// 1000100PEPEUSDT becomes 100pepe/usd. Without a USDT ending the name is only lowercased, with "_"
// turned into "/". A name with nothing left, such as USDT, gives "/usd" and no error.
TEST(Frame, SymbolConversion) {
  const std::pair<const char*, const char*> cases[] = {
      {"BTCUSDT", "btc/usd"}, {"btcusdt", "btc/usd"}, {"1000PEPEUSDT", "pepe/usd"}, {"BTCUSDTUSDT", "btc/usd"},
      {"1000USDT", "/usd"},   {"USDT", "/usd"},       {"ETH_BTC", "eth/btc"},       {"BTCUSD", "btcusd"},
      {"1000100PEPEUSDT", "100pepe/usd"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(to_api_symbol(in), out) << in;
}

// Only the exact text "1w" has an alias. For seconds, the last letter is the unit and the rest the
// count, so 2w is 2 * 604800 = 1209600. An unknown unit gives 900, case included, so 1M is not a
// month. A count that is missing or too large for "m" also ends at 900, while zero and negative
// counts pass through.
TEST(Frame, TimeframeAliasAndSeconds) {
  EXPECT_EQ(normalize_tf("1w"), "7d");
  EXPECT_EQ(normalize_tf("1W"), "1W");
  EXPECT_EQ(normalize_tf("15m"), "15m");
  const std::pair<const char*, std::int64_t> cases[] = {
      {"", 900},      {"15m", 900},  {"m", 900},     {"xm", 900},   {"4h", 14400},     {"h", 3600},
      {"1d", 86400},  {"7d", 604800}, {"1w", 604800}, {"+5m", 300},  {"-1m", -60},      {"1M", 900},
      {"5s", 900},    {"+m", 900},   {"1.5h", 3600}, {"0m", 0},     {"2w", 1209600},   {"99999999999999999999m", 900},
  };
  for (auto [tf, secs] : cases) EXPECT_EQ(tf_seconds(tf), secs) << tf;
}

// The whole value must be an unsigned 64-bit integer, with a plus sign or leading zeros allowed.
// The largest such number passes and one more gives nullopt instead of wrapping round. The date
// form that HTTP also permits gives nullopt.
TEST(Frame, RetryAfterValues) {
  const std::pair<std::optional<std::string_view>, std::optional<std::uint64_t>> cases[] = {
      {"120", 120},       {"+7", 7},           {"007", 7},         {" 7", std::nullopt},  {"7.5", std::nullopt},
      {"-1", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt}, {"", std::nullopt},  {std::nullopt, std::nullopt},
      {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},   {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},            {"5\x01", std::nullopt},  {"soon", std::nullopt},
  };
  for (auto [in, out] : cases) EXPECT_EQ(parse_retry_after(in), out) << in.value_or("<absent>");
}

// The time is taken only when the code is TIER_RESTRICTED and the value is a JSON integer that
// fits in 64 signed bits. 1e9 is a whole number but is written as a float, so it is refused.
// Bodies that are not JSON give nullopt too.
TEST(Frame, EarliestAllowedFromTierRefusals) {
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {R"({"error":{"code":"TIER_RESTRICTED","details":{"earliest_allowed":1700000000}}})", 1700000000},
      {R"({"error":{"code":"TIER_RESTRICTED","details":{"earliest_allowed":-5}}})", -5},
      {R"({"error":{"code":"TIER_RESTRICTED","details":{"earliest_allowed":9223372036854775807}}})",
       9223372036854775807},
      {R"({"error":{"code":"TIER_RESTRICTED","details":{"earliest_allowed":9223372036854775808}}})", std::nullopt},
      {R"({"error":{"code":"TIER_RESTRICTED","details":{"earliest_allowed":1.5}}})", std::nullopt},
      {R"({"error":{"code":"TIER_RESTRICTED","details":{"earliest_allowed":1e9}}})", std::nullopt},
      {R"({"error":{"code":"TIER_RESTRICTED","details":{"earliest_allowed":"1700000000"}}})", std::nullopt},
      {R"({"error":{"code":"TIER_RESTRICTED","details":{}}})", std::nullopt},
      {R"({"error":{"code":"TIER_RESTRICTED"}})", std::nullopt},
      {R"({"error":{"code":"OTHER","details":{"earliest_allowed":5}}})", std::nullopt},
      {R"({"error":"TIER_RESTRICTED"})", std::nullopt},
      {"<html>forbidden</html>", std::nullopt},
      {"", std::nullopt},
  };
  for (auto [body, e] : cases) EXPECT_EQ(earliest_allowed(body), e) << body;
}

TEST(Frame, ContentTypesAndPairs) {
  EXPECT_TRUE(is_msgpack("application/msgpack"));
  EXPECT_TRUE(is_msgpack("application/x-msgpack; charset=binary"));
  EXPECT_FALSE(is_msgpack("application/MsgPack"));
  EXPECT_FALSE(is_msgpack("text/plain"));
  EXPECT_FALSE(is_msgpack(""));

  KnownPairs pairs{"binancef:btc/usd", "bybitf:eth/usd"};
  EXPECT_TRUE(check_symbol_available(pairs, "btc/usd", "binancef").ok());
  // eth/usd is known, but only on bybitf: the exchange is part of the key.
  auto refused = check_symbol_available(pairs, "eth/usd", "binancef");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Symbol eth/usd not available on binancef. Check /markets.");
  // An empty set refuses every pair, so the market list has to be loaded before symbols are
  // checked.
  EXPECT_FALSE(check_symbol_available({}, "btc/usd", "binancef").ok());
  EXPECT_FALSE(check_symbol_available(pairs, "BTC/USD", "binancef").ok());
}

TEST(Frame, HistoryClampNeverMovesPastTo) {
  const std::int64_t now = unix_now();
  const std::int64_t limit = now - kHistoryLimitSeconds;
  EXPECT_EQ(clamp_from(now - 100, now), now - 100);
  // clamp_from reads the clock itself, slightly later than the test did, so the limit may have
  // moved by a second or so.
  EXPECT_NEAR(static_cast<double>(clamp_from(0, now)), static_cast<double>(limit), 2.0);
  EXPECT_EQ(clamp_from(0, 1000), 1000);  // the whole window before the limit: from = to
}

// With a base, the length comes from steps whose upper bounds are inclusive: 60 gives one day
// (86400), 61 gives two. Anything above 14400, and also a negative interval, gets the longest
// chunk, 179 days.
TEST(Frame, VolumeChunkLengths) {
  const std::pair<std::int64_t, std::int64_t> with_base[] = {
      {0, 86400},        {60, 86400},       {61, 172800},     {180, 172800},    {300, 345600},
      {900, 518400},     {1800, 1123200},   {3600, 2505600},  {7200, 5097600},  {14400, 7689600},
      {14401, 15465600}, {86400, 15465600}, {-60, 15465600},
  };
  for (auto [s, len] : with_base) EXPECT_EQ(volume_chunk_seconds(true, s), len) << s;
  // Without a base the length here is 18,000 intervals: 60 * 18,000 = 1,080,000. An interval of 0
  // gives no positive length, so code that steps by chunks needs a positive interval.
  EXPECT_EQ(volume_chunk_seconds(false, 60), 1'080'000);
  EXPECT_LE(volume_chunk_seconds(false, 0), 0);
}

// Both ends are divided by 1000, truncating toward zero, so -1999 gives -1 and not -2. The upper
// end then gains one even on an exact multiple: 2000 gives 3.
TEST(Frame, SpanConversion) {
  EXPECT_EQ(span_from(999), 0);
  EXPECT_EQ(span_to(2000), 3);
  EXPECT_EQ(span_from(1999), 1);
  EXPECT_EQ(span_from(-1999), -1);
  EXPECT_EQ(span_from(5999), 5);
  EXPECT_EQ(span_to(10500), 11);
}

// Ids match by exact case, and an unknown id comes back unchanged.
TEST(Markets, DisplayNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"binancef", "Binance Futures"}, {"binance", "Binance Spot"}, {"bitmexf", "BitMEX"},
      {"huobicm", "HTX Inverse"},       {"crypto.com", "Crypto.com"}, {"woox", "WOO X"},
      {"BINANCEF", "BINANCEF"},          {"unknownx", "unknownx"},    {"lighterf", "Lighter"},
  };
  for (auto [id, name] : cases) EXPECT_EQ(exchange_display_name(id), name) << id;
}

// An entry may be an object or a positional array, and unknown fields are ignored. The default
// list holds the six binancef entries; the full list adds the one from okxf.
TEST(Markets, RecordFromReply) {
  auto r = parse_markets(R"({"exchanges":[
      {"id":"binancef","symbols":[
        {"symbol":"btc/usd","exchange_ticker":"BTCUSDT","tick_size":0.1},
        {"symbol":"eth/usdc/x"},
        {"symbol":"zero/usd","tick_size":0},
        {"symbol":"btcusdt","exchange_ticker":null},
        ["arr/usd", "", -1],
        {"symbol":"/usd","extra":{"x":[1,2]}}]},
      {"id":"okxf","symbols":[{"symbol":"btc/usd","tick_size":0.5}]}],"other":1})",
                         "http://h");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->all_entries.size(), 7u);
  EXPECT_EQ(r->default_entries.size(), 6u);
  // With no ticker given, one is built from the part before the first slash plus USDT, so
  // eth/usdc/x gives ETHUSDT. A symbol without a slash is just uppercased, and an explicit empty
  // ticker stays empty.
  EXPECT_EQ(r->default_entries[1].exchange_ticker, "ETHUSDT");
  EXPECT_EQ(r->default_entries[1].tick_size, 0.01);
  EXPECT_EQ(r->default_entries[2].tick_size, 0.0);
  EXPECT_EQ(r->default_entries[3].exchange_ticker, "BTCUSDT");
  EXPECT_EQ(r->default_entries[4].exchange_ticker, "");
  EXPECT_EQ(r->default_entries[5].exchange_ticker, "USDT");
  EXPECT_EQ(r->all_entries[6].exchange.value_or(""), "OKX Futures");
  EXPECT_TRUE(r->known_pairs.count("okxf:btc/usd"));
  EXPECT_TRUE(r->known_pairs.count("binancef:zero/usd"));
  // A tick size of zero or below stays out of the lookup map although the pair itself is known; a
  // missing one counts as 0.01.
  EXPECT_FALSE(r->tick_sizes.count("binancef:zero/usd"));
  EXPECT_FALSE(r->tick_sizes.count("binancef:arr/usd"));
  EXPECT_EQ(r->tick_sizes.at("binancef:eth/usdc/x"), 0.01);

  // One bad entry rejects the whole reply. Repeated keys, missing or mistyped fields and text
  // after the JSON all give the same error message.
  for (const char* bad : {R"({"exchanges":[],"exchanges":[]})", R"({"exchanges":null})", R"({})",
                          R"({"exchanges":[{"id":"x"}]})", R"({"exchanges":[{"id":"x","symbols":[{"tick_size":1}]}]})",
                          R"({"exchanges":[{"id":"x","symbols":[{"symbol":"a","tick_size":"1"}]}]})",
                          R"({"exchanges":[{"id":"x","symbols":[{"symbol":"a","symbol":"b"}]}]})",
                          R"({"exchanges":[]} trailing)", "<html></html>", ""}) {
    auto b = parse_markets(bad, "http://h");
    ASSERT_FALSE(b.ok()) << bad;
    EXPECT_EQ(b.error(), "error decoding response body");
  }
}

}  // namespace
}  // namespace ordvane::zuv_client
