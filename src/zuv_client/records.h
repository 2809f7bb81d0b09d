// Records of the Zuv market-data API as the client decodes them, and the
// interface's candle and market records made from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ordvane::zuv_client {

struct ZuvCandle {
  std::int64_t t = 0;
  double o = 0, h = 0, l = 0, c = 0;
  double vb = 0, vs = 0;
  std::int64_t tb = 0, ts = 0;
};

struct ZuvVolume {
  std::int64_t t = 0;
  std::vector<double> p, b, s;
  double pg = 0;
};

struct ZuvOhlcCandle {
  std::int64_t t = 0;
  double o = 0, h = 0, l = 0, c = 0;
  std::int64_t n = 0;
};

struct ZuvStat {
  std::int64_t t = 0;
  double mp = 0, lp = 0, fr = 0, lb = 0, ls = 0;
  std::int64_t tlb = 0, tls = 0;
  double vb = 0, vs = 0;
  std::int64_t tb = 0, ts = 0;
  std::vector<double> sk, as, bs;
  std::int64_t mxt = 0, mnt = 0;
  double avt = 0;
  std::int64_t it = 0;
};

struct FlatHeatmap {
  std::int64_t t = 0;
  double pg = 0;
  std::vector<double> s;
  double lp = 0;
  std::int64_t si = 0;
  double minp = 0, maxp = 0;
  double mins = 0, maxs = 0;
};

// The interface's candle (times in Unix seconds).
struct Candle {
  std::int64_t open_time = 0;
  double open = 0, high = 0, low = 0, close = 0;
  double volume = 0;
  std::int64_t close_time = 0;
  std::optional<double> vb, vs;
  std::optional<std::int64_t> tb, ts;
};

// One market as the interface receives it.
struct MarketEntry {
  std::string symbol;
  std::string exchange_ticker;
  double tick_size = 0.01;
  std::optional<std::string> exchange;
  std::optional<std::string> exchange_id;
};

}  // namespace ordvane::zuv_client
