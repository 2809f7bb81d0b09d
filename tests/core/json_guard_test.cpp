#include <gtest/gtest.h>

#include <string>

#include "core/json_guard.h"

using namespace ordvane;

namespace {

std::string nested(std::size_t depth, const char* open = "[", const char* close = "]", const char* inner = "") {
  std::string s;
  for (std::size_t i = 0; i < depth; ++i) s += open;
  s += inner;
  for (std::size_t i = 0; i < depth; ++i) s += close;
  return s;
}

// MessagePack arrays of one element each, `depth` deep, around nil.
std::string msgpack_nested(std::size_t depth, unsigned char header = 0x91) {
  std::string s(depth, static_cast<char>(header));
  s += '\xc0';
  return s;
}

}  // namespace

TEST(JsonGuard, JsonDepthIsCountedOutsideStrings) {
  struct Case {
    std::string text;
    bool too_deep;
  } cases[] = {
      {nested(128), false},
      {nested(129), true},
      {nested(64, "{\"a\":[", "]}"), false},  // 128 levels of objects and arrays
      {nested(65, "{\"a\":[", "]}"), true},
      {"[\"" + std::string(300, '[') + "\"]", false},       // brackets inside a string
      {"[\"\\\"" + std::string(300, '[') + "\"]", false},   // after an escaped quote
      {"[\"\\\\\"" + nested(129) + "]", true},              // an escaped backslash ends the string
      {nested(100) + nested(100), false},                   // depth, not count
      {"", false},
      {"1e400", false},
  };
  for (const auto& c : cases) EXPECT_EQ(json_too_deep(c.text), c.too_deep) << c.text.substr(0, 40);
}

TEST(JsonGuard, MsgpackDepthFollowsEveryContainerKind) {
  EXPECT_FALSE(msgpack_too_deep(msgpack_nested(128)));
  EXPECT_TRUE(msgpack_too_deep(msgpack_nested(129)));
  // fixmap {nil: [...]}: the value of a map nests as deep as an element
  std::string maps;
  for (int i = 0; i < 129; ++i) maps += "\x81\xc0";
  maps += '\xc0';
  EXPECT_TRUE(msgpack_too_deep(maps));
  // array16 and map32 headers, strings and binaries skipped by their lengths
  std::string wide = std::string("\xdc\x00\x02", 3) + "\xa3[[[" + std::string("\xc4\x02\x91\x91", 4);
  EXPECT_FALSE(msgpack_too_deep(wide));
  std::string map32 = std::string("\xdf\x00\x00\x00\x01", 5) + "\xc0" + msgpack_nested(128);
  EXPECT_TRUE(msgpack_too_deep(map32));
  // empty containers close at once; truncated bytes are left to the parser
  EXPECT_FALSE(msgpack_too_deep(std::string(300, '\x90')));
  EXPECT_FALSE(msgpack_too_deep(std::string("\xdd\xff", 2)));
  EXPECT_FALSE(msgpack_too_deep(std::string(1, '\xc1')));
}

TEST(JsonGuard, BoundedParsersRefuseDeepDocumentsClearly) {
  auto deep = parse_json_bounded(nested(129));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error(), "nested deeper than 128 levels");
  EXPECT_EQ(parse_json_bounded("{\"p\":1e400}").error(), "invalid JSON");
  EXPECT_EQ(parse_json_bounded(nested(128))->dump().size(), 256u);
  EXPECT_EQ(parse_msgpack_bounded(msgpack_nested(129)).error(), "nested deeper than 128 levels");
  EXPECT_EQ(parse_msgpack_bounded("\xc1").error(), "invalid MessagePack");
  EXPECT_EQ(*parse_msgpack_bounded(std::string("\x92\x01\xa1x", 4)), nlohmann::json::parse(R"([1,"x"])"));
}

TEST(JsonGuard, ArgumentTextsNoteRepeatedKeysByPath) {
  auto r = parse_args_text(R"({"subs":[{"symbol":"a"},{"symbol":"b","symbol":"c","x":{"y":1,"y":2}}],"subs":[],"k":1})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->value, nlohmann::json::parse(R"({"subs":[],"k":1})"));
  ASSERT_EQ(r->repeated.size(), 3u);
  EXPECT_EQ(r->repeated[0], (KeyPath{"subs", "1", "symbol"}));
  EXPECT_EQ(r->repeated[1], (KeyPath{"subs", "1", "x", "y"}));
  EXPECT_EQ(r->repeated[2], (KeyPath{"subs"}));
  EXPECT_TRUE(parse_args_text(R"({"a":{"b":1},"c":{"b":2}})")->repeated.empty());  // one key per object
  EXPECT_EQ(parse_args_text("{\"a\":" + nested(128) + "}").error(), "nested deeper than 128 levels");
  EXPECT_TRUE(parse_args_text("{\"a\":" + nested(127) + "}"));
  EXPECT_EQ(parse_args_text("{\"a\":").error(), "invalid JSON");
  EXPECT_EQ(parse_args_text("{\"p\":1e400}").error(), "invalid JSON");
}
