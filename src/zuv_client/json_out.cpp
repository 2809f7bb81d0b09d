#include "zuv_client/json_out.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <array>
#include <limits>
#include <memory>

#include "zuv_client/exact_pow10.h"

namespace ordvane::zuv_client {

namespace {

// Room for one number: the longest nlohmann writes ("-1.7976931348623157e+308")
// and a comma take 25 bytes, the writer of short numbers may touch 33.
constexpr std::size_t kNumberRoom = 34;

// ---- short numbers without Grisu2 ------------------------------------------------
// Most numbers of a reply were written with a few significant digits, and
// nlohmann's Grisu2 gives those same digits back: an open interval one ulp wide
// around a double holds at most one decimal of 15 or fewer significant digits,
// and Grisu2 writes the first (shortest) truncation of its slightly narrowed
// interval's top that lies inside it, so a decimal D of at most 15 digits well
// inside the interval is what it writes. Grisu2 narrows each end by one unit
// of its 64-bit products, which are rounded and scaled by a rounded power of
// ten: each end moves by at most three units, and a unit is at most 2^-62 of
// the value while a half-width is at least 2^-54 of it, so under 1.2 % of the
// half-width. D must lie within 31/32 of that half-width, checked exactly in
// integers. Then nlohmann's own layout is applied to D's digits.

using u128 = unsigned __int128;

constexpr auto kPow10 = [] {
  std::array<u128, 23> t{};
  t[0] = 1;
  for (std::size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
  return t;
}();

// Strips the trailing zeros of `r` (> 0), adding their count to `exp10`.
inline std::uint64_t strip_zeros(std::uint64_t r, int& exp10) {
  if (r % 100000000 == 0) r /= 100000000, exp10 += 8;
  if (r % 10000 == 0) r /= 10000, exp10 += 4;
  if (r % 100 == 0) r /= 100, exp10 += 2;
  if (r % 10 == 0) r /= 10, exp10 += 1;
  return r;
}

// The largest distances |D - v| * 10^k * 2^q that well_inside accepts, by k:
// 31/32 of 10^k / 2, and of 10^k / 4 below a power of two. As integers (rounded
// down, so comparing with them is exact), at most 2^64 - 1, which the 64-bit
// path's distances (under 2^62) never reach; the 128-bit path then leaves a
// few more numbers to Grisu2.
constexpr auto kInside = [] {
  std::array<std::array<std::uint64_t, 23>, 2> t{};
  for (std::size_t k = 0; k < 23; ++k) {
    const u128 upper = kPow10[k] * 31 / 64, lower = kPow10[k] * 31 / 128;
    constexpr u128 kMost = ~std::uint64_t{0};
    t[0][k] = static_cast<std::uint64_t>(upper < kMost ? upper : kMost);
    t[1][k] = static_cast<std::uint64_t>(lower < kMost ? lower : kMost);
  }
  return t;
}();

// D = r / 10^k lies within 31/32 of the half-interval of the double f * 2^-q
// (the lower half-interval is half as wide when f is a power of two above the
// smallest normal exponent). r is a * 10^k rounded, off by under one, so the
// distance r * 2^q - f * 10^k is under 2^q: up to q = 62 it is exact in 64-bit
// arithmetic that wraps.
inline bool well_inside(std::uint64_t r, int k, std::uint64_t f, int q, bool narrow_below) {
  if (q <= 62) [[likely]] {
    const auto d = static_cast<std::int64_t>((r << q) - f * static_cast<std::uint64_t>(kPow10[static_cast<std::size_t>(k)]));
    const std::uint64_t dist = d < 0 ? 0 - static_cast<std::uint64_t>(d) : static_cast<std::uint64_t>(d);
    return dist <= kInside[d < 0 && narrow_below][static_cast<std::size_t>(k)];
  }
  const u128 lhs = u128{r} << q, rhs = u128{f} * kPow10[static_cast<std::size_t>(k)];
  const bool below = lhs < rhs;
  const u128 diff = below ? rhs - lhs : lhs - rhs;
  return (diff >> 64) == 0 && static_cast<std::uint64_t>(diff) <= kInside[below && narrow_below][static_cast<std::size_t>(k)];
}

// The 8 digits of v < 10^8 as ASCII bytes, the first in the lowest byte: the
// two halves, their hundreds and their tens split in parallel lanes.
inline std::uint64_t digits8(std::uint32_t v) {
  const std::uint64_t merged = (v / 10000) | (std::uint64_t{v % 10000} << 32);
  const std::uint64_t top = ((merged * 10486) >> 20) & ((std::uint64_t{0x7f} << 32) | 0x7f);
  const std::uint64_t hundreds = ((merged - 100 * top) << 16) + top;
  std::uint64_t tens = ((hundreds * 103) >> 10) & 0x000f000f000f000f;
  tens += (hundreds - 10 * tens) << 8;
  return tens + 0x3030303030303030;
}

// Writes `digits` times 10^exp10 in nlohmann's layout.
[[gnu::noinline]] char* layout(char* p, std::uint64_t digits, int exp10) {
  const int len = static_cast<int>(std::to_chars(p, p + 20, digits).ptr - p);
  return nlohmann::detail::dtoa_impl::format_buffer(p, len, exp10, -4, std::numeric_limits<double>::digits10);
}

// ---- the last long numbers -------------------------------------------------------
// A reply repeats its prices from row to row (the same levels in every bar), and
// prices made by adding steps come with 16 or 17 digits, which only Grisu2 can
// write. Each thread keeps Grisu2's last answers by the double's bits, in slots
// chosen by a hash; a slot holds one number, the newest wins.
struct LongNumbers {
  static constexpr std::size_t kSlots = 4096;
  std::uint64_t bits[kSlots];
  std::uint8_t len[kSlots];  // 0: empty
  char text[kSlots][kNumberRoom];
};

char* put_grisu(char* p, double value) {
  thread_local std::unique_ptr<LongNumbers> held;
  if (!held) held = std::make_unique<LongNumbers>();  // value-initialised: every slot empty
  LongNumbers& memo = *held;
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const std::size_t i = static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 52);
  if (memo.len[i] != 0 && memo.bits[i] == bits) {
    std::memcpy(p, memo.text[i], kNumberRoom);
    return p + memo.len[i];
  }
  char* end = nlohmann::detail::to_chars(p, p + kNumberRoom, value);
  memo.bits[i] = bits;
  memo.len[i] = static_cast<std::uint8_t>(end - p);
  std::memcpy(memo.text[i], p, static_cast<std::size_t>(end - p));
  return end;
}

// Numbers the short path leaves: null for what is not finite, zeros,
// integers from 10^15 below 2^53, and what only Grisu2 writes.
[[gnu::noinline]] char* put_other(char* p, double value) {
  if (!std::isfinite(value)) {
    std::memcpy(p, "null", 4);
    return p + 4;
  }
  const double a = std::fabs(value);
  if (a >= 1e15 && a < 9007199254740992.0 && a == static_cast<double>(static_cast<std::int64_t>(a))) {
    // An integer below 2^53 is the only integer in its interval: its digits
    // with an exponent. (Smaller integers take the short path.)
    if (value < 0) *p++ = '-';
    int exp10 = 0;
    const std::uint64_t r = strip_zeros(static_cast<std::uint64_t>(a), exp10);
    return layout(p, r, exp10);
  }
  return put_grisu(p, value);
}

// The `len` digits held in `digits` (a 64- or 128-bit value, the first digit in
// its lowest byte) with the decimal point after the first n of them, for n > -4:
// dig.its, digits[000].0 or 0.[000]digits. Writes whole values of `digits`.
template <class D>
[[gnu::always_inline]] inline char* place_point(char* p, D digits, int n, int len) {
  if (n > 0) {
    std::memcpy(p, &digits, sizeof digits);
    if (n >= len) {
      std::memcpy(p + n, ".0", 2);
      return p + n + 2;
    }
    p[n] = '.';
    const D rest = digits >> (8 * n);
    std::memcpy(p + n + 1, &rest, sizeof rest);
    return p + len + 1;
  }
  std::memcpy(p, "0.000", 5);
  std::memcpy(p + 2 - n, &digits, sizeof digits);
  return p + 2 - n + len;
}

// Writers straight into a buffer with room enough; each returns its end. A
// number takes nlohmann's own digits (Grisu2) and layout, so the text equals
// what nlohmann writes: the shortest round-trip digits of std::to_chars
// differ from Grisu2's for some doubles (-4465.9372343, for one). Short
// numbers are written here without Grisu2, and may touch 33 bytes from p.
[[gnu::always_inline]] inline char* put_f64(char* p, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  const double a = std::fabs(value);
  // The 15-digit candidate: floor(log10 a) estimated from the binary
  // exponent (low by at most one), then a scale that puts a*10^k in [1e14, 1e15).
  // The range of k leaves out zeros, subnormals, and what is not finite.
  int k = 14 - (((biased - 1023) * 78913) >> 18);
  if (static_cast<unsigned>(k) <= 22 && a < 1e15) [[likely]] {
    double x = a * kExactPow10[k];
    if (x >= 1e15) x = a * kExactPow10[--k];  // k > 0 here, as a < 1e15
    const auto r = static_cast<std::uint64_t>(static_cast<std::int64_t>(x + 0.5));
    const std::uint64_t f = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int q = 1075 - biased;  // a = f * 2^-q, q >= 3 here since a < 2^50
    if (well_inside(r, k, f, q, f == (std::uint64_t{1} << 52) && biased > 1) && r < 1000000000000000) [[likely]] {
      *p = '-';
      p += bits >> 63;
      // The 15 digits in one 128-bit value (the first in its lowest byte), `len`
      // of them before the trailing zeros; the decimal point goes after the first
      // n = 15 - k of them.
      const std::uint64_t hi = digits8(static_cast<std::uint32_t>(r / 100000000));  // '0' first
      const auto low = static_cast<std::uint32_t>(r % 100000000);  // 0 for most short numbers
      const int n = 15 - k;
      if (low == 0 && n <= 7) {
        // At most 7 digits, all in one 64-bit value (the first in its lowest
        // byte, a zero byte after the seventh).
        const std::uint64_t top = hi >> 8;
        const int len = 8 - __builtin_clzll(top ^ 0x30303030303030) / 8;
        if (n > -4) return place_point(p, top, n, len);
      }
      const std::uint64_t lo = low ? digits8(low) : 0x3030303030303030;
      const u128 digits = (hi >> 8) | (u128{lo} << 56);
      const std::uint64_t lo_zeros = lo ^ 0x3030303030303030;  // zero bytes where the digit is '0'
      const int zeros = lo_zeros ? __builtin_clzll(lo_zeros) / 8 : 8 + __builtin_clzll(hi ^ 0x3030303030303030) / 8;
      const int len = 15 - zeros;
      if (n > -4) return place_point(p, digits, n, len);
      return layout(p, r / static_cast<std::uint64_t>(kPow10[static_cast<std::size_t>(zeros)]), zeros - k);  // d.igitse-N
    }
  }
  return put_other(p, value);
}
inline char* put_i64(char* p, std::int64_t value) { return std::to_chars(p, p + 24, value).ptr; }
inline char* put_list(char* p, const NumberList& v) {
  *p++ = '[';
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) *p++ = ',';
    p = put_f64(p, v[i]);
  }
  *p++ = ']';
  return p;
}
// Room for put_list.
inline std::size_t list_room(const NumberList& v) { return 2 + v.size() * kNumberRoom; }
// ",\"key\":" (keys are plain ASCII names of our own, at most 8 bytes).
inline char* put_key(char* p, std::string_view k, bool first = false) {
  if (!first) *p++ = ',';
  *p++ = '"';
  std::memcpy(p, k.data(), k.size());
  p += k.size();
  *p++ = '"';
  *p++ = ':';
  return p;
}
constexpr std::size_t kKeyRoom = 12;

// Writes one piece of at most `room` bytes: `fn` gets where it starts and
// returns where it ends. The piece is made in a scratch buffer of the thread's
// that only grows, then appended: the text itself is never filled ahead.
template <class Fn>
inline void put(std::string& out, std::size_t room, Fn&& fn) {
  thread_local std::string scratch;
  if (scratch.size() < room) scratch.resize(room);
  const char* end = fn(scratch.data());
  out.append(scratch.data(), static_cast<std::size_t>(end - scratch.data()));
}

void append_list(std::string& out, const NumberList& v) {
  put(out, list_room(v), [&](char* p) { return put_list(p, v); });
}

// Appends "\"key\":" (keys are plain ASCII names of our own).
inline void key(std::string& out, std::string_view k, bool first = false) {
  if (!first) out.push_back(',');
  out.push_back('"');
  out.append(k);
  out.append("\":", 2);
}

template <class T, class Fn>
std::string rows(const std::vector<T>& items, std::size_t guess, Fn&& row) {
  // Room for the first rows by the guess, then for all by what they took, so
  // that a big text is neither moved while it grows nor allocated far too big.
  constexpr std::size_t kSample = 64;
  std::string out;
  out.reserve(std::min(items.size(), kSample) * guess + 2);
  out.push_back('[');
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out.push_back(',');
    if (i == kSample && items.size() > 2 * kSample) out.reserve(out.size() / kSample * items.size() * 9 / 8 + 64);
    row(out, items[i]);
  }
  out.push_back(']');
  return out;
}

nlohmann::json num(double d) { return std::isfinite(d) ? nlohmann::json(d) : nlohmann::json(nullptr); }
nlohmann::json list(const NumberList& v) {
  nlohmann::json a = nlohmann::json::array();
  auto& arr = a.get_ref<nlohmann::json::array_t&>();
  arr.reserve(v.size());
  for (double d : v) arr.push_back(num(d));
  return a;
}

}  // namespace

void append_f64(std::string& out, double value) {
  char buf[kNumberRoom];
  out.append(buf, static_cast<std::size_t>(put_f64(buf, value) - buf));
}

void append_i64(std::string& out, std::int64_t value) {
  char buf[24];
  out.append(buf, static_cast<std::size_t>(put_i64(buf, value) - buf));
}

void append_json_string(std::string& out, std::string_view text) {
  static const char* hex = "0123456789abcdef";
  out.push_back('"');
  for (unsigned char c : text) {
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (c < 0x20) {
          out.append("\\u00");
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 15]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

std::string candles_text(const std::vector<Candle>& candles) {
  return rows(candles, 160, [](std::string& o, const Candle& c) {
    o.push_back('{');
    key(o, "open_time", true), append_i64(o, c.open_time);
    key(o, "open"), append_f64(o, c.open);
    key(o, "high"), append_f64(o, c.high);
    key(o, "low"), append_f64(o, c.low);
    key(o, "close"), append_f64(o, c.close);
    key(o, "volume"), append_f64(o, c.volume);
    key(o, "close_time"), append_i64(o, c.close_time);
    if (c.vb) key(o, "vb"), append_f64(o, *c.vb);
    if (c.vs) key(o, "vs"), append_f64(o, *c.vs);
    if (c.tb) key(o, "tb"), append_i64(o, *c.tb);
    if (c.ts) key(o, "ts"), append_i64(o, *c.ts);
    o.push_back('}');
  });
}

std::string volume_rows_text(const std::vector<ZuvVolume>& records) {
  return rows(records, 200, [](std::string& o, const ZuvVolume& r) {
    const std::size_t room = 2 + 5 * kKeyRoom + list_room(r.b) + list_room(r.p) + list_room(r.s) + 2 * kNumberRoom;
    put(o, room, [&](char* p) {
      *p++ = '{';
      p = put_list(put_key(p, "b", true), r.b);
      p = put_list(put_key(p, "p"), r.p);
      p = put_f64(put_key(p, "pg"), r.pg);
      p = put_list(put_key(p, "s"), r.s);
      p = put_i64(put_key(p, "t"), r.t);
      *p++ = '}';
      return p;
    });
  });
}

std::string oi_rows_text(const std::vector<ZuvOhlcCandle>& records) {
  return rows(records, 80, [](std::string& o, const ZuvOhlcCandle& r) {
    o.push_back('{');
    key(o, "c", true), append_f64(o, r.c);
    key(o, "h"), append_f64(o, r.h);
    key(o, "l"), append_f64(o, r.l);
    key(o, "n"), append_i64(o, r.n);
    key(o, "o"), append_f64(o, r.o);
    key(o, "t"), append_i64(o, r.t);
    o.push_back('}');
  });
}

std::string stats_rows_text(const std::vector<ZuvStat>& records) {
  return rows(records, 300, [](std::string& o, const ZuvStat& r) {
    o.push_back('{');
    key(o, "as", true), append_list(o, r.as);
    key(o, "avt"), append_f64(o, r.avt);
    key(o, "bs"), append_list(o, r.bs);
    key(o, "fr"), append_f64(o, r.fr);
    key(o, "it"), append_i64(o, r.it);
    key(o, "lb"), append_f64(o, r.lb);
    key(o, "lp"), append_f64(o, r.lp);
    key(o, "ls"), append_f64(o, r.ls);
    key(o, "mnt"), append_i64(o, r.mnt);
    key(o, "mp"), append_f64(o, r.mp);
    key(o, "mxt"), append_i64(o, r.mxt);
    key(o, "sk"), append_list(o, r.sk);
    key(o, "t"), append_i64(o, r.t);
    key(o, "tb"), append_i64(o, r.tb);
    key(o, "tlb"), append_i64(o, r.tlb);
    key(o, "tls"), append_i64(o, r.tls);
    key(o, "ts"), append_i64(o, r.ts);
    key(o, "vb"), append_f64(o, r.vb);
    key(o, "vs"), append_f64(o, r.vs);
    o.push_back('}');
  });
}

std::string heatmap_rows_text(const std::vector<FlatHeatmap>& records) {
  return rows(records, 400, [](std::string& o, const FlatHeatmap& r) {
    o.push_back('{');
    key(o, "lp", true), append_f64(o, r.lp);
    key(o, "maxp"), append_f64(o, r.maxp);
    key(o, "minp"), append_f64(o, r.minp);
    key(o, "pg"), append_f64(o, r.pg);
    key(o, "s"), append_list(o, r.s);
    key(o, "si"), append_i64(o, r.si);
    key(o, "t"), append_i64(o, r.t);
    o.push_back('}');
  });
}

std::string market_entries_text(const std::vector<MarketEntry>& entries) {
  return rows(entries, 120, [](std::string& o, const MarketEntry& e) {
    o.push_back('{');
    key(o, "symbol", true), append_json_string(o, e.symbol);
    key(o, "exchange_ticker"), append_json_string(o, e.exchange_ticker);
    key(o, "tick_size"), append_f64(o, e.tick_size);
    if (e.exchange) key(o, "exchange"), append_json_string(o, *e.exchange);
    if (e.exchange_id) key(o, "exchange_id"), append_json_string(o, *e.exchange_id);
    o.push_back('}');
  });
}

nlohmann::ordered_json candle_json(const Candle& c) {
  nlohmann::ordered_json j;
  j["open_time"] = c.open_time;
  j["open"] = num(c.open);
  j["high"] = num(c.high);
  j["low"] = num(c.low);
  j["close"] = num(c.close);
  j["volume"] = num(c.volume);
  j["close_time"] = c.close_time;
  if (c.vb) j["vb"] = num(*c.vb);
  if (c.vs) j["vs"] = num(*c.vs);
  if (c.tb) j["tb"] = *c.tb;
  if (c.ts) j["ts"] = *c.ts;
  return j;
}

nlohmann::json volume_row(const ZuvVolume& r) {
  return {{"t", r.t}, {"p", list(r.p)}, {"b", list(r.b)}, {"s", list(r.s)}, {"pg", num(r.pg)}};
}

nlohmann::json oi_row(const ZuvOhlcCandle& r) {
  return {{"t", r.t}, {"o", num(r.o)}, {"h", num(r.h)}, {"l", num(r.l)}, {"c", num(r.c)}, {"n", r.n}};
}

nlohmann::json stats_row(const ZuvStat& r) {
  return {{"t", r.t},     {"mp", num(r.mp)},   {"lp", num(r.lp)},   {"fr", num(r.fr)}, {"lb", num(r.lb)},
          {"ls", num(r.ls)}, {"tlb", r.tlb},   {"tls", r.tls},      {"vb", num(r.vb)}, {"vs", num(r.vs)},
          {"tb", r.tb},   {"ts", r.ts},        {"sk", list(r.sk)},  {"as", list(r.as)}, {"bs", list(r.bs)},
          {"mxt", r.mxt}, {"mnt", r.mnt},      {"avt", num(r.avt)}, {"it", r.it}};
}

nlohmann::json heatmap_row(const FlatHeatmap& r) {
  return {{"t", r.t},         {"pg", num(r.pg)},     {"s", list(r.s)},       {"lp", num(r.lp)},
          {"si", r.si},       {"minp", num(r.minp)}, {"maxp", num(r.maxp)}};
}

nlohmann::ordered_json market_entry_json(const MarketEntry& e) {
  nlohmann::ordered_json j;
  j["symbol"] = e.symbol;
  j["exchange_ticker"] = e.exchange_ticker;
  j["tick_size"] = num(e.tick_size);
  if (e.exchange) j["exchange"] = *e.exchange;
  if (e.exchange_id) j["exchange_id"] = *e.exchange_id;
  return j;
}

}  // namespace ordvane::zuv_client
