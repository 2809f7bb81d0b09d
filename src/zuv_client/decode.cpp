#include "zuv_client/decode.h"

#include <charconv>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include <msgpack.hpp>
#include <simdjson.h>

#include "core/json_guard.h"
#include "zuv_client/decode_levels.h"
#include "zuv_client/exact_pow10.h"
#ifndef ORDVANE_DECODE_V3
#include "net/http_client.h"  // its statics are shared state, no part of the v3 object
#endif

// This file is built twice where the target allows: once for any x86-64 (the
// `base` decoders) and once with ORDVANE_DECODE_V3 for x86-64-v3 (`v3`).
#ifdef ORDVANE_DECODE_V3
#define ORDVANE_DECODE_LEVEL v3
#else
#define ORDVANE_DECODE_LEVEL base
#endif

namespace ordvane::zuv_client {
namespace ORDVANE_DECODE_LEVEL {

namespace {

namespace od = simdjson::ondemand;

// ---- field tables ---------------------------------------------------------------

enum class Kind {
  I64,         // integers in the signed 64-bit range only
  F64,         // any number
  F64List,     // list of numbers
  F64ListBin,  // list of numbers; in MessagePack also a byte string (its byte values)
  I64Lenient,  // anything: integers kept (clamped), floats truncated, others 0
};

template <class R>
struct Field {
  std::string_view name;
  Kind kind;
  std::int64_t R::*i = nullptr;
  double R::*f = nullptr;
  NumberList R::*v = nullptr;
};

template <class R>
constexpr Field<R> I(std::string_view n, std::int64_t R::*m) { return {n, Kind::I64, m, nullptr, nullptr}; }
template <class R>
constexpr Field<R> L(std::string_view n, std::int64_t R::*m) { return {n, Kind::I64Lenient, m, nullptr, nullptr}; }
template <class R>
constexpr Field<R> F(std::string_view n, double R::*m) { return {n, Kind::F64, nullptr, m, nullptr}; }
template <class R>
constexpr Field<R> V(std::string_view n, NumberList R::*m, Kind k = Kind::F64List) {
  return {n, k, nullptr, nullptr, m};
}

template <class R>
struct Table {
  std::string_view record;   // "ZuvCandle"
  std::string_view wrapper;  // "ZuvCandlesResponse"
  std::span<const Field<R>> fields;
  std::size_t required;  // the first `required` fields must be present

  int find(std::string_view key) const {
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (fields[i].name == key) return static_cast<int>(i);
    return -1;
  }
};

constexpr Field<ZuvCandle> kCandleFields[] = {
    I("t", &ZuvCandle::t),   F("o", &ZuvCandle::o),   F("h", &ZuvCandle::h),
    F("l", &ZuvCandle::l),   F("c", &ZuvCandle::c),   F("vb", &ZuvCandle::vb),
    F("vs", &ZuvCandle::vs), I("tb", &ZuvCandle::tb), I("ts", &ZuvCandle::ts),
};
constexpr Field<ZuvVolume> kVolumeFields[] = {
    I("t", &ZuvVolume::t), V("p", &ZuvVolume::p), V("b", &ZuvVolume::b),
    V("s", &ZuvVolume::s), F("pg", &ZuvVolume::pg),
};
constexpr Field<ZuvOhlcCandle> kOhlcFields[] = {
    I("t", &ZuvOhlcCandle::t), F("o", &ZuvOhlcCandle::o), F("h", &ZuvOhlcCandle::h),
    F("l", &ZuvOhlcCandle::l), F("c", &ZuvOhlcCandle::c), L("n", &ZuvOhlcCandle::n),
};
constexpr Field<ZuvStat> kStatFields[] = {
    I("t", &ZuvStat::t),     F("mp", &ZuvStat::mp),   F("lp", &ZuvStat::lp),   F("fr", &ZuvStat::fr),
    F("lb", &ZuvStat::lb),   F("ls", &ZuvStat::ls),   I("tlb", &ZuvStat::tlb), I("tls", &ZuvStat::tls),
    F("vb", &ZuvStat::vb),   F("vs", &ZuvStat::vs),   I("tb", &ZuvStat::tb),   I("ts", &ZuvStat::ts),
    V("sk", &ZuvStat::sk),   V("as", &ZuvStat::as),   V("bs", &ZuvStat::bs),   I("mxt", &ZuvStat::mxt),
    I("mnt", &ZuvStat::mnt), F("avt", &ZuvStat::avt), I("it", &ZuvStat::it),
};
constexpr Field<FlatHeatmap> kHeatmapFields[] = {
    I("t", &FlatHeatmap::t),       F("pg", &FlatHeatmap::pg),     V("s", &FlatHeatmap::s, Kind::F64ListBin),
    F("lp", &FlatHeatmap::lp),     I("si", &FlatHeatmap::si),     F("minp", &FlatHeatmap::minp),
    F("maxp", &FlatHeatmap::maxp), F("mins", &FlatHeatmap::mins), F("maxs", &FlatHeatmap::maxs),
};

template <class R>
const Table<R>& table();
template <>
const Table<ZuvCandle>& table() {
  static const Table<ZuvCandle> t{"ZuvCandle", "ZuvCandlesResponse", kCandleFields, 5};
  return t;
}
template <>
const Table<ZuvVolume>& table() {
  static const Table<ZuvVolume> t{"ZuvVolume", "ZuvVolumesResponse", kVolumeFields, 4};
  return t;
}
template <>
const Table<ZuvOhlcCandle>& table() {
  static const Table<ZuvOhlcCandle> t{"ZuvOhlcCandle", "ZuvOhlcResponse", kOhlcFields, 5};
  return t;
}
template <>
const Table<ZuvStat>& table() {
  static const Table<ZuvStat> t{"ZuvStat", "ZuvStatsResponse", kStatFields, 1};
  return t;
}
template <>
const Table<FlatHeatmap>& table() {
  static const Table<FlatHeatmap> t{"FlatHeatmap", "FlatHeatmapResponse", kHeatmapFields, 7};
  return t;
}

// ---- the lists of a reply ---------------------------------------------------------
// All lists of one reply go into a few blocks they share: a list grows at the end
// of the current block and moves, with what it has so far, to a new block when
// it does not fit. Blocks grow from a few kilobytes to half a megabyte, so a
// short reply takes little and a long one about one allocation per 64k numbers.

class ListStore {
 public:
  void start() { start_ = used_; }
  void push(double d) {
    if (used_ == room_) grow(1);
    at_[used_++] = d;
  }
  // Room for `n` more numbers of the list, to be filled by the caller.
  double* extend(std::size_t n) {
    if (room_ - used_ < n) grow(n);
    double* p = at_ + used_;
    used_ += n;
    return p;
  }
  NumberList finish() {
    const std::size_t n = used_ - start_;
    if (n == 0) return {};
    return NumberList(std::shared_ptr<const double>(block_, at_ + start_), n);
  }

 private:
  static constexpr std::size_t kFirstBlock = 512, kLargestBlock = 1 << 16;
  void grow(std::size_t more) {
    const std::size_t have = used_ - start_;
    const std::size_t size = std::max(next_, 2 * (have + more));
    next_ = std::min(next_ * 2, kLargestBlock);
    auto block = std::make_shared_for_overwrite<double[]>(size);
    std::copy(at_ + start_, at_ + used_, block.get());
    block_ = std::move(block);
    at_ = block_.get();
    start_ = 0, used_ = have, room_ = size;
  }

  std::shared_ptr<double[]> block_;
  double* at_ = nullptr;
  std::size_t start_ = 0, used_ = 0, room_ = 0, next_ = kFirstBlock;
};

// ---- errors ------------------------------------------------------------------------

struct DecodeError {
  std::string text;
};

// Where a value sits, for error texts: "data[3].tb".
struct Where {
  std::size_t index = 0;
  std::string_view field;
  std::string_view record;
  bool in_record = false;
  std::string text() const {
    if (!in_record) return {};
    std::string s = " at data[" + std::to_string(index) + "]";
    if (!field.empty()) s.append(".").append(field);
    return s;
  }
};

[[noreturn]] void type_error(std::string_view got, std::string_view expected, const Where& w) {
  throw DecodeError{"invalid type: " + std::string(got) + ", expected " + std::string(expected) + w.text()};
}

[[noreturn]] void length_error(std::size_t n, std::string_view record, std::size_t fields, const Where& w) {
  throw DecodeError{"invalid length " + std::to_string(n) + ", expected struct " + std::string(record) + " with " +
                    std::to_string(fields) + (fields == 1 ? " element" : " elements") + w.text()};
}

std::string float_text(double d) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return "floating point `" + std::string(buf, r.ptr) + "`";
}

std::int64_t lenient_from_double(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

// A map key as the readers see it: a name, a position number, or a refused kind.
struct Key {
  std::string_view name;
  bool has_name = false;
  std::uint64_t position = 0;
  bool has_position = false;
  std::string_view refused;  // description of a key kind that is refused
};

// ---- the shared algorithm ------------------------------------------------------------
// A reader supplies: is_map, is_array, describe, for_each_member(v, fn(Key, V&)),
// for_each_element(v, fn(V&)), get_i64, get_f64, get_lenient, read_list.

template <class Reader, class R, class V>
void read_field(V& v, const Field<R>& f, R& out, ListStore& lists, const Where& w) {
  switch (f.kind) {
    case Kind::I64: out.*f.i = Reader::get_i64(v, w); break;
    case Kind::I64Lenient: out.*f.i = Reader::get_lenient(v); break;
    case Kind::F64: out.*f.f = Reader::get_f64(v, w); break;
    case Kind::F64List: out.*f.v = Reader::read_list(v, lists, false, w); break;
    case Kind::F64ListBin: out.*f.v = Reader::read_list(v, lists, true, w); break;
  }
}

template <class Reader, class R, class V>
void read_record(V& v, R& out, const Table<R>& t, ListStore& lists, Where& w) {
  const std::size_t n = t.fields.size();
  std::uint32_t seen = 0;
  if (Reader::is_map(v)) {
    Reader::for_each_member(v, [&](const Key& k, auto& val) {
      int idx = -1;
      if (k.has_name)
        idx = t.find(k.name);
      else if (k.has_position)
        idx = k.position < n ? static_cast<int>(k.position) : -1;
      else
        throw DecodeError{"invalid type: " + std::string(k.refused) + ", expected a field name of " +
                          std::string(t.record) + w.text()};
      if (idx < 0) return;  // unknown field: skipped with its value
      const auto& f = t.fields[static_cast<std::size_t>(idx)];
      if (seen & (1u << idx)) throw DecodeError{"duplicate field `" + std::string(f.name) + "`" + w.text()};
      seen |= 1u << idx;
      w.field = f.name;
      read_field<Reader>(val, f, out, lists, w);
      w.field = {};
    });
    for (std::size_t i = 0; i < t.required; ++i)
      if (!(seen & (1u << i))) throw DecodeError{"missing field `" + std::string(t.fields[i].name) + "`" + w.text()};
  } else if (Reader::is_array(v)) {
    std::size_t i = 0;
    Reader::for_each_element(v, [&](auto& val) {
      if (i < n) {
        w.field = t.fields[i].name;
        read_field<Reader>(val, t.fields[i], out, lists, w);
        w.field = {};
      }
      ++i;
    });
    if (i < t.required || i > n) length_error(i, t.record, n, w);
  } else {
    type_error(Reader::describe(v), "struct " + std::string(t.record), w);
  }
}

template <class Reader, class R, class V>
void read_data(V& v, std::vector<R>& out, const Table<R>& t, ListStore& lists) {
  Where w;
  if (!Reader::is_array(v)) type_error(Reader::describe(v), "a sequence", w);
  w.in_record = true;
  w.record = t.record;
  Reader::for_each_element(v, [&](auto& val) {
    out.emplace_back();
    read_record<Reader>(val, out.back(), t, lists, w);
    ++w.index;
  });
}

template <class Reader, class R, class V>
void read_wrapper(V& v, std::vector<R>& out, const Table<R>& t, ListStore& lists) {
  if (Reader::is_map(v)) {
    bool seen = false;
    Reader::for_each_member(v, [&](const Key& k, auto& val) {
      bool is_data = (k.has_name && k.name == "data") || (k.has_position && k.position == 0);
      if (!k.has_name && !k.has_position)
        throw DecodeError{"invalid type: " + std::string(k.refused) + ", expected a field name of " +
                          std::string(t.wrapper)};
      if (!is_data) return;
      if (seen) throw DecodeError{"duplicate field `data`"};
      seen = true;
      read_data<Reader>(val, out, t, lists);
    });
    if (!seen) throw DecodeError{"missing field `data`"};
  } else if (Reader::is_array(v)) {
    std::size_t i = 0;
    Reader::for_each_element(v, [&](auto& val) {
      if (i == 0) read_data<Reader>(val, out, t, lists);
      ++i;
    });
    if (i != 1) length_error(i, t.wrapper, 1, Where{});
  } else {
    type_error(Reader::describe(v), "struct " + std::string(t.wrapper), Where{});
  }
}

// ---- JSON reader (simdjson on-demand) ---------------------------------------------------

[[noreturn]] void json_error(simdjson::error_code e) { throw DecodeError{simdjson::error_message(e)}; }

struct JsonReader {
  static od::json_type type(od::value& v) {
    od::json_type t;
    if (auto e = v.type().get(t)) json_error(e);
    return t;
  }
  static bool is_map(od::value& v) { return type(v) == od::json_type::object; }
  static bool is_array(od::value& v) { return type(v) == od::json_type::array; }

  static std::string describe(od::value& v) {
    switch (type(v)) {
      case od::json_type::array: return "sequence";
      case od::json_type::object: return "map";
      case od::json_type::string: return "string";
      case od::json_type::boolean: return "boolean";
      case od::json_type::null: return "null";
      case od::json_type::number: {
        od::number_type nt;
        if (v.get_number_type().get(nt)) return "number";
        if (nt == od::number_type::floating_point_number) {
          double d = 0;
          if (!v.get_double().get(d)) return float_text(d);
          return "floating point";
        }
        return "integer";
      }
    }
    return "value";
  }

  template <class Fn>
  static void for_each_member(od::value& v, Fn&& fn) {
    od::object obj;
    if (auto e = v.get_object().get(obj)) json_error(e);
    for (auto field : obj) {
      od::field f;
      if (auto e = std::move(field).get(f)) json_error(e);
      std::string_view name;
      if (auto e = f.unescaped_key().get(name)) json_error(e);
      od::value val = f.value();
      Key k;
      k.name = name;
      k.has_name = true;
      fn(k, val);
    }
  }

  template <class Fn>
  static void for_each_element(od::value& v, Fn&& fn) {
    od::array arr;
    if (auto e = v.get_array().get(arr)) json_error(e);
    for (auto el : arr) {
      od::value val;
      if (auto e = std::move(el).get(val)) json_error(e);
      fn(val);
    }
  }

  static std::int64_t get_i64(od::value& v, const Where& w) {
    std::int64_t x;
    if (type(v) == od::json_type::number) {
      od::number_type nt;
      if (auto e = v.get_number_type().get(nt)) json_error(e);
      if (nt == od::number_type::signed_integer) {
        if (!v.get_int64().get(x)) return x;
      } else if (nt == od::number_type::unsigned_integer) {
        std::uint64_t u = 0;
        if (!v.get_uint64().get(u)) throw DecodeError{"invalid value: integer `" + std::to_string(u) + "`, expected i64" + w.text()};
      }
    }
    type_error(describe(v), "i64", w);
  }

  static double get_f64(od::value& v, const Where& w) {
    double d;
    if (!v.get_double().get(d)) return d;
    type_error(describe(v), "f64", w);
  }

  static std::int64_t get_lenient(od::value& v) {
    if (type(v) != od::json_type::number) return 0;
    od::number_type nt;
    if (v.get_number_type().get(nt)) return 0;
    if (nt == od::number_type::signed_integer) {
      std::int64_t x = 0;
      return v.get_int64().get(x) ? 0 : x;
    }
    if (nt == od::number_type::unsigned_integer) return std::numeric_limits<std::int64_t>::max();
    double d = 0;
    return v.get_double().get(d) ? 0 : lenient_from_double(d);
  }

  static NumberList read_list(od::value& v, ListStore& lists, bool, const Where& w) {
    od::array arr;
    if (v.get_array().get(arr)) type_error(describe(v), "a sequence of f64", w);
    lists.start();
    for (auto el : arr) {
      double d;
      if (!el.get_double().get(d)) {
        lists.push(d);
        continue;
      }
      od::value val;
      if (auto e = std::move(el).get(val)) json_error(e);
      type_error(describe(val), "f64", w);
    }
    return lists.finish();
  }
};

// ---- the fast JSON reader ---------------------------------------------------------------
// Reads the common form of a reply in one pass with no index and no copies:
// plain ASCII keys, numbers where numbers belong, nothing nested deeper than a
// record needs. It accepts only what the general reader below accepts and gives
// the same records; on anything else (an error, an escape, a value of another
// type) it gives up, and the general reader reads the body and says what is wrong.

class FastJson {
 public:
  explicit FastJson(std::string_view body) : p_(body.data()), end_(body.data() + body.size()) {}

  template <class R>
  bool wrapper(std::vector<R>& out, const Table<R>& t) {
    if (eat('{')) {
      bool seen = false;
      if (!eat('}')) {
        do {
          std::string_view k;
          if (!key(k)) return false;
          if (k == "data") {
            if (seen || !data(out, t)) return false;
            seen = true;
          } else if (!skip(0)) {
            return false;
          }
        } while (eat(','));
        if (!eat('}')) return false;
      }
      if (!seen) return false;
    } else if (eat('[')) {
      if (!data(out, t) || !eat(']')) return false;
    } else {
      return false;
    }
    space();
    return p_ == end_;
  }

 private:
  static bool is_space(char c) {
    return static_cast<unsigned char>(c) <= ' ' && (c == ' ' || c == '\n' || c == '\r' || c == '\t');
  }
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  // What may follow a number or a literal.
  bool at_boundary() const {
    return p_ == end_ || is_space(*p_) || *p_ == ',' || *p_ == ']' || *p_ == '}';
  }
  void space() {
    while (p_ < end_ && is_space(*p_)) ++p_;
  }
  bool eat(char c) {
    space();
    if (p_ < end_ && *p_ == c) return ++p_, true;
    return false;
  }

  // A string of printable ASCII without escapes.
  bool plain_string(std::string_view& out) {
    if (p_ >= end_ || *p_ != '"') return false;
    const char* s = ++p_;
    while (p_ < end_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') break;
      if (c == '\\' || c < 0x20 || c >= 0x80) return false;
      ++p_;
    }
    if (p_ >= end_) return false;
    out = std::string_view(s, static_cast<std::size_t>(p_ - s));
    ++p_;
    return true;
  }
  bool key(std::string_view& k) {
    space();
    return plain_string(k) && eat(':');
  }

  // A number token as JSON writes it; `integral` when it has no fraction or exponent.
  bool number(const char*& s, bool& integral) {
    space();
    s = p_;
    const char* q = p_;
    if (q < end_ && *q == '-') ++q;
    if (q >= end_) return false;
    if (*q == '0') {
      ++q;
    } else if (*q >= '1' && *q <= '9') {
      while (q < end_ && is_digit(*q)) ++q;
    } else {
      return false;
    }
    integral = true;
    if (q < end_ && *q == '.') {
      integral = false;
      if (++q >= end_ || !is_digit(*q)) return false;
      while (q < end_ && is_digit(*q)) ++q;
    }
    if (q < end_ && (*q == 'e' || *q == 'E')) {
      integral = false;
      if (++q < end_ && (*q == '+' || *q == '-')) ++q;
      if (q >= end_ || !is_digit(*q)) return false;
      while (q < end_ && is_digit(*q)) ++q;
    }
    p_ = q;
    return at_boundary();
  }

  // Eight bytes from p, the first in the lowest byte.
  static std::uint64_t load8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  // How many of the bytes of w, from the first, are digits. (Adding 6 may carry
  // out of a byte of 0xfa and above, but only into bytes after a non-digit.)
  static int leading_digits(std::uint64_t w) {
    constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0, kZeros = 0x3030303030303030;
    const std::uint64_t not_digit = ((w & kHigh) ^ kZeros) | (((w + 0x0606060606060606) & kHigh) ^ kZeros);
    return not_digit ? __builtin_ctzll(not_digit) / 8 : 8;
  }
  // The value of the first n (1 to 8) bytes of w, all digits: moved to the top
  // (leading zeros below them), then summed in pairs, fours and eights.
  static std::uint64_t digits_value(std::uint64_t w, int n) {
    std::uint64_t v = w << (8 * (8 - n));
    v = ((v & 0x0F0F0F0F0F0F0F0F) * 2561) >> 8;
    v = ((v & 0x00FF00FF00FF00FF) * 6553601) >> 16;
    return ((v & 0x0000FFFF0000FFFF) * 42949672960001) >> 32;
  }
  static bool ends_number(char c) { return c == ',' || c == ']' || c == '}' || is_space(c); }

  // A decimal of at most 19 digits with no exponent whose digits make an
  // integer below 2^53 is that integer divided by an exact power of ten: one
  // correctly rounded division, the same double as std::from_chars gives.
  // Up to 7 digits before and after the point are read eight bytes at a time
  // where the body has room for it; other plain decimals go to from_chars with
  // their end known, the rest to the general number reader.
  [[gnu::always_inline]] bool f64(double& d) {
    static constexpr std::uint64_t kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    space();
    if (end_ - p_ >= 24) {  // the loads below stay within the first 18 bytes
      const char* q = p_;
      const bool negative = *q == '-';
      q += negative;
      const std::uint64_t w = load8(q);
      const int whole = leading_digits(w);
      if (whole > 0 && whole < 8 && (whole == 1 || *q != '0')) {
        std::uint64_t m = digits_value(w, whole);
        q += whole;
        int fraction = 0;
        if (*q == '.') {
          const std::uint64_t after = load8(q + 1);
          fraction = leading_digits(after);
          if (fraction > 0 && fraction < 8) {
            m = m * kScale[fraction] + digits_value(after, fraction);
            q += 1 + fraction;
          } else {
            fraction = -1;
          }
        }
        if (fraction >= 0 && ends_number(*q)) {
          const double v = static_cast<double>(m) / kExactPow10[fraction];
          d = negative ? -v : v;
          p_ = q;
          return true;
        }
      }
    }
    return f64_digits(d);
  }

  // m / 10^f as the nearest double (ties to even), for 2^53 < m < 2^64 and
  // 0 < f <= 19: the quotient to 63 or 64 bits and its remainder, in integers,
  // then rounded to 53 bits.
  static double quotient(std::uint64_t m, int f) {
    static constexpr std::uint64_t kTen[] = {1,
                                             10,
                                             100,
                                             1000,
                                             10000,
                                             100000,
                                             1000000,
                                             10000000,
                                             100000000,
                                             1000000000,
                                             10000000000,
                                             100000000000,
                                             1000000000000,
                                             10000000000000,
                                             100000000000000,
                                             1000000000000000,
                                             10000000000000000,
                                             100000000000000000,
                                             1000000000000000000,
                                             10000000000000000000u};
    const std::uint64_t div = kTen[f];
    // m << s has 63 + (bits of div) bits, so the quotient lies in (2^62, 2^64)
    // and the upper half of m << s is below div.
    const int s = 63 + (64 - __builtin_clzll(div)) - (64 - __builtin_clzll(m));
    const unsigned __int128 n = static_cast<unsigned __int128>(m) << s;
    std::uint64_t q, r;
#if defined(__x86_64__)
    asm("divq %4" : "=a"(q), "=d"(r) : "a"(static_cast<std::uint64_t>(n)), "d"(static_cast<std::uint64_t>(n >> 64)), "rm"(div));
#else
    q = static_cast<std::uint64_t>(n / div);
    r = static_cast<std::uint64_t>(n % div);
#endif
    const int drop = 11 - __builtin_clzll(q);  // bits below the 53 kept
    std::uint64_t kept = q >> drop;
    const std::uint64_t below = q & ((std::uint64_t{1} << drop) - 1), half = std::uint64_t{1} << (drop - 1);
    if (below > half || (below == half && (r != 0 || (kept & 1)))) ++kept;
    // times 2^(drop - s), a power of two between 2^-64 and 2^8, made from its bits
    const std::uint64_t scale_bits = static_cast<std::uint64_t>(1023 + drop - s) << 52;
    double scale;
    std::memcpy(&scale, &scale_bits, sizeof scale);
    return static_cast<double>(kept) * scale;
  }

  // f64 for longer plain decimals, and any near the end of the body.
  [[gnu::noinline]] bool f64_digits(double& d) {
    const char* q = p_;
    const bool negative = q < end_ && *q == '-';
    q += negative;
    const char* first = q;
    std::uint64_t m = 0;
    while (q < end_ && is_digit(*q)) m = m * 10 + static_cast<unsigned>(*q++ - '0');
    const auto whole = q - first;
    std::ptrdiff_t fraction = 0;
    bool plain = whole > 0 && (whole == 1 || *first != '0');
    if (plain && q < end_ && *q == '.') {
      const char* f = ++q;
      while (q < end_ && is_digit(*q)) m = m * 10 + static_cast<unsigned>(*q++ - '0');
      fraction = q - f;
      plain = fraction > 0;
    }
    if (plain && q < end_ && ends_number(*q)) {
      if (whole + fraction <= 19 && (m <= (std::uint64_t{1} << 53) || fraction > 0)) {
        const double v = m <= (std::uint64_t{1} << 53) ? static_cast<double>(m) / kExactPow10[fraction]
                                                         : quotient(m, static_cast<int>(fraction));
        d = negative ? -v : v;
        p_ = q;
        return true;
      }
      if (fraction > 0) {  // the token is known: from_chars reads it without a second scan
        const auto r = std::from_chars(p_, q, d);
        if (r.ec != std::errc() || r.ptr != q || !std::isfinite(d)) return false;
        p_ = q;
        return true;
      }
    }
    return f64_general(d);
  }

  bool f64_general(double& d) {
    const char* s;
    bool integral;
    // Long integers are left to the general reader (its kinds of integer differ).
    if (!number(s, integral) || (integral && p_ - s > 18)) return false;
    auto r = std::from_chars(s, p_, d);
    return r.ec == std::errc() && r.ptr == p_ && std::isfinite(d);
  }

  // Integers in the signed 64-bit range; "-0" is left to the general reader,
  // which reads it as a floating-point number.
  bool i64(std::int64_t& x) {
    const char* s;
    bool integral;
    if (!number(s, integral) || !integral) return false;
    if (s[0] == '-' && s[1] == '0') return false;
    auto r = std::from_chars(s, p_, x);
    return r.ec == std::errc() && r.ptr == p_;
  }

  bool list(NumberList& out) {
    if (!eat('[')) return false;
    lists_.start();
    if (!eat(']')) {
      do {
        double d;
        if (!f64(d)) return false;
        lists_.push(d);
      } while (eat(','));
      if (!eat(']')) return false;
    }
    out = lists_.finish();
    return true;
  }

  template <class R>
  bool field(const Field<R>& f, R& out) {
    switch (f.kind) {
      case Kind::I64:
      case Kind::I64Lenient: return i64(out.*f.i);
      case Kind::F64: return f64(out.*f.f);
      case Kind::F64List:
      case Kind::F64ListBin: return list(out.*f.v);
    }
    return false;
  }

  template <class R>
  bool record(R& out, const Table<R>& t) {
    const std::size_t n = t.fields.size();
    if (eat('{')) {
      std::uint32_t seen = 0;
      if (!eat('}')) {
        do {
          std::string_view k;
          if (!key(k)) return false;
          const int idx = t.find(k);
          if (idx < 0) {
            if (!skip(0)) return false;
            continue;
          }
          if (seen & (1u << idx)) return false;
          seen |= 1u << idx;
          if (!field(t.fields[static_cast<std::size_t>(idx)], out)) return false;
        } while (eat(','));
        if (!eat('}')) return false;
      }
      const std::uint32_t required = (1u << t.required) - 1;
      return (seen & required) == required;
    }
    if (eat('[')) {
      std::size_t i = 0;
      if (!eat(']')) {
        do {
          if (i < n ? !field(t.fields[i], out) : !skip(0)) return false;
          ++i;
        } while (eat(','));
        if (!eat(']')) return false;
      }
      return i >= t.required && i <= n;
    }
    return false;
  }

  template <class R>
  bool data(std::vector<R>& out, const Table<R>& t) {
    if (!eat('[')) return false;
    if (eat(']')) return true;
    do {
      out.emplace_back();
      if (!record(out.back(), t)) return false;
    } while (eat(','));
    return eat(']');
  }

  // Any value, checked and passed over (shallow nesting only).
  bool skip(int depth) {
    if (depth > 16) return false;
    space();
    if (p_ >= end_) return false;
    switch (*p_) {
      case '"': {
        std::string_view ignored;
        return plain_string(ignored);
      }
      case '[':
        ++p_;
        if (eat(']')) return true;
        do {
          if (!skip(depth + 1)) return false;
        } while (eat(','));
        return eat(']');
      case '{':
        ++p_;
        if (eat('}')) return true;
        do {
          std::string_view k;
          if (!key(k) || !skip(depth + 1)) return false;
        } while (eat(','));
        return eat('}');
      case 't': return literal("true");
      case 'f': return literal("false");
      case 'n': return literal("null");
      default: {
        const char* s;
        bool integral;
        return number(s, integral);
      }
    }
  }
  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    return at_boundary();
  }

  const char* p_;
  const char* end_;
  ListStore lists_;
};

// Reply bodies come with room for simdjson's padding, so they are read in place.
#ifndef ORDVANE_DECODE_V3
static_assert(net::kBodyPadding >= simdjson::SIMDJSON_PADDING);
#endif

template <class R>
Outcome<std::vector<R>> decode_json(std::string_view body, std::size_t capacity) {
  std::vector<R> out;
  if (FastJson(body).wrapper(out, table<R>())) return out;
  out.clear();
  // The on-demand parser sets no bound on nesting: a body deeper than ours is refused first.
  if (json_too_deep(body)) return fail(too_deep_text());
  try {
    // The parser's index takes about four bytes per body byte: small bodies
    // reuse one per thread, big ones get their own, released afterwards.
    constexpr std::size_t kReuseBelow = 1 << 20;
    thread_local od::parser small_parser;
    std::optional<od::parser> big_parser;
    od::parser& parser = body.size() < kReuseBelow ? small_parser : big_parser.emplace();
    std::optional<simdjson::padded_string> copy;
    simdjson::padded_string_view view =
        capacity >= body.size() + simdjson::SIMDJSON_PADDING
            ? simdjson::padded_string_view(body.data(), body.size(), capacity)
            : simdjson::padded_string_view(copy.emplace(body));
    od::document doc;
    if (auto e = parser.iterate(view).get(doc)) json_error(e);
    od::json_type root_type;
    if (auto e = doc.type().get(root_type)) json_error(e);
    if (root_type != od::json_type::object && root_type != od::json_type::array)
      throw DecodeError{"invalid type: a scalar, expected struct " + std::string(table<R>().wrapper)};
    od::value root;
    if (auto e = doc.get_value().get(root)) json_error(e);
    ListStore lists;
    read_wrapper<JsonReader>(root, out, table<R>(), lists);
    const char* rest = nullptr;
    if (doc.current_location().get(rest) != simdjson::OUT_OF_BOUNDS)
      throw DecodeError{"trailing characters after the JSON value"};
  } catch (const DecodeError& e) {
    return fail(e.text);
  }
  return out;
}

// ---- MessagePack reader (msgpack-cxx) -----------------------------------------------------

struct MsgpackReader {
  using O = const msgpack::object;

  static bool is_map(O& o) { return o.type == msgpack::type::MAP; }
  static bool is_array(O& o) { return o.type == msgpack::type::ARRAY; }

  static std::string describe(O& o) {
    switch (o.type) {
      case msgpack::type::NIL: return "null";
      case msgpack::type::BOOLEAN: return "boolean";
      case msgpack::type::POSITIVE_INTEGER: return "integer `" + std::to_string(o.via.u64) + "`";
      case msgpack::type::NEGATIVE_INTEGER: return "integer `" + std::to_string(o.via.i64) + "`";
      case msgpack::type::FLOAT32:
      case msgpack::type::FLOAT64: return float_text(o.via.f64);
      case msgpack::type::STR: return "string";
      case msgpack::type::BIN: return "byte array";
      case msgpack::type::ARRAY: return "sequence";
      case msgpack::type::MAP: return "map";
      case msgpack::type::EXT: return "extension";
    }
    return "value";
  }

  template <class Fn>
  static void for_each_member(O& o, Fn&& fn) {
    const auto& m = o.via.map;
    for (std::uint32_t i = 0; i < m.size; ++i) {
      O& key = m.ptr[i].key;
      Key k;
      if (key.type == msgpack::type::STR) {
        k.name = std::string_view(key.via.str.ptr, key.via.str.size);
        k.has_name = true;
      } else if (key.type == msgpack::type::BIN) {
        k.name = std::string_view(key.via.bin.ptr, key.via.bin.size);
        k.has_name = true;
      } else if (key.type == msgpack::type::POSITIVE_INTEGER) {
        k.position = key.via.u64;
        k.has_position = true;
      } else {
        k.refused = key.type == msgpack::type::NEGATIVE_INTEGER ? "negative integer key" : "key of this kind";
      }
      fn(k, m.ptr[i].val);
    }
  }

  template <class Fn>
  static void for_each_element(O& o, Fn&& fn) {
    const auto& a = o.via.array;
    for (std::uint32_t i = 0; i < a.size; ++i) fn(a.ptr[i]);
  }

  static std::int64_t get_i64(O& o, const Where& w) {
    if (o.type == msgpack::type::NEGATIVE_INTEGER) return o.via.i64;
    if (o.type == msgpack::type::POSITIVE_INTEGER) {
      if (o.via.u64 <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(o.via.u64);
      throw DecodeError{"invalid value: integer `" + std::to_string(o.via.u64) + "`, expected i64" + w.text()};
    }
    type_error(describe(o), "i64", w);
  }

  static double number(O& o, bool& ok) {
    ok = true;
    switch (o.type) {
      case msgpack::type::FLOAT32:
      case msgpack::type::FLOAT64: return o.via.f64;
      case msgpack::type::POSITIVE_INTEGER: return static_cast<double>(o.via.u64);
      case msgpack::type::NEGATIVE_INTEGER: return static_cast<double>(o.via.i64);
      default: ok = false; return 0;
    }
  }

  static double get_f64(O& o, const Where& w) {
    bool ok;
    double d = number(o, ok);
    if (!ok) type_error(describe(o), "f64", w);
    return d;
  }

  static std::int64_t get_lenient(O& o) {
    switch (o.type) {
      case msgpack::type::NEGATIVE_INTEGER: return o.via.i64;
      case msgpack::type::POSITIVE_INTEGER:
        return o.via.u64 > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(o.via.u64);
      case msgpack::type::FLOAT32:
      case msgpack::type::FLOAT64: return lenient_from_double(o.via.f64);
      default: return 0;
    }
  }

  static NumberList read_list(O& o, ListStore& lists, bool allow_bin, const Where& w) {
    lists.start();
    if (allow_bin && o.type == msgpack::type::BIN) {
      const auto* p = reinterpret_cast<const unsigned char*>(o.via.bin.ptr);
      std::copy(p, p + o.via.bin.size, lists.extend(o.via.bin.size));
      return lists.finish();
    }
    if (o.type != msgpack::type::ARRAY) type_error(describe(o), "a sequence of f64", w);
    const auto& a = o.via.array;
    double* out = lists.extend(a.size);
    for (std::uint32_t i = 0; i < a.size; ++i) {
      bool ok;
      out[i] = number(a.ptr[i], ok);
      if (!ok) type_error(describe(a.ptr[i]), "f64", w);
    }
    return lists.finish();
  }
};

// ---- the fast MessagePack reader ----------------------------------------------------------
// Reads the bytes directly, with no object tree: the common form of a reply
// (names or position numbers as keys, numbers and lists where they belong).
// Like the fast JSON reader it accepts only what the general reader accepts,
// with the same records, and gives up on anything else.

class FastMsgpack {
 public:
  explicit FastMsgpack(std::string_view body)
      : p_(reinterpret_cast<const unsigned char*>(body.data())), end_(p_ + body.size()) {}

  // Bytes after the reply's value are not looked at, as by the general reader.
  template <class R>
  bool wrapper(std::vector<R>& out, const Table<R>& t) {
    std::uint32_t n;
    if (map_header(n)) {
      bool seen = false;
      for (std::uint32_t i = 0; i < n; ++i) {
        Key k;
        if (!key(k)) return false;
        if ((k.has_name && k.name == "data") || (k.has_position && k.position == 0)) {
          if (seen || !data(out, t)) return false;
          seen = true;
        } else if (!skip(0)) {
          return false;
        }
      }
      return seen;
    }
    if (array_header(n)) return n == 1 && data(out, t);
    return false;
  }

 private:
  bool has(std::size_t n) const { return static_cast<std::size_t>(end_ - p_) >= n; }
  std::uint64_t be(std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p_[i];
    p_ += n;
    return v;
  }
  // A container may not announce more elements than bytes remain.
  bool count(std::uint64_t n, std::uint32_t& out, std::uint64_t bytes_each) {
    if (n * bytes_each > static_cast<std::uint64_t>(end_ - p_)) return false;
    out = static_cast<std::uint32_t>(n);
    return true;
  }
  // A map or array header: its fix form (`fix` to fix + 15), its 16-bit and its
  // 32-bit form (`code16`, `code16` + 1); each element takes at least `bytes_each`.
  bool container_header(std::uint32_t& n, unsigned char fix, unsigned char code16, std::uint64_t bytes_each) {
    if (!has(1)) return false;
    const unsigned char b = *p_;
    if (b >= fix && b <= fix + 0x0f) return ++p_, count(b & 0x0f, n, bytes_each);
    if (b == code16 && has(3)) return ++p_, count(be(2), n, bytes_each);
    if (b == code16 + 1 && has(5)) return ++p_, count(be(4), n, bytes_each);
    return false;
  }
  bool map_header(std::uint32_t& n) { return container_header(n, 0x80, 0xde, 2); }
  bool array_header(std::uint32_t& n) { return container_header(n, 0x90, 0xdc, 1); }
  // The length of a string or byte string that starts here, or false.
  bool bytes_header(std::uint32_t& n, bool& is_bin) {
    if (!has(1)) return false;
    const unsigned char b = *p_;
    std::uint64_t len;
    is_bin = b >= 0xc4 && b <= 0xc6;
    if (b >= 0xa0 && b <= 0xbf) ++p_, len = b & 0x1f;
    else if ((b == 0xd9 || b == 0xc4) && has(2)) ++p_, len = be(1);
    else if ((b == 0xda || b == 0xc5) && has(3)) ++p_, len = be(2);
    else if ((b == 0xdb || b == 0xc6) && has(5)) ++p_, len = be(4);
    else return false;
    if (!has(len)) return false;
    n = static_cast<std::uint32_t>(len);
    return true;
  }

  // Names (string or byte string) and non-negative position numbers.
  bool key(Key& k) {
    if (!has(1)) return false;
    const unsigned char b = *p_;
    if (b <= 0x7f) {
      ++p_;
      k.position = b, k.has_position = true;
      return true;
    }
    if (b >= 0xcc && b <= 0xcf) {
      const std::size_t n = std::size_t{1} << (b - 0xcc);
      if (!has(1 + n)) return false;
      ++p_;
      k.position = be(n), k.has_position = true;
      return true;
    }
    std::uint32_t n;
    bool is_bin;
    if (!bytes_header(n, is_bin)) return false;
    k.name = std::string_view(reinterpret_cast<const char*>(p_), n), k.has_name = true;
    p_ += n;
    return true;
  }

  enum class Num { None, Unsigned, Signed, Float };
  // One number: unsigned (u), negative (i) or floating (d).
  Num number(std::uint64_t& u, std::int64_t& i, double& d) {
    if (!has(1)) return Num::None;
    const unsigned char b = *p_;
    if (b <= 0x7f) return ++p_, u = b, Num::Unsigned;
    if (b >= 0xe0) return ++p_, i = static_cast<std::int8_t>(b), Num::Signed;
    std::size_t n = 0;
    switch (b) {
      case 0xcc: case 0xd0: n = 1; break;
      case 0xcd: case 0xd1: n = 2; break;
      case 0xce: case 0xd2: case 0xca: n = 4; break;
      case 0xcf: case 0xd3: case 0xcb: n = 8; break;
      default: return Num::None;
    }
    if (!has(1 + n)) return Num::None;
    ++p_;
    const std::uint64_t raw = be(n);
    if (b == 0xca) {
      float f;
      const auto bits = static_cast<std::uint32_t>(raw);
      std::memcpy(&f, &bits, 4);
      return d = f, Num::Float;
    }
    if (b == 0xcb) return std::memcpy(&d, &raw, 8), Num::Float;
    if (b >= 0xcc && b <= 0xcf) return u = raw, Num::Unsigned;
    // Signed forms holding a value >= 0 count as unsigned, as the general reader has them.
    std::int64_t v;
    switch (n) {
      case 1: v = static_cast<std::int8_t>(raw); break;
      case 2: v = static_cast<std::int16_t>(raw); break;
      case 4: v = static_cast<std::int32_t>(raw); break;
      default: v = static_cast<std::int64_t>(raw); break;
    }
    if (v >= 0) return u = static_cast<std::uint64_t>(v), Num::Unsigned;
    return i = v, Num::Signed;
  }

  bool f64(double& d) {
    std::uint64_t u;
    std::int64_t i;
    switch (number(u, i, d)) {
      case Num::Unsigned: d = static_cast<double>(u); return true;
      case Num::Signed: d = static_cast<double>(i); return true;
      case Num::Float: return true;
      case Num::None: return false;
    }
    return false;
  }
  bool i64(std::int64_t& x) {
    std::uint64_t u;
    double d;
    switch (number(u, x, d)) {
      case Num::Unsigned:
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
        x = static_cast<std::int64_t>(u);
        return true;
      case Num::Signed: return true;
      default: return false;
    }
  }
  bool lenient(std::int64_t& x) {
    std::uint64_t u;
    double d;
    switch (number(u, x, d)) {
      case Num::Unsigned:
        x = u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                ? std::numeric_limits<std::int64_t>::max()
                : static_cast<std::int64_t>(u);
        return true;
      case Num::Signed: return true;
      case Num::Float: x = lenient_from_double(d); return true;
      case Num::None: return false;
    }
    return false;
  }
  bool list(NumberList& out, bool allow_bin) {
    std::uint32_t n;
    lists_.start();
    if (allow_bin && has(1) && *p_ >= 0xc4 && *p_ <= 0xc6) {
      bool is_bin;
      if (!bytes_header(n, is_bin)) return false;
      std::copy(p_, p_ + n, lists_.extend(n));
      p_ += n;
      out = lists_.finish();
      return true;
    }
    if (!array_header(n)) return false;
    double* to = lists_.extend(n);
    for (std::uint32_t i = 0; i < n; ++i)
      if (!f64(to[i])) return false;
    out = lists_.finish();
    return true;
  }

  template <class R>
  bool field(const Field<R>& f, R& out) {
    switch (f.kind) {
      case Kind::I64: return i64(out.*f.i);
      case Kind::I64Lenient: return lenient(out.*f.i);
      case Kind::F64: return f64(out.*f.f);
      case Kind::F64List: return list(out.*f.v, false);
      case Kind::F64ListBin: return list(out.*f.v, true);
    }
    return false;
  }

  template <class R>
  bool record(R& out, const Table<R>& t) {
    const std::size_t fields = t.fields.size();
    std::uint32_t n;
    if (map_header(n)) {
      std::uint32_t seen = 0;
      for (std::uint32_t i = 0; i < n; ++i) {
        Key k;
        if (!key(k)) return false;
        const int idx = k.has_name ? t.find(k.name) : k.position < fields ? static_cast<int>(k.position) : -1;
        if (idx < 0) {
          if (!skip(0)) return false;
          continue;
        }
        if (seen & (1u << idx)) return false;
        seen |= 1u << idx;
        if (!field(t.fields[static_cast<std::size_t>(idx)], out)) return false;
      }
      const std::uint32_t required = (1u << t.required) - 1;
      return (seen & required) == required;
    }
    if (array_header(n)) {
      if (n < t.required || n > fields) return false;
      for (std::uint32_t i = 0; i < n; ++i)
        if (!field(t.fields[i], out)) return false;
      return true;
    }
    return false;
  }

  template <class R>
  bool data(std::vector<R>& out, const Table<R>& t) {
    std::uint32_t n;
    if (!array_header(n)) return false;
    out.reserve(std::min<std::size_t>(n, static_cast<std::size_t>(end_ - p_) / 16));
    for (std::uint32_t i = 0; i < n; ++i) {
      out.emplace_back();
      if (!record(out.back(), t)) return false;
    }
    return true;
  }

  // Any value, checked and passed over (shallow nesting only).
  bool skip(int depth) {
    if (depth > 16 || !has(1)) return false;
    const unsigned char b = *p_;
    std::uint32_t n;
    if (array_header(n)) {
      for (std::uint32_t i = 0; i < n; ++i)
        if (!skip(depth + 1)) return false;
      return true;
    }
    if (map_header(n)) {
      for (std::uint32_t i = 0; i < 2 * n; ++i)
        if (!skip(depth + 1)) return false;
      return true;
    }
    if (b == 0xc0 || b == 0xc2 || b == 0xc3) return ++p_, true;
    bool is_bin;
    if (bytes_header(n, is_bin)) return p_ += n, true;
    std::uint64_t u;
    std::int64_t i;
    double d;
    return number(u, i, d) != Num::None;
  }

  const unsigned char* p_;
  const unsigned char* end_;
  ListStore lists_;
};

// Strings and byte strings stay inside the body (no copies).
bool reference_all(msgpack::type::object_type, std::size_t, void*) { return true; }

template <class R>
Outcome<std::vector<R>> decode_msgpack(std::string_view body) {
  std::vector<R> out;
  if (FastMsgpack(body).wrapper(out, table<R>())) return out;
  out.clear();
  try {
    // Each element needs at least one byte, so no container may announce more
    // elements than the body has bytes (this keeps a forged length from
    // reserving gigabytes).
    const std::size_t most = std::min<std::size_t>(body.size(), 0xffffffffu);
    msgpack::unpack_limit limit(most, most, 0xffffffffu, 0xffffffffu, 0xffffffffu, kMaxJsonDepth);
    std::size_t offset = 0;
    msgpack::object_handle handle =
        msgpack::unpack(body.data(), body.size(), offset, reference_all, nullptr, limit);
    ListStore lists;
    read_wrapper<MsgpackReader>(handle.get(), out, table<R>(), lists);
  } catch (const DecodeError& e) {
    return fail(e.text);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return out;
}

template <class R>
Outcome<std::vector<R>> decode_any(BodyFormat format, std::string_view body, std::size_t capacity) {
  return format == BodyFormat::Msgpack ? decode_msgpack<R>(body) : decode_json<R>(body, capacity);
}

constexpr Decoders kDecoders{{&decode_any<ZuvCandle>, &decode_any<ZuvVolume>, &decode_any<ZuvOhlcCandle>,
                              &decode_any<ZuvStat>, &decode_any<FlatHeatmap>}};

}  // namespace

const Decoders& decoders() { return kDecoders; }

}  // namespace ORDVANE_DECODE_LEVEL

#ifndef ORDVANE_DECODE_V3

namespace {

bool baseline_forced() {
  const char* v = std::getenv("ORDVANE_DECODE_BASELINE");
  return v && *v && std::string_view(v) != "0";
}

const Decoders& choose() {
#ifdef ORDVANE_DECODE_HAS_V3
  __builtin_cpu_init();
  if (__builtin_cpu_supports("x86-64-v3") && !baseline_forced()) return v3::decoders();
#endif
  return base::decoders();
}

}  // namespace

const Decoders& active_decoders() {
  static const Decoders& chosen = choose();
  return chosen;
}

template <class R>
Outcome<std::vector<R>> decode_records(BodyFormat format, std::string_view body, std::size_t capacity) {
  return active_decoders().get<R>()(format, body, capacity);
}

template Outcome<std::vector<ZuvCandle>> decode_records<ZuvCandle>(BodyFormat, std::string_view, std::size_t);
template Outcome<std::vector<ZuvVolume>> decode_records<ZuvVolume>(BodyFormat, std::string_view, std::size_t);
template Outcome<std::vector<ZuvOhlcCandle>> decode_records<ZuvOhlcCandle>(BodyFormat, std::string_view, std::size_t);
template Outcome<std::vector<ZuvStat>> decode_records<ZuvStat>(BodyFormat, std::string_view, std::size_t);
template Outcome<std::vector<FlatHeatmap>> decode_records<FlatHeatmap>(BodyFormat, std::string_view, std::size_t);

#endif  // !ORDVANE_DECODE_V3

}  // namespace ordvane::zuv_client
