#include "zuv_client/decode.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include <msgpack.hpp>
#include <simdjson.h>

#include "core/json_guard.h"
#include "net/http_client.h"

namespace ordvane::zuv_client {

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
  std::vector<double> R::*v = nullptr;
};

template <class R>
constexpr Field<R> I(std::string_view n, std::int64_t R::*m) { return {n, Kind::I64, m, nullptr, nullptr}; }
template <class R>
constexpr Field<R> L(std::string_view n, std::int64_t R::*m) { return {n, Kind::I64Lenient, m, nullptr, nullptr}; }
template <class R>
constexpr Field<R> F(std::string_view n, double R::*m) { return {n, Kind::F64, nullptr, m, nullptr}; }
template <class R>
constexpr Field<R> V(std::string_view n, std::vector<double> R::*m, Kind k = Kind::F64List) {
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
void read_field(V& v, const Field<R>& f, R& out, const Where& w) {
  switch (f.kind) {
    case Kind::I64: out.*f.i = Reader::get_i64(v, w); break;
    case Kind::I64Lenient: out.*f.i = Reader::get_lenient(v); break;
    case Kind::F64: out.*f.f = Reader::get_f64(v, w); break;
    case Kind::F64List: Reader::read_list(v, out.*f.v, false, w); break;
    case Kind::F64ListBin: Reader::read_list(v, out.*f.v, true, w); break;
  }
}

template <class Reader, class R, class V>
void read_record(V& v, R& out, const Table<R>& t, Where& w) {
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
      read_field<Reader>(val, f, out, w);
      w.field = {};
    });
    for (std::size_t i = 0; i < t.required; ++i)
      if (!(seen & (1u << i))) throw DecodeError{"missing field `" + std::string(t.fields[i].name) + "`" + w.text()};
  } else if (Reader::is_array(v)) {
    std::size_t i = 0;
    Reader::for_each_element(v, [&](auto& val) {
      if (i < n) {
        w.field = t.fields[i].name;
        read_field<Reader>(val, t.fields[i], out, w);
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
void read_data(V& v, std::vector<R>& out, const Table<R>& t) {
  Where w;
  if (!Reader::is_array(v)) type_error(Reader::describe(v), "a sequence", w);
  w.in_record = true;
  w.record = t.record;
  Reader::for_each_element(v, [&](auto& val) {
    out.emplace_back();
    read_record<Reader>(val, out.back(), t, w);
    ++w.index;
  });
}

template <class Reader, class R, class V>
void read_wrapper(V& v, std::vector<R>& out, const Table<R>& t) {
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
      read_data<Reader>(val, out, t);
    });
    if (!seen) throw DecodeError{"missing field `data`"};
  } else if (Reader::is_array(v)) {
    std::size_t i = 0;
    Reader::for_each_element(v, [&](auto& val) {
      if (i == 0) read_data<Reader>(val, out, t);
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

  static void read_list(od::value& v, std::vector<double>& out, bool, const Where& w) {
    od::array arr;
    if (v.get_array().get(arr)) type_error(describe(v), "a sequence of f64", w);
    for (auto el : arr) {
      double d;
      if (!el.get_double().get(d)) {
        out.push_back(d);
        continue;
      }
      od::value val;
      if (auto e = std::move(el).get(val)) json_error(e);
      type_error(describe(val), "f64", w);
    }
  }
};

// Reply bodies come with room for simdjson's padding, so they are read in place.
static_assert(net::kBodyPadding >= simdjson::SIMDJSON_PADDING);

template <class R>
Outcome<std::vector<R>> decode_json(std::string_view body, std::size_t capacity) {
  std::vector<R> out;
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
    read_wrapper<JsonReader>(root, out, table<R>());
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

  static void read_list(O& o, std::vector<double>& out, bool allow_bin, const Where& w) {
    if (allow_bin && o.type == msgpack::type::BIN) {
      const auto* p = reinterpret_cast<const unsigned char*>(o.via.bin.ptr);
      out.assign(p, p + o.via.bin.size);
      return;
    }
    if (o.type != msgpack::type::ARRAY) type_error(describe(o), "a sequence of f64", w);
    const auto& a = o.via.array;
    out.resize(a.size);
    for (std::uint32_t i = 0; i < a.size; ++i) {
      bool ok;
      out[i] = number(a.ptr[i], ok);
      if (!ok) type_error(describe(a.ptr[i]), "f64", w);
    }
  }
};

// Strings and byte strings stay inside the body (no copies).
bool reference_all(msgpack::type::object_type, std::size_t, void*) { return true; }

template <class R>
Outcome<std::vector<R>> decode_msgpack(std::string_view body) {
  std::vector<R> out;
  try {
    // Each element needs at least one byte, so no container may announce more
    // elements than the body has bytes (this keeps a forged length from
    // reserving gigabytes).
    const std::size_t most = std::min<std::size_t>(body.size(), 0xffffffffu);
    msgpack::unpack_limit limit(most, most, 0xffffffffu, 0xffffffffu, 0xffffffffu, kMaxJsonDepth);
    std::size_t offset = 0;
    msgpack::object_handle handle =
        msgpack::unpack(body.data(), body.size(), offset, reference_all, nullptr, limit);
    read_wrapper<MsgpackReader>(handle.get(), out, table<R>());
  } catch (const DecodeError& e) {
    return fail(e.text);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return out;
}

}  // namespace

template <class R>
Outcome<std::vector<R>> decode_records(BodyFormat format, std::string_view body, std::size_t capacity) {
  return format == BodyFormat::Msgpack ? decode_msgpack<R>(body) : decode_json<R>(body, capacity);
}

template Outcome<std::vector<ZuvCandle>> decode_records<ZuvCandle>(BodyFormat, std::string_view, std::size_t);
template Outcome<std::vector<ZuvVolume>> decode_records<ZuvVolume>(BodyFormat, std::string_view, std::size_t);
template Outcome<std::vector<ZuvOhlcCandle>> decode_records<ZuvOhlcCandle>(BodyFormat, std::string_view, std::size_t);
template Outcome<std::vector<ZuvStat>> decode_records<ZuvStat>(BodyFormat, std::string_view, std::size_t);
template Outcome<std::vector<FlatHeatmap>> decode_records<FlatHeatmap>(BodyFormat, std::string_view, std::size_t);

}  // namespace ordvane::zuv_client
