/*
 * Feeds handle_ws_text the text of one server message at a time and checks what leaves it: at most
 * one App event, read back through EventLog, and log lines, read through LogCapture. Both
 * observers are set up before the call, since they record what happens while they exist. Good
 * messages are compared by exact event text, bad ones by their log line and the absence of an
 * event.
 */
#include <gtest/gtest.h>

#include "zuv_ws/helpers.h"
#include "zuv_ws/frames.h"

namespace ordvane::zuv_ws {
namespace {

using ordvane::testing::EventLog;
using ordvane::testing::LogCapture;

// When `event` is null, `payload` is null too and is not looked at.
struct FrameCase {
  const char* message;
  const char* event;    // nullptr: nothing emitted
  const char* payload;  // exact JSON text
};

// A numeric error code turns into "?", as a missing one does. A candle's tf comes from the top
// level, or from data when the top level has none; a top-level tf of the wrong type gives null and
// does not fall back. Missing strings become "", trades carry no tf, and unknown channels or texts
// that are not objects emit nothing.
TEST(Frames, EachMessageKindBecomesItsEvent) {
  const FrameCase cases[] = {
      {R"({"type":"error","code":401})", "zuv-ws-error", R"({"code":"?","message":"?"})"},
      {R"({"type":"error","code":"E1","message":"bad","channel":"candles","data":{}})", "zuv-ws-error",
       R"({"code":"E1","message":"bad"})"},
      {R"({"type":"update","channel":"candles","symbol":"btc/usd","exchange":"binancef","tf":"1m","data":{"t":1,"c":2.5}})",
       "zuv-candle-update",
       R"({"data":{"c":2.5,"t":1},"exchange":"binancef","source":"zuv","symbol":"btc/usd","tf":"1m"})"},
      {R"({"channel":"candles","symbol":"btc/usd","exchange":"x","data":{"tf":"5m","t":1}})", "zuv-candle-update",
       R"({"data":{"t":1,"tf":"5m"},"exchange":"x","source":"zuv","symbol":"btc/usd","tf":"5m"})"},
      {R"({"channel":"candles","tf":5,"data":{"tf":"5m"}})", "zuv-candle-update",
       R"({"data":{"tf":"5m"},"exchange":"","source":"zuv","symbol":"","tf":null})"},
      {R"({"channel":"candles","data":null})", "zuv-candle-update",
       R"({"data":null,"exchange":"","source":"zuv","symbol":"","tf":null})"},
      {R"({"channel":"trades","exchange":"binancef","tf":"1m","data":{"p":1,"q":2,"b":true}})", "zuv-trade",
       R"({"data":{"b":true,"p":1,"q":2},"exchange":"binancef","source":"zuv","symbol":""})"},
      {R"({"channel":"volumes","symbol":"eth/usd","exchange":"b","tf":"1h","data":{"p":[1],"b":[2],"s":[3],"pg":1}})",
       "zuv-volume-update",
       R"({"data":{"b":[2],"p":[1],"pg":1,"s":[3]},"exchange":"b","source":"zuv","symbol":"eth/usd","tf":"1h"})"},
      {R"({"type":"subscribed","channel":"candles"})", nullptr, nullptr},
      {R"({"channel":"orderbook","data":{}})", nullptr, nullptr},
      {R"([1,2,3])", nullptr, nullptr},
      {R"(42)", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    // A new App for each case keeps the count of one event from including earlier cases.
    App app(ordvane::testing::test_context(), 1);
    EventLog events(app);
    handle_ws_text(app, c.message, "zuv");
    auto all = events.all();
    if (!c.event) {
      EXPECT_TRUE(all.empty()) << c.message;
      continue;
    }
    ASSERT_EQ(all.size(), 1u) << c.message;
    EXPECT_EQ(all[0].name, c.event) << c.message;
    // The serialized text is compared, so key order and number format count as well.
    EXPECT_EQ(all[0].text, c.payload) << c.message;
  }
}

TEST(Frames, UnreadableTextIsLoggedAndDropped) {
  // Whatever the JSON library makes of it (a syntax error, a number out of
  // range, nesting too deep to write back), the frame is dropped and the next
  // one is handled as usual.
  const std::string deep = R"({"channel":"candles","data":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  // `deep` has balanced brackets and is valid JSON; only its 100000 levels, against the limit of
  // 128, get it dropped.
  struct Case {
    std::string text, log;
  } cases[] = {
      {"pong", "warning [zuv_ws] parse error: [json.exception.parse_error.101]"},
      {R"({"channel":"trades","data":{"p":1e400}})", "warning [zuv_ws] parse error: [json.exception.out_of_range.406]"},
      {deep, "warning [zuv_ws] parse error: the message is nested deeper than 128 levels"},
  };
  // One App serves all the bad texts and the good one at the end, which shows that a dropped
  // message leaves it usable.
  App app(ordvane::testing::test_context(), 1);
  EventLog events(app);
  for (const auto& c : cases) {
    // A capture per case, so that a line logged for the previous text cannot satisfy this one.
    LogCapture log(logs::zuv_ws());
    handle_ws_text(app, c.text, "streaming");
    EXPECT_TRUE(events.all().empty());
    EXPECT_TRUE(log.has(c.log)) << (log.lines().empty() ? "" : log.lines().back());
  }
  handle_ws_text(app, R"({"channel":"trades","data":{"p":1}})", "streaming");
  EXPECT_EQ(events.count("zuv-trade"), 1u);
}

// The capture's pattern puts the level before the message, which is why the expected line starts
// with "error". The code is a string here and is therefore kept.
TEST(Frames, ServerErrorIsLoggedAtErrorLevel) {
  App app(ordvane::testing::test_context(), 1);
  LogCapture log(logs::zuv_ws());
  handle_ws_text(app, R"({"type":"error","code":"429","message":"slow down"})", "zuv");
  EXPECT_TRUE(log.has("error [zuv_ws] server error [429]: slow down"));
}

}  // namespace
}  // namespace ordvane::zuv_ws
