/*
 * Feeds JSON text and MessagePack bytes to decode_records and checks the records, or the error
 * text when a body is refused. It then takes records the other way, through the JSON writers, and
 * compares their text byte for byte with what nlohmann produces. Where two ways lead to one
 * result, such as two body formats or two builds of the decoder, they are compared with each other
 * through the written text. Random inputs come from generators with fixed seeds, so a failure
 * repeats on the next run.
 */
#include "zuv_client/decode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>
#include <msgpack.hpp>
#include <nlohmann/json.hpp>

#include "zuv_client/api.h"
#include "zuv_client/decode_levels.h"
#include "zuv_client/json_out.h"

namespace ordvane::zuv_client {
namespace {

using json = nlohmann::json;
// NaN is unequal to itself, so tests look for it with std::isnan or through its JSON form, null.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Serves as a value and as the upward direction for std::nextafter.
constexpr double kInf = std::numeric_limits<double>::infinity();

template <class R>
Outcome<std::vector<R>> from_json(std::string_view s) {
  return decode_records<R>(BodyFormat::Json, s);
}

// MessagePack written by hand, for forms nlohmann would not produce.
struct Pack {
  // Must stay declared before pk, which is constructed with a reference to it; members are
  // initialised in the order of declaration.
  msgpack::sbuffer buf;
  msgpack::packer<msgpack::sbuffer> pk{buf};
  // Writes only the header with the count. The caller must follow with n keys and n values, or the
  // body is malformed; some tests count on that. Each method returns the Pack so that calls can be
  // chained.
  Pack& map(std::uint32_t n) { return pk.pack_map(n), *this; }
  Pack& arr(std::uint32_t n) { return pk.pack_array(n), *this; }
  // MessagePack text is a length header and then the raw bytes, hence two calls.
  Pack& str(std::string_view s) { return pk.pack_str(static_cast<std::uint32_t>(s.size())), pk.pack_str_body(s.data(), static_cast<std::uint32_t>(s.size())), *this; }
  Pack& bin(std::string_view s) { return pk.pack_bin(static_cast<std::uint32_t>(s.size())), pk.pack_bin_body(s.data(), static_cast<std::uint32_t>(s.size())), *this; }
  // The packer picks the shortest integer form, so i(60) takes a single byte.
  Pack& i(std::int64_t v) { return pk.pack_int64(v), *this; }
  Pack& u(std::uint64_t v) { return pk.pack_uint64(v), *this; }
  Pack& f64(double v) { return pk.pack_double(v), *this; }
  Pack& f32(float v) { return pk.pack_float(v), *this; }
  Pack& nil() { return pk.pack_nil(), *this; }
  // The length is passed explicitly because packed bytes may contain zeros.
  std::string bytes() const { return std::string(buf.data(), buf.size()); }
};

template <class R>
Outcome<std::vector<R>> from_msgpack(const Pack& p) {
  return decode_records<R>(BodyFormat::Msgpack, p.bytes());
}

// A body that must be refused, and a piece of text that the error must contain; the rest of the
// message is free.
struct Refusal {
  const char* body;
  const char* says;
};

template <class R>
void expect_refusals(const std::vector<Refusal>& cases) {
  for (const auto& c : cases) {
    auto r = from_json<R>(c.body);
    // A fatal failure ends this helper, so the cases after it are not tried. The output names the
    // body at fault.
    ASSERT_FALSE(r.ok()) << c.body;
    EXPECT_NE(r.error().find(c.says), std::string::npos) << c.body << " -> " << r.error();
  }
}

TEST(Decode, CandlesFromJsonMapsAndArrays) {
  // Three forms of one record: a map with the unknown keys x and zz, whose nested values are
  // skipped, an array with only the five leading fields, and an array with all nine.
  auto r = from_json<ZuvCandle>(R"({"x":1,"data":[{"t":60,"o":1,"h":2.5,"l":0.5,"c":2,"vb":3,"vs":4,"tb":3,"ts":1,"zz":[1,{"a":2}]},
                                               [120,1,1,1,1],
                                               [180,1,1,1,1,5,6,7,8]]})");
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[0].t, 60);
  EXPECT_EQ((*r)[0].h, 2.5);
  EXPECT_EQ((*r)[0].tb, 3);
  // Trailing fields missing from an array take zero instead of causing an error.
  EXPECT_EQ((*r)[1].vb, 0.0);
  EXPECT_EQ((*r)[1].ts, 0);
  EXPECT_EQ((*r)[2].ts, 8);
  // The response itself may also be an array with data as its only element. So the outer brackets
  // are the response, the next are the list and the innermost are one candle.
  auto wrapped = from_json<ZuvCandle>(R"([[[1,1,1,1,1]]])");
  ASSERT_TRUE(wrapped.ok()) << wrapped.error();
  EXPECT_EQ(wrapped->size(), 1u);
  // Whitespace around the body is accepted, and an empty list is a success with no records.
  EXPECT_TRUE(from_json<ZuvCandle>(" {\"data\":[]} \n").ok());

  // Optional fields may be left out but not be null. Integers are strict: 1.0 is refused for t
  // although it is whole, and 9223372036854775808 is one more than an int64 holds. Arrays must
  // have five to nine elements, so lengths 4 and 10 fail. Where a path is given, it names the
  // record and the field, as in data[0].vb.
  expect_refusals<ZuvCandle>({
      {R"({"data":[{"t":1,"o":1,"h":1,"l":1,"c":1,"vb":null}]})", "invalid type: null, expected f64 at data[0].vb"},
      {R"({"data":[{"t":1,"o":1,"h":1,"l":1,"c":1,"tb":3.5}]})", "expected i64 at data[0].tb"},
      {R"({"data":[{"t":1.0,"o":1,"h":1,"l":1,"c":1}]})", "expected i64"},
      {R"({"data":[{"t":1,"o":1,"h":1,"l":1}]})", "missing field `c`"},
      {R"({"data":[{"t":1,"o":1,"h":1,"l":1,"c":1,"c":2}]})", "duplicate field `c`"},
      {R"({"data":[[1,1,1,1]]})", "invalid length 4, expected struct ZuvCandle with 9 elements"},
      {R"({"data":[[1,1,1,1,1,0,0,0,0,0]]})", "invalid length 10"},
      {R"({"data":null})", "expected a sequence"},
      {R"({"data":[],"data":[]})", "duplicate field `data`"},
      {R"({"rows":[]})", "missing field `data`"},
      {R"([])", "invalid length 0, expected struct ZuvCandlesResponse with 1 element"},
      {R"([[],[]])", "invalid length 2"},
      {R"({"data":[]} x)", "trailing"},
      {R"({"data":[{"t":1,"o":1,"h":1,"l":1,"c":1}])", ""},
      {R"({"data":[{"t":9223372036854775808,"o":1,"h":1,"l":1,"c":1}]})", "expected i64"},
      {"<html><body>502 Bad Gateway</body></html>", ""},
      {"", ""},
      {"42", "expected struct ZuvCandlesResponse"},
  });
}

TEST(Decode, VolumesHeatmapStatsAndOpenInterestRules) {
  // The lists of one record need not have equal lengths. In the array form the order is t, p, b,
  // s, pg, and a missing pg becomes 0.
  auto v = from_json<ZuvVolume>(R"({"data":[{"t":-5,"p":[1,2,3],"b":[1.5,2],"s":[],"n":[9]},[7,[1],[2],[3],0.5]]})");
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ((*v)[0].t, -5);
  EXPECT_EQ((*v)[0].p.size(), 3u);
  EXPECT_EQ((*v)[0].b.size(), 2u);
  EXPECT_EQ((*v)[0].pg, 0.0);
  EXPECT_EQ((*v)[1].pg, 0.5);
  // pg may be absent but not null. The lists p, b and s are required, so an array of three
  // elements is too short, and with five fields six elements are too many.
  expect_refusals<ZuvVolume>({
      {R"({"data":[{"t":1,"b":[],"pg":1}]})", "missing field `p`"},
      {R"({"data":[{"t":1,"p":[],"b":[],"s":[],"pg":null}]})", "expected f64 at data[0].pg"},
      {R"({"data":[{"t":1,"p":[1,null],"b":[],"s":[]}]})", "expected f64 at data[0].p"},
      {R"({"data":[[1,[],[]]]})", "invalid length 3, expected struct ZuvVolume with 5 elements"},
      {R"({"data":[[1,[],[],[],1,2]]})", "invalid length 6"},
  });

  auto o = from_json<ZuvOhlcCandle>(R"({"data":[{"t":1,"o":1,"h":2,"l":0,"c":1,"n":12.9},{"t":2,"o":1,"h":2,"l":0,"c":1,"n":-3.7},
      {"t":3,"o":1,"h":2,"l":0,"c":1,"n":"5"},{"t":4,"o":1,"h":2,"l":0,"c":1,"n":null},
      {"t":5,"o":1,"h":2,"l":0,"c":1,"n":18446744073709551615},[6,1,1,1,1]]})");
  ASSERT_TRUE(o.ok()) << o.error();
  // Unlike other integers, n is read leniently: 12.9 and -3.7 lose their fraction towards zero,
  // the string and the null become 0, a value above the int64 range is held at its maximum, and a
  // missing sixth element gives 0.
  const std::int64_t ns[] = {12, -3, 0, 0, 9223372036854775807, 0};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ((*o)[i].n, ns[i]) << i;
  // The leniency belongs to n alone: a null in c is still refused. Only n may be left off an
  // array, so four elements are too few.
  expect_refusals<ZuvOhlcCandle>({{R"({"data":[[1,1,1,1]]})", "struct ZuvOhlcCandle with 6 elements"},
                                  {R"({"data":[{"t":1,"o":1,"h":1,"l":1,"c":null}]})", "expected f64"}});

  // Only t is required here, so the one-element array [6] is a whole record; numbers left out
  // become zero and lists empty.
  auto s = from_json<ZuvStat>(R"({"data":[{"t":5},[6],{"t":7,"mp":100,"sk":[1,2]}]})");
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ((*s)[2].mp, 100.0);
  EXPECT_TRUE((*s)[0].as.empty());
  // An absent list is fine, but a null one is an error. Array lengths run from 1 to 19, tested
  // just outside both ends with 0 and 20.
  expect_refusals<ZuvStat>({{R"({"data":[[]]})", "invalid length 0, expected struct ZuvStat with 19 elements"},
                            {R"({"data":[[1,0,0,0,0,0,0,0,0,0,0,0,[],[],[],0,0,0,0,0]]})", "invalid length 20"},
                            {R"({"data":[{"t":1,"sk":null}]})", "expected a sequence of f64"},
                            {R"({"data":[{"mp":1}]})", "missing field `t`"}});

  // Seven of the nine elements are enough; the last two take defaults.
  auto h = from_json<FlatHeatmap>(R"({"data":[[600,0.5,[1,2.5],100,1,99.5,100]]})");
  ASSERT_TRUE(h.ok()) << h.error();
  EXPECT_EQ((*h)[0].mins, 0.0);
  // The first body lacks both si and minp, and the error names si, the earlier field. si follows
  // the strict integer rule, so 3.0 is refused.
  expect_refusals<FlatHeatmap>({
      {R"({"data":[{"t":1,"pg":1,"s":[],"lp":1,"maxp":1}]})", "missing field `si`"},
      {R"({"data":[{"t":1,"pg":1,"s":[],"lp":1,"si":3.0,"minp":1,"maxp":1}]})", "expected i64"},
      {R"({"data":[[1,1,[],1,1,1]]})", "struct FlatHeatmap with 9 elements"},
      {R"({"data":[{"t":1,"pg":1,"s":[],"s":[],"lp":1,"si":3,"minp":1,"maxp":1}]})", "duplicate field `s`"},
  });
}

TEST(Decode, MessagePackFormsKeysAndNonFiniteFloats) {
  // The body is built over several statements: arr(3) announces three records, which the next
  // three statements supply. Removing one of them would leave the body cut short.
  Pack p;
  p.map(2).str("skip").arr(1).nil().u(0).arr(3);  // position key 0 means `data`
  // A map with byte-string names, a position key and NaN / infinity as float64 and float32.
  p.map(6).bin("t").i(60).u(1).f64(kNaN).str("h").f32(static_cast<float>(kInf)).str("l").f32(1.5f).str("c").i(-2).u(99).str("x");
  // The short array form again, so the same defaults apply as in JSON.
  p.arr(5).u(120).f64(1).f64(1).f64(1).f64(1);
  p.arr(9).u(180).f64(1).f64(1).f64(1).f64(1).f64(2).f64(3).i(-4).u(5);
  auto r = from_msgpack<ZuvCandle>(p);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->size(), 3u);
  EXPECT_TRUE(std::isnan((*r)[0].o));
  EXPECT_TRUE(std::isinf((*r)[0].h));
  EXPECT_EQ((*r)[0].l, 1.5);
  // An integer in the bytes is accepted for a floating-point field.
  EXPECT_EQ((*r)[0].c, -2.0);
  EXPECT_EQ((*r)[2].tb, -4);

  // The JSON of such records carries null where a value is not finite.
  auto candles = to_candles(std::move(r.value()), 60);
  // close_time is the last second of the candle: 60 + 60 - 1 = 119. The volume is the sum of vb
  // and vs, both absent here and so 0.
  EXPECT_EQ(candles_text({candles[0]}),
            R"([{"open_time":60,"open":null,"high":null,"low":1.5,"close":-2.0,"volume":0.0,"close_time":119,"vb":0.0,"vs":0.0,"tb":0,"ts":0}])");

  Pack neg;
  // Position keys count from 0, so -1 names no field. It is an error, unlike an unknown positive
  // position such as 99 above, which is skipped.
  neg.map(1).str("data").arr(1).map(1).i(-1).i(0);
  auto nr = from_msgpack<ZuvCandle>(neg);
  ASSERT_FALSE(nr.ok());
  EXPECT_NE(nr.error().find("negative integer key"), std::string::npos) << nr.error();

  Pack four;
  // Four elements are too few in this format as well.
  four.map(1).str("data").arr(1).arr(4).i(1).f64(1).f64(1).f64(1);
  EXPECT_FALSE(from_msgpack<ZuvCandle>(four).ok());

  Pack heat;
  // The list s may arrive as a byte string, one value for each byte, read as unsigned: 0xff gives
  // 255, not -1. The explicit length 3 is needed because the first byte is zero.
  heat.map(1).str("data").arr(1).arr(7).i(1).f64(0.5).bin(std::string("\x00\x07\xff", 3)).f64(kNaN).i(1).f64(1).f64(2);
  auto h = from_msgpack<FlatHeatmap>(heat);
  ASSERT_TRUE(h.ok()) << h.error();
  EXPECT_EQ((*h)[0].s, (std::vector<double>{0, 7, 255}));
  EXPECT_EQ(heatmap_rows_text(*h), R"([{"lp":null,"maxp":2.0,"minp":1.0,"pg":0.5,"s":[0.0,7.0,255.0],"si":1,"t":1}])");

  Pack text_s;
  // Only a byte string can stand for the list; a text string in the same place is refused.
  text_s.map(1).str("data").arr(1).arr(7).i(1).f64(0.5).str("abc").f64(1).i(1).f64(1).f64(2);
  EXPECT_FALSE(from_msgpack<FlatHeatmap>(text_s).ok());

  // Truncated and forged bodies fail cleanly.
  std::string truncated = p.bytes().substr(0, p.bytes().size() - 3);
  // With three bytes cut off, the last record ends early. The two complete records before it are
  // not returned as a partial result.
  EXPECT_FALSE(decode_records<ZuvCandle>(BodyFormat::Msgpack, truncated).ok());
  EXPECT_FALSE(decode_records<ZuvCandle>(BodyFormat::Msgpack, "").ok());
  // The announced count has no elements behind it, so it must not be believed. The literal is
  // split before data because d and a are hexadecimal digits and would become part of the escape
  // before them.
  std::string forged("\x81\xa4" "data" "\xdd\xff\xff\xff\xff", 11);  // array32 of 4 billion elements
  EXPECT_FALSE(decode_records<ZuvCandle>(BodyFormat::Msgpack, forged).ok());
  std::string deep(2000, '\x91');  // nested one-element arrays, deeper than the limit
  EXPECT_FALSE(decode_records<ZuvCandle>(BodyFormat::Msgpack, deep).ok());
  // The bound is 128 levels, in an unknown field as anywhere.
  Pack under, over;
  // Both maps end on the key x without its value, which is appended below as raw bytes.
  under.map(2).str("data").arr(0).str("x");
  over.map(2).str("data").arr(0).str("x");
  // The outer map is one level and the 127 arrays are the rest; the final byte is a nil that
  // closes the innermost array.
  std::string u = under.bytes() + std::string(127, '\x91') + "\xc0";  // 128 levels
  std::string o = over.bytes() + std::string(128, '\x91') + "\xc0";  // 129
  EXPECT_TRUE(decode_records<ZuvCandle>(BodyFormat::Msgpack, u).ok());
  EXPECT_FALSE(decode_records<ZuvCandle>(BodyFormat::Msgpack, o).ok());
}

TEST(Decode, JsonNestedDeeperThanTheBoundIsRefused) {
  // depth counts only the brackets, and the object around them adds one level. So body(127) is
  // exactly 128 deep and passes, while body(128) is 129 deep and fails.
  auto body = [](std::size_t depth) {
    return "{\"data\":[],\"x\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  EXPECT_TRUE(decode_records<ZuvCandle>(BodyFormat::Json, body(127)).ok());
  auto r = decode_records<ZuvCandle>(BodyFormat::Json, body(128));
  ASSERT_FALSE(r.ok());
  // The whole text is compared, so this message carries no path.
  EXPECT_EQ(r.error(), "nested deeper than 128 levels");
}

TEST(Decode, JsonAndMessagePackAgreeOnTheSameReply) {
  // One document is sent in both formats. The lists mix integers and floating-point numbers, so
  // each decoder also has to turn integers into doubles.
  json reply = {{"data", json::array()}};
  for (int i = 0; i < 50; ++i)
    reply["data"].push_back({{"t", i * 60}, {"p", {100.0 + i, 100.5 + i}}, {"b", {1.0, 2.0}}, {"s", {3.0, i}}, {"pg", 0.5}});
  auto bytes = json::to_msgpack(reply);
  auto a = decode_records<ZuvVolume>(BodyFormat::Json, reply.dump());
  auto b = decode_records<ZuvVolume>(BodyFormat::Msgpack, std::string(bytes.begin(), bytes.end()));
  ASSERT_TRUE(a.ok() && b.ok());
  // Comparing the written rows covers the fields in one step and shows both texts on a mismatch.
  EXPECT_EQ(volume_rows_text(*a), volume_rows_text(*b));
}

TEST(Decode, EveryFormOfTheSameReplyGivesTheSameRecords) {
  // The usual form is read in one pass; forms with escapes, other kinds of
  // number or deeper extra values are read by the general reader. Both agree.
  const std::string expected = R"([{"b":[1.5,2.0],"p":[100.0,100.5],"pg":0.5,"s":[0.0,-3.0],"t":60}])";
  // Each body spells the same record in another way: 5e-1 is 0.5, 15E-1 is 1.5, 1e2 is 100, and
  // the escaped key reads as data. Extra keys at either level must have no effect on the result.
  const char* bodies[] = {
      R"({"data":[{"t":60,"p":[100,100.5],"b":[1.5,2],"s":[0,-3],"pg":0.5}]})",
      " {\n\t\"data\" : [ { \"pg\" : 5e-1 , \"s\" : [ 0.0 , -3E0 ] , \"b\":[15E-1,2.0],\"p\":[1e2,100.5],\"t\":60 } ] } \n",
      R"([[[60,[100,100.5],[1.5,2],[0,-3],0.5]]])",
      R"({"x":{"y":[true,false,null,"z",-1.5e3]},"data":[{"t":60,"p":[100,100.5],"b":[1.5,2],"s":[0,-3],"pg":0.5,"q":"?"}]})",
      R"({"d\u0061ta":[{"t":60,"p":[100,100.5],"b":[1.5,2],"s":[0,-3],"pg":0.5}]})",
      R"({"data":[{"t":60,"p":[100,100.5],"b":[1.5,2],"s":[0,-3],"pg":0.5,"note":"caf\u00e9 \"x\""}]})",
      R"({"data":[{"t":60,"p":[100,100.5],"b":[1.5,2],"s":[0,-3],"pg":0.5,"deep":[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]}]})",
      R"({"data":[{"t":60,"p":[100,100.5],"b":[1.5,2],"s":[0.00000000000000000000,-3],"pg":0.5}],"n":123456789012345678901234567890})",
  };
  for (const char* body : bodies) {
    auto r = from_json<ZuvVolume>(body);
    ASSERT_TRUE(r.ok()) << body << " -> " << r.error();
    EXPECT_EQ(volume_rows_text(*r), expected) << body;
  }
  // MessagePack: names as strings or byte strings, position numbers, signed
  // forms of small numbers, 32-bit floats, unknown keys with nested values.
  Pack a, b, c;
  // 1.5 and 0.5 are exact as 32-bit floats, so widening them to double leaves the expected text
  // unchanged.
  a.map(1).str("data").arr(1).map(5).str("t").u(60).str("p").arr(2).i(100).f64(100.5).str("b").arr(2).f32(1.5f).i(2)
      .str("s").arr(2).f64(0).i(-3).str("pg").f32(0.5f);
  // The position keys 0 to 4 stand for t, p, b, s and pg. The negative key is harmless here
  // because it lies inside the value of the unknown key x, which is skipped as a whole.
  b.map(2).str("x").map(1).i(-1).arr(2).nil().bin("q").u(0).arr(1).map(6).u(0).i(60).bin("p").arr(2).u(100).f64(100.5)
      .u(2).arr(2).f64(1.5).f64(2).u(3).arr(2).i(0).i(-3).u(4).f64(0.5).str("z").str("?");
  c.arr(1).arr(1).arr(5).i(60).arr(2).f64(100).f64(100.5).arr(2).f64(1.5).f64(2).arr(2).f64(0).f64(-3).f64(0.5);
  for (const Pack* p : {&a, &b, &c}) {
    auto r = from_msgpack<ZuvVolume>(*p);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(volume_rows_text(*r), expected);
  }
  // A refusal is the general reader's, whichever reader met the body first.
  expect_refusals<ZuvVolume>({
      {R"({"data":[{"t":60,"p":[1,,2],"b":[],"s":[]}]})", ""},
      {R"({"data":[{"t":60.5,"p":[1],"b":[],"s":[]}]})", "invalid type: floating point `60.5`, expected i64 at data[0].t"},
      {R"({"data":[{"t":60,"p":[1],"b":[],"s":[]}]} x)", "trailing characters"},
      {R"({"data":[{"t":60,"p":[1],"b":[],"s":[],"t":1}]})", "duplicate field `t` at data[0]"},
      {R"({"data":[{"t":60,"p":[1],"b":[]}]})", "missing field `s` at data[0]"},
  });
}

// Each number of a list is the double nearest its text, whichever way it is read.
TEST(Decode, ListNumbersAreTheNearestDoubles) {
  // Chosen around hard rounding cases: 9007199254740993 is 2^53 + 1, halfway between two doubles,
  // and 9007199254740993.5 lies just past that halfway point. Others have more digits than a
  // double holds, a negative zero, or an exponent.
  std::vector<std::string> texts = {"0",   "-0",  "0.0", "-0.0", "1",  "0.1", "60000.1", "0.30000000000000004",
                                    "9007199254740992.0", "9007199254740993.0", "9007199254740993.5",
                                    "18014398509481986.0", "18014398509481990.0", "1801439850948199.05",
                                    "1234567890123456789", "0.0000000000000000001", "123456789.0123456789",
                                    "1.5e3", "-2E-2", "1e22", "4.9406564584124654e-324", "17976931348623157e292"};
  std::mt19937_64 rng(5);
  for (int i = 0; i < 20000; ++i) {
    const int digits = 1 + static_cast<int>(rng() % 20);
    // The first digit is drawn apart, so it can be 0; the text is then cut to a length of at most
    // 20.
    std::string d = std::to_string(rng() % 10) + std::to_string(rng());
    d.resize(std::min<std::size_t>(d.size(), static_cast<std::size_t>(digits)));
    // JSON allows no further digit right after a leading zero, so "0123" must become "0.123". A
    // point of 0 means that no decimal point is inserted, which is also what a single digit gets.
    const std::size_t point = d[0] == '0' && d.size() > 1 ? 1 : rng() % d.size();  // no leading zeros
    if (point) d.insert(point, ".");
    texts.push_back((rng() & 1 ? "-" : "") + d);
  }
  std::string body = R"({"data":[{"t":1,"b":[],"s":[],"p":[)";
  // Usually a bare comma separates the numbers, but before every seventh index there is whitespace
  // on both sides, so the list reader meets both forms.
  for (std::size_t i = 0; i < texts.size(); ++i) body += (i ? (i % 7 ? "," : " ,\n ") : "") + texts[i];
  body += "]}]}";
  auto r = from_json<ZuvVolume>(body);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->at(0).p.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // strtod gives the reference value. The bytes are compared instead of using ==, which would
    // let -0.0 pass for 0.0.
    const double want = std::strtod(texts[i].c_str(), nullptr);
    EXPECT_EQ(std::memcmp(&r->at(0).p[i], &want, sizeof want), 0) << texts[i];
  }
}

// ---- the two builds of the decoder ---------------------------------------------------

#ifdef ORDVANE_DECODE_V3_OBJECT
// Everything else in the x86-64-v3 object (its copies of std::, simdjson and
// msgpack code) is local: the linker cannot hand any of it to a baseline caller.
TEST(DecodeLevels, TheV3ObjectExportsOnlyItsEntry) {
  // Lists the external symbols that the object defines. The macro must expand to a string literal,
  // since it is joined to the command by adjacency.
  FILE* nm = ::popen("nm -g --defined-only " ORDVANE_DECODE_V3_OBJECT, "r");
  ASSERT_NE(nm, nullptr);
  std::vector<std::string> names;
  char line[4096];
  while (std::fgets(line, sizeof line, nm)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    // A line of nm ends in the symbol's name, so the text after the last space is taken; lines
    // without a space are passed over.
    if (auto at = s.rfind(' '); at != std::string::npos) names.push_back(s.substr(at + 1));
  }
  // Reports a failing nm as such, before its output is judged.
  ASSERT_EQ(::pclose(nm), 0);
  // The mangled name of ordvane::zuv_client::v3::decoders().
  EXPECT_EQ(names, std::vector<std::string>{"_ZN7ordvane10zuv_client2v38decodersEv"});
}

TEST(DecodeLevels, BothBuildsGiveTheSameRecordsAndRefusals) {
  json reply = {{"data", json::array()}};
  for (int i = 0; i < 40; ++i)
    reply["data"].push_back({{"t", i * 60}, {"p", {100.1 + i, 1e-7 * i}}, {"b", {1.5, -2.0}}, {"s", {3.25, i}}, {"pg", 0.1}});
  const auto packed = json::to_msgpack(reply);
  // The first two bodies are accepted and the last two refused, so results and error texts are
  // both compared.
  const std::string bodies[] = {
      reply.dump(),
      R"({"x":[1,{"y":"\u00e9"}],"data":[[60,[100,100.5],[1.5,2],[0,-3],0.5]]})",
      R"({"data":[{"t":60.5,"p":[1],"b":[],"s":[]}]})",
      R"({"data":[{"t":60,"p":[1],"b":[]}]})",
  };
  // Kept as references because the end of the test compares addresses with active_decoders().
  const auto& a = base::decoders();
  const auto& b = v3::decoders();
  for (const auto& body : bodies) {
    auto x = a.get<ZuvVolume>()(BodyFormat::Json, body, 0);
    auto y = b.get<ZuvVolume>()(BodyFormat::Json, body, 0);
    // Must hold before the next line: if one build accepted and the other refused, that line would
    // compare rows with an error text.
    ASSERT_EQ(x.ok(), y.ok()) << body;
    EXPECT_EQ(x.ok() ? volume_rows_text(*x) : x.error(), y.ok() ? volume_rows_text(*y) : y.error()) << body;
  }
  const std::string mp(packed.begin(), packed.end());
  auto x = a.get<ZuvVolume>()(BodyFormat::Msgpack, mp, 0);
  auto y = b.get<ZuvVolume>()(BodyFormat::Msgpack, mp, 0);
  ASSERT_TRUE(x.ok() && y.ok());
  EXPECT_EQ(volume_rows_text(*x), volume_rows_text(*y));
  // decode_records takes v3 on a CPU that has it, unless told to stay on the baseline.
  const char* forced = std::getenv("ORDVANE_DECODE_BASELINE");
  // The variable counts as set when it is neither empty nor "0": a value of 1 forces the baseline,
  // while 0 leaves the choice to the CPU.
  const bool baseline = !__builtin_cpu_supports("x86-64-v3") || (forced && *forced && std::string(forced) != "0");
  EXPECT_EQ(&active_decoders(), baseline ? &a : &b);
}
#endif

// ---- the interface's JSON -----------------------------------------------------------

std::string via_nlohmann(double d) { return json(d).dump(); }

TEST(JsonOut, NumbersMatchNlohmannByteForByte) {
  // Includes values on both sides of the change to exponent form: 1e-4 is written 0.0001, but 1e-5
  // is written 1e-05.
  const double fixed[] = {0.0,    -0.0,  1.0,     -1.0,   0.1,    1e15,   1e16,    1.5e16,   123456789012345.6,
                          1e-4,   1e-5,  1.5e-5,  0.001,  2.5,    1e300,  -1e-300, 5e-324,   1.7976931348623157e308,
                          60000.1, 0.3,  100.0,   1e21,   12345678.9, 9007199254740993.0, 4.35, 1e-7};
  for (double d : fixed) {
    // append_f64 adds to the string it is given, so each value starts with an empty one.
    std::string mine;
    append_f64(mine, d);
    EXPECT_EQ(mine, via_nlohmann(d)) << d;
  }
  std::mt19937_64 rng(7);
  int mismatches = 0;
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t bits = rng();
    double d;
    // Copying the bits reaches any double, including subnormal ones, without breaking the aliasing
    // rules. NaN and infinity are dropped next, as null is checked separately below.
    std::memcpy(&d, &bits, sizeof d);
    if (!std::isfinite(d)) continue;
    // Every odd index is replaced by an amount with two decimals, from 0 to 99999.99, because
    // random bits hardly ever give such a number.
    if (i % 2) d = static_cast<double>(static_cast<std::int64_t>(rng() % 10000000)) / 100.0;  // price-like
    std::string mine;
    append_f64(mine, d);
    // The counter rises only on a mismatch, and only the first four are printed; the total is
    // asserted after the loop.
    if (mine != via_nlohmann(d) && ++mismatches < 5) ADD_FAILURE() << mine << " vs " << via_nlohmann(d);
  }
  EXPECT_EQ(mismatches, 0);
  std::string nan_text;
  append_f64(nan_text, kNaN);
  EXPECT_EQ(nan_text, "null");
}

// Short decimals take a path of their own; it must agree with nlohmann's digits
// everywhere, above all where a decimal sits near the edge of its double's
// interval, at powers of two and ten, and at the ends of the path's range.
TEST(JsonOut, ShortNumbersMatchNlohmannAcrossTheirRange) {
  // The pairs around 2^52 and 2^53 sit where doubles stop holding halves and then odd integers,
  // and the sum 0.1 + 0.2 needs 17 digits although it looks short.
  const double edges[] = {1e-9,     1e-8,      1.5e-8,   9.999999e-9, 1e-5,     0.1,       0.2,       0.3,
                          0.5,      0.25,      0.125,    1.0 / 3,     2.0 / 3,  1.0,       2.0,       4.0,
                          1024.0,   1023.999,  0.999999, 9.99999999999999, 99999999999999.9, 999999999999999.0,
                          1e14,     1e15,      1e15 + 0.5, 4503599627370495.5, 4503599627370496.0,
                          9007199254740991.0, 9007199254740992.0, 9007199254740993.0, 123456789012345.0,
                          12345678901234.5,   0.000123456789012345, 5e-324, 2.2250738585072014e-308,
                          60000.1,  60000.3,  60000.299999999996,   1.7976931348623157e308, 0.1 + 0.2};
  auto check = [](double d, int& bad) {
    // The adjacent doubles matter most: they lie next to a short decimal but need a long text of
    // their own. The step up from the largest double gives infinity, for which both sides write
    // null.
    for (double v : {d, -d, std::nextafter(d, 0.0), std::nextafter(d, kInf)}) {
      std::string mine;
      append_f64(mine, v);
      if (mine != via_nlohmann(v) && ++bad < 5) ADD_FAILURE() << mine << " vs " << via_nlohmann(v);
    }
  };
  int bad = 0;
  for (double d : edges) check(d, bad);
  // -1074 is the exponent of the smallest subnormal double and 1023 the largest a double can have.
  // The gap between neighbouring doubles changes at powers of two, so the interval around them is
  // uneven.
  for (int e = -1074; e < 1024; ++e) check(std::ldexp(1.0, e), bad);  // powers of two
  for (int e = -12; e <= 22; ++e) check(std::pow(10.0, e), bad);
  EXPECT_EQ(bad, 0);

  // Millions of values, against the digit writer nlohmann's dump() uses: short
  // decimals read from their text (all scales, 1 to 17 digits) and their
  // neighbours, and raw bit patterns.
  std::mt19937_64 rng(33);
  // nlohmann's to_chars writes no terminating zero and returns the end of the text, so the string
  // below is built from the two pointers.
  char ref[32];
  for (int i = 0; i < 3'000'000; ++i) {
    double d;
    // The index splits the work into thirds: 0 is a short decimal, 1 a neighbour of such a
    // decimal, 2 raw bits. Raw bits must be filtered because to_chars takes finite values only.
    if (i % 3 == 2) {
      const std::uint64_t bits = rng();
      std::memcpy(&d, &bits, sizeof d);
      if (!std::isfinite(d)) continue;
    } else {
      const int digits = 1 + static_cast<int>(rng() % 17);
      // With 3 digits m lies between 0 and 999. The exponent runs from -28 to 11, so 123 with -2
      // gives the text 123e-2, which is 1.23.
      const std::uint64_t m = rng() % static_cast<std::uint64_t>(std::pow(10.0, digits));
      const std::string text = std::to_string(m) + "e" + std::to_string(static_cast<int>(rng() % 40) - 28);
      d = std::strtod(text.c_str(), nullptr);
      if (i % 3 == 1) d = std::nextafter(d, (rng() & 1) ? kInf : -kInf);
    }
    std::string mine;
    append_f64(mine, d);
    const std::string want(ref, nlohmann::detail::to_chars(ref, ref + sizeof ref, d));
    if (mine != want && ++bad < 5) ADD_FAILURE() << mine << " vs " << want;
  }
  EXPECT_EQ(bad, 0);
}

// Rows are written in place with room for the longest number each: lists made
// only of the longest texts nlohmann writes still equal its dump.
TEST(JsonOut, RepeatedLongNumbersStayExact) {
  // More long prices than the writer keeps, each written again later in another
  // order: every text must still be the one nlohmann writes for that value.
  std::vector<double> values{0.0, -0.0};
  // The product i * 0.1 carries rounding errors, so many of these values need 16 or 17 digits,
  // such as 60000.299999999996. The list already holds 0.0 and -0.0, which compare equal but must
  // keep different texts.
  for (int i = 0; i < 20'000; ++i) values.push_back(60000.0 + i * 0.1);
  for (int i = 0; i < 2'000; ++i) values.push_back(-(0.1 + i * 0.7));
  std::mt19937_64 rng(7);
  int bad = 0;
  // Each round writes all 22,002 values in a new order, so a value meets different predecessors
  // each time.
  for (int round = 0; round < 3; ++round) {
    std::shuffle(values.begin(), values.end(), rng);
    for (double v : values) {
      std::string mine;
      append_f64(mine, v);
      if (mine != via_nlohmann(v) && ++bad < 5) ADD_FAILURE() << mine << " vs " << via_nlohmann(v);
    }
  }
  EXPECT_EQ(bad, 0);
}

TEST(JsonOut, RowsOfTheLongestNumbersEqualTheirDomForm) {
  // A sign, 17 digits, a point and a three-digit exponent make 24 characters, as in the first
  // entry. The non-finite entries are written as null.
  const double longest[] = {-1.7976931348623157e308, -2.2250738585072014e-308, -4.9406564584124654e-324,
                            -0.00012345678901234567, -123456789012345.67,     -1.2345678901234567e-100,
                            kNaN,                    -kInf,                   -0.0};
  std::vector<double> list;
  // 40 copies of the nine values give 360 numbers in each list, so too little reserved room would
  // add up.
  for (int i = 0; i < 40; ++i) list.insert(list.end(), std::begin(longest), std::end(longest));
  ZuvVolume v;
  // The lowest int64 has the longest integer text, 20 characters with its sign.
  v.t = std::numeric_limits<std::int64_t>::min();
  v.pg = longest[0];
  v.p = v.b = v.s = list;
  // The default row between the two long ones checks empty lists and that the writer carries on
  // correctly after a row of another size.
  std::vector<ZuvVolume> rows{v, ZuvVolume{}, v};
  json dom = json::array();
  for (const auto& r : rows) dom.push_back(volume_row(r));
  EXPECT_EQ(volume_rows_text(rows), dom.dump());
  // The same long numbers in the single fields of the heatmap row, between its integers and its
  // list.
  FlatHeatmap h{-1, longest[1], v.s, longest[2], -7, longest[3], longest[4], longest[5], 0};
  EXPECT_EQ(heatmap_rows_text({h, h}), json::array({heatmap_row(h), heatmap_row(h)}).dump());
}

TEST(JsonOut, RowsAndCandlesEqualTheirDomForms) {
  ZuvVolume v{60, {1.0, kNaN}, {2.0, 3.5}, {0.0, 1e-7}, 0.5};
  ZuvOhlcCandle o{120, 1, 2, 0.5, 1.5, -3};
  ZuvStat s;
  s.t = 5;
  s.lp = kInf;
  s.sk = {kNaN, 2};
  s.as = {1};
  FlatHeatmap h{600, 0.5, {1, 2.5}, 100, 1, 99.5, 100, 0, 7};
  // Each writer is compared with a DOM built by the matching row function, so a field that is
  // added must go into both.
  EXPECT_EQ(volume_rows_text({v}), json::array({volume_row(v)}).dump());
  EXPECT_EQ(oi_rows_text({o}), json::array({oi_row(o)}).dump());
  EXPECT_EQ(stats_rows_text({s}), json::array({stats_row(s)}).dump());
  EXPECT_EQ(heatmap_rows_text({h}), json::array({heatmap_row(h)}).dump());

  // The literals pin the format itself, which the comparisons above cannot do if writer and row
  // function change together. Keys stand in alphabetical order, as nlohmann::json sorts them.
  EXPECT_EQ(oi_rows_text({o}), R"([{"c":1.5,"h":2.0,"l":0.5,"n":-3,"o":1.0,"t":120}])");
  // The last two members of h, 0 and 7, are not part of the written row.
  EXPECT_EQ(heatmap_rows_text({h}), R"([{"lp":100.0,"maxp":100.0,"minp":99.5,"pg":0.5,"s":[1.0,2.5],"si":1,"t":600}])");
  EXPECT_EQ(stats_rows_text({s}),
            R"([{"as":[1.0],"avt":0.0,"bs":[],"fr":0.0,"it":0,"lb":0.0,"lp":null,"ls":0.0,"mnt":0,"mp":0.0,"mxt":0,"sk":[null,2.0],"t":5,"tb":0,"tlb":0,"tls":0,"ts":0,"vb":0.0,"vs":0.0}])");

  // The second candle leaves out its trailing fields. For the first, the wide interval gives a
  // close_time of 60 + 604800 - 1 = 604859, and the volume is 3 + 4 = 7.
  auto candles = to_candles({ZuvCandle{60, 1, 2, 0.5, 1.5, 3, 4, 5, 6}, ZuvCandle{604800, 1, 1, 1, 1}}, 604800);
  // Candles are written with open_time first, not alphabetically, so the reference needs the JSON
  // type that keeps insertion order.
  nlohmann::ordered_json dom = nlohmann::ordered_json::array();
  for (const auto& c : candles) dom.push_back(candle_json(c));
  EXPECT_EQ(candles_text(candles), dom.dump());
  EXPECT_EQ(candles_text({candles[0]}),
            R"([{"open_time":60,"open":1.0,"high":2.0,"low":0.5,"close":1.5,"volume":7.0,"close_time":604859,"vb":3.0,"vs":4.0,"tb":5,"ts":6}])");

  // The second entry holds a quote, a newline, a control character and a non-ASCII letter to test
  // escaping, and leaves both optional fields unset.
  std::vector<MarketEntry> entries{{"btc/usd", "BTCUSDT", 0.1, "Binance Futures", "binancef"},
                                   {"q\"\n\x01/ü", "", 0.01, std::nullopt, std::nullopt}};
  nlohmann::ordered_json edom = nlohmann::ordered_json::array();
  for (const auto& e : entries) edom.push_back(market_entry_json(e));
  EXPECT_EQ(market_entries_text(entries), edom.dump());
}

}  // namespace
}  // namespace ordvane::zuv_client
