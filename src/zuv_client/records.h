// Records of the Zuv market-data API as the client decodes them, and the
// interface's candle and market records made from them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ordvane::zuv_client {

// A record's list of numbers, read-only once made; copies share the numbers.
// The decoders put all lists of a reply into a few blocks that the lists keep
// alive together, so a reply of many records costs a few allocations, not one
// per list; a list made from values gets a block of its own.
class NumberList {
 public:
  using value_type = double;
  using const_iterator = const double*;
  using iterator = const_iterator;

  NumberList() = default;
  NumberList(std::initializer_list<double> values) : NumberList(values.begin(), values.size()) {}
  NumberList(const std::vector<double>& values) : NumberList(values.data(), values.size()) {}
  // `size` numbers from `first`, which points into a block the pointer keeps.
  NumberList(std::shared_ptr<const double> first, std::size_t size) : first_(std::move(first)), size_(size) {}

  const double* begin() const { return first_.get(); }
  const double* end() const { return first_.get() + size_; }
  const double* data() const { return first_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const double& operator[](std::size_t i) const { return first_.get()[i]; }

  friend bool operator==(const NumberList& a, const NumberList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  NumberList(const double* values, std::size_t size) : size_(size) {
    if (size == 0) return;
    std::shared_ptr<double[]> block(new double[size]);
    double* at = block.get();
    std::copy(values, values + size, at);
    first_ = std::shared_ptr<const double>(std::move(block), at);
  }

  std::shared_ptr<const double> first_;
  std::size_t size_ = 0;
};

struct ZuvCandle {
  std::int64_t t = 0;
  double o = 0, h = 0, l = 0, c = 0;
  double vb = 0, vs = 0;
  std::int64_t tb = 0, ts = 0;
};

struct ZuvVolume {
  std::int64_t t = 0;
  NumberList p, b, s;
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
  NumberList sk, as, bs;
  std::int64_t mxt = 0, mnt = 0;
  double avt = 0;
  std::int64_t it = 0;
};

struct FlatHeatmap {
  std::int64_t t = 0;
  double pg = 0;
  NumberList s;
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
