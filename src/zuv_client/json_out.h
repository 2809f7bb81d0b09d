// The interface's JSON for the API's records: rows keep the API's short keys in
// ascending byte order, candles and market entries their declared order. Two
// forms of each: a bulk text writer (no DOM; its output equals nlohmann's dump()
// byte for byte) and nlohmann values for command results.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "zuv_client/records.h"

namespace ordvane::zuv_client {

// Numbers as nlohmann writes them: shortest round-trip digits, always with a
// fraction or an exponent, null when not finite.
void append_f64(std::string& out, double value);
void append_i64(std::string& out, std::int64_t value);
void append_json_string(std::string& out, std::string_view text);

std::string candles_text(const std::vector<Candle>& candles);
std::string volume_rows_text(const std::vector<ZuvVolume>& records);
std::string oi_rows_text(const std::vector<ZuvOhlcCandle>& records);
std::string stats_rows_text(const std::vector<ZuvStat>& records);
std::string heatmap_rows_text(const std::vector<FlatHeatmap>& records);
std::string market_entries_text(const std::vector<MarketEntry>& entries);

// nlohmann values (rows as sorted objects; candles and entries as ordered_json
// converted to the caller's type keep their declared order only as text).
nlohmann::ordered_json candle_json(const Candle& c);
nlohmann::json volume_row(const ZuvVolume& r);
nlohmann::json oi_row(const ZuvOhlcCandle& r);
nlohmann::json stats_row(const ZuvStat& r);
nlohmann::json heatmap_row(const FlatHeatmap& r);
nlohmann::ordered_json market_entry_json(const MarketEntry& e);

}  // namespace ordvane::zuv_client
