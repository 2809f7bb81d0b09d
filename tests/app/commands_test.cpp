/*
 * Checks a command call from name to answer: the table of commands, the dispatcher that finds the
 * handler, the decoding of its arguments, and the JSON text of its result. Tests that need a
 * handler go through an App and block on a future until it replies; those on repeated keys, list
 * decoding and raw results call the functions directly. The table of decoding cases shares one
 * set-up App and one fake service, so a case runs on whatever the cases before it left behind.
 * Rejections are mostly compared as whole strings, so rewording an error breaks tests here.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "fakes/fake_zuv.h"
#include "app/commands.h"
#include "core/json_guard.h"
#include "app/setup.h"
#include "test_app.h"
#include "zuv_client/frame.h"
#include "zuv_client/markets.h"

using namespace ordvane;
using ordvane::testing::call;

TEST(CommandTable, HoldsTheFortyCommandsOnce) {
  const auto& cmds = command_table().commands();
  std::set<std::string> names;
  for (const auto& c : cmds) names.insert(c.name);
  // A set drops repeats, so 40 entries together with 40 distinct names prove that no name is
  // listed twice. Adding a command changes both numbers.
  EXPECT_EQ(cmds.size(), 40u);
  EXPECT_EQ(names.size(), 40u);
  std::set<std::string> dispatch;
  for (const auto& c : cmds)
    if (c.runs == Runs::Dispatch) dispatch.insert(c.name);
  // The file commands wait on the disk: they run as tasks, off the transports' threads.
  EXPECT_EQ(dispatch, (std::set<std::string>{"ping", "get_zuv_api_key", "save_zuv_api_key", "cancel_progressive_fetch"}));
}

TEST(Dispatcher, PingAnswersPongWithAnyArguments) {
  App app(ordvane::testing::test_context());
  for (json args : {json::object(), json{{"extra", 1}, {"more", "x"}}}) {
    auto r = call(app, "ping", args);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, "pong");
  }
}

TEST(Dispatcher, UnknownNamesAreRejected) {
  App app(ordvane::testing::test_context());
  // Names match exactly: a capital letter, a trailing space or a suffix is enough to miss. The
  // empty name gives "Command  not found", with two spaces.
  for (std::string name : {"nope", "Ping", "ping ", "fetch_candles_v2", ""}) {
    auto r = call(app, name);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Command " + name + " not found");
  }
}

// Argument decoding: the first failing argument decides the rejection and the
// body does not run. When decoding passes, the body runs against the set-up
// application and a fake market-data service, and its answer is checked.
struct DecodeCase {
  const char* command;
  json args;
  std::string expect;  // empty: decoding passes and the body answers
  // Read only when expect is empty. The default suits the fetch_candles cases; the other passing
  // cases name object or null themselves.
  json::value_t answer = json::value_t::array;  // the kind of that answer
};

// The application as the set-up hook builds it, on a fake market-data service.
struct DecodingWorld {
  // Declared before app, so it is built first and would be destroyed last: the App is pointed at
  // this service's origin.
  fakes::FakeZuv zuv;
  std::unique_ptr<App> app;
  DecodingWorld() {
    // The folder, the origin and the key file must all be in place before setup_app runs below; a
    // key stored later would come too late for the set-up hook to start the stream task.
    auto data = ordvane::testing::fresh_dir("decoding");
    ::setenv("ORDVANE_DATA_DIR", data.c_str(), 1);
    ::setenv("ORDVANE_ZUV_ORIGIN", zuv.origin().c_str(), 1);
    // With a stored key the set-up hook starts the Zuv stream task, which the
    // subscription commands feed.
    std::ofstream(data / "zuv_config.json") << json{{"zuv_api_key", "test-key"}}.dump();
    // The call takes no App: the cache belongs to the process, so what earlier tests left in it
    // has to go before this fake service is used.
    zuv_client::reset_markets_cache();
    app = std::make_unique<App>(Context{}, 2);
    setup_app(*app);
  }
};

class ArgumentDecoding : public ::testing::TestWithParam<DecodeCase> {};

// Covers both outcomes in spite of its name: an empty expect means the call must succeed, anything
// else is the exact error text.
TEST_P(ArgumentDecoding, Rejects) {
  // Built by the first case that runs and reused by the rest. The pointer is never deleted, so the
  // App is not torn down at exit.
  static DecodingWorld* world = new DecodingWorld;  // kept for the whole run
  const auto& c = GetParam();
  auto r = call(*world->app, c.command, c.args);
  if (c.expect.empty()) {
    ASSERT_TRUE(r.ok) << c.command << ": " << r.error;
    // Only the kind of the answer is compared, not its content. The text is cut to 200 bytes to
    // keep a failure message readable.
    EXPECT_EQ(r.value.type(), c.answer) << c.command << ": " << r.text.substr(0, 200);
  } else {
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.expect);
  }
}

// The last ten minutes: a window the fake service answers.
static json candles(json patch) {
  // Static, so the cases share one window although candles() runs anew for each of them.
  // GoogleTest builds the parameters before the first test starts, so the window's end already
  // lies a little in the past when it is used.
  static const std::int64_t now_ms = zuv_client::unix_now() * 1000;
  json a = {{"connector", "zuv"}, {"symbol", "BTCUSDT"}, {"interval", "1m"}, {"startMs", now_ms - 600'000},
            {"endMs", now_ms}};
  // update() replaces members of the same name and keeps the others, so a case gives only the
  // argument it is about. A null in the patch is stored as null; it does not remove the member.
  a.update(patch);
  return a;
}

// Several numbers sit on the edges of the integer types. 9223372036854775808 is 2^63, one above
// the largest i64; 4294967296 is 2^32, one above the largest u32; 18446744073709551615 is 2^64-1,
// the largest u64, and passes. 1e3 is refused although it is whole, because JSON holds it as
// floating point. Null passes for cacheBust and to, but not for key, subs or a subscription's
// exchange. A subscription may be an object or an array read by position: two or three elements
// for the stream, exactly four for integrity.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentDecoding,
    ::testing::Values(
        DecodeCase{"save_zuv_api_key", json::object(), "command save_zuv_api_key missing required key key"},
        DecodeCase{"save_zuv_api_key", {{"key", nullptr}},
                   "invalid args `key` for command `save_zuv_api_key`: invalid type: null, expected a string"},
        DecodeCase{"save_zuv_api_key", {{"key", 5}},
                   "invalid args `key` for command `save_zuv_api_key`: invalid type: integer `5`, expected a string"},
        DecodeCase{"fetch_candles", candles({{"startMs", "0"}}),
                   "invalid args `startMs` for command `fetch_candles`: invalid type: string \"0\", expected i64"},
        DecodeCase{"fetch_candles", candles({{"startMs", 1.5}}),
                   "invalid args `startMs` for command `fetch_candles`: invalid type: floating point `1.5`, "
                   "expected i64"},
        DecodeCase{"fetch_candles", candles({{"startMs", 1e3}}),
                   "invalid args `startMs` for command `fetch_candles`: invalid type: floating point `1000.0`, "
                   "expected i64"},
        DecodeCase{"fetch_candles", candles({{"endMs", 9223372036854775808ull}}),
                   "invalid args `endMs` for command `fetch_candles`: invalid value: integer "
                   "`9223372036854775808`, expected i64"},
        DecodeCase{"fetch_candles", candles({{"startMs", -1}}), ""},
        DecodeCase{"fetch_candles", candles({{"cacheBust", nullptr}}), ""},
        DecodeCase{"fetch_candles", candles({{"cacheBust", 18446744073709551615ull}}), ""},
        DecodeCase{"fetch_candles", candles({{"cacheBust", -1}}),
                   "invalid args `cacheBust` for command `fetch_candles`: invalid value: integer `-1`, expected u64"},
        DecodeCase{"fetch_candles", candles({{"exchange", 3}}),
                   "invalid args `exchange` for command `fetch_candles`: invalid type: integer `3`, expected a "
                   "string"},
        // decoding goes in table order: connector before startMs
        DecodeCase{"fetch_candles", {{"startMs", "x"}},
                   "command fetch_candles missing required key connector"},
        DecodeCase{"fetch_orderbook", {{"connector", "zuv"}, {"symbol", "X"}, {"levels", 4294967296ll}},
                   "invalid args `levels` for command `fetch_orderbook`: invalid value: integer `4294967296`, "
                   "expected u32"},
        DecodeCase{"fetch_orderbook", {{"connector", "zuv"}, {"symbol", "BTCUSDT"}, {"levels", 0}}, "",
                   json::value_t::object},
        DecodeCase{"fetch_ratios", {{"connector", "zuv"}, {"symbol", "BTCUSDT"}, {"from", -5}, {"to", nullptr}}, "",
                   json::value_t::object},
        DecodeCase{"update_zuv_stream_subs", json::object(),
                   "command update_zuv_stream_subs missing required key subs"},
        DecodeCase{"update_zuv_stream_subs", {{"subs", nullptr}},
                   "invalid args `subs` for command `update_zuv_stream_subs`: invalid type: null, expected a "
                   "sequence"},
        DecodeCase{"update_zuv_stream_subs", {{"subs", json::array({{{"symbol", "X"}}})}},
                   "invalid args `subs` for command `update_zuv_stream_subs`: missing field `interval`"},
        DecodeCase{"update_zuv_stream_subs",
                   {{"subs", json::array({{{"symbol", "X"}, {"interval", "1m"}, {"exchange", nullptr}}})}},
                   "invalid args `subs` for command `update_zuv_stream_subs`: invalid type: null, expected a string"},
        DecodeCase{"update_zuv_stream_subs",
                   {{"subs", json::array({{{"symbol", "X"}, {"interval", "1m"}, {"other", 1}}, json{"X", "1m"},
                                          json{"X", "1m", "bybit"}})}},
                   "", json::value_t::null},
        DecodeCase{"update_zuv_stream_subs", {{"subs", json::array({json{"X"}})}},
                   "invalid args `subs` for command `update_zuv_stream_subs`: invalid length 1, expected struct "
                   "StreamSub with 2 or 3 elements"},
        DecodeCase{"update_integrity_subs", {{"subs", json::array({json{"a", "b", "1m"}})}},
                   "invalid args `subs` for command `update_integrity_subs`: invalid length 3, expected struct "
                   "IntegritySub with 4 elements"},
        DecodeCase{"update_integrity_subs",
                   {{"subs", json::array({{{"exchange", "a"}, {"symbol", "b"}, {"tf", "1m"}}})}},
                   "invalid args `subs` for command `update_integrity_subs`: missing field `server_url`"}));

TEST(Dispatcher, BytesPayloadIsRefusedByCommandsThatReadKeys) {
  App app(ordvane::testing::test_context());
  auto run = [&](const std::string& name) {
    std::promise<CallResult> done;
    Payload p;
    // The value stays null, so is_bytes alone marks the payload. call() always sends a JSON value,
    // which is why this test fills the Payload by hand.
    p.is_bytes = true;
    invoke_handler(app, name, p, [&](CallResult r) { done.set_value(std::move(r)); });
    // Blocks until the callback has delivered the result; the callback holds the promise by
    // reference, so this scope must not end earlier.
    return done.get_future().get();
  };
  // ping reads no key, so the kind of payload does not matter to it.
  EXPECT_TRUE(run("ping").ok);
  auto r = run("read_file_from_path");
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error,
            "command read_file_from_path expected a value for key path but the IPC call used a bytes payload");
}


// Keys given twice in the call's text, as the transports note them.
TEST(ArgumentDecoding, RepeatedKeysAreRefusedWithTheDecodersText) {
  auto decode = [](const std::string& command, const std::vector<ArgSpec>& specs, const std::string& text) {
    auto parsed = parse_args_text(text);
    // EXPECT rather than ASSERT: ASSERT returns without a value, which a lambda returning a string
    // cannot do.
    EXPECT_TRUE(parsed) << text;
    Payload p;
    p.value = parsed->value;
    // A JSON object holds one value per key, so a repeat is gone from the parsed value. It has to
    // travel beside it for decode_args to refuse it.
    p.repeated = parsed->repeated;
    try {
      decode_args(command, specs, p);
      return std::string();
    } catch (const CommandError& e) {
      return std::string(e.what());
    }
  };
  const std::vector<ArgSpec> stream = {{"subs", ArgType::StreamSubs}};
  const std::vector<ArgSpec> integrity = {{"subs", ArgType::IntegritySubs}};
  // symbol stands before startMs here but after it in the first two texts that use this list. With
  // startMs given twice and symbol 5, the wrong type of symbol is therefore reported; once symbol
  // is "s", the repeated startMs is. A repeated extra passes because no spec names it.
  const std::vector<ArgSpec> candles = {{"symbol", ArgType::Text}, {"startMs", ArgType::I64}};
  struct Case {
    const std::vector<ArgSpec>* specs;
    const char* text;
    std::string expect;  // empty: accepted
  } cases[] = {
      {&stream, R"({"subs":[{"symbol":"X","symbol":"Y","interval":"1m"}]})",
       "invalid args `subs` for command `c`: duplicate field `symbol`"},
      {&stream, R"({"subs":[["A","1m"],{"symbol":"X","interval":"1m","exchange":"a","exchange":"b"}]})",
       "invalid args `subs` for command `c`: duplicate field `exchange`"},
      {&stream, R"({"subs":[{"symbol":"X","interval":"1m","other":1,"other":2}]})", ""},  // an ignored key
      {&integrity, R"({"subs":[{"exchange":"a","symbol":"b","tf":"1m","server_url":"u","tf":"5m"}]})",
       "invalid args `subs` for command `c`: duplicate field `tf`"},
      {&stream, R"({"subs":[],"subs":[{"symbol":"X","interval":"1m"}]})",
       "invalid args `subs` for command `c`: duplicate field `subs`"},
      // the first failing argument decides, in table order
      {&candles, R"({"startMs":1,"startMs":2,"symbol":5})",
       "invalid args `symbol` for command `c`: invalid type: integer `5`, expected a string"},
      {&candles, R"({"startMs":1,"startMs":2,"symbol":"s"})",
       "invalid args `startMs` for command `c`: duplicate field `startMs`"},
      {&candles, R"({"startMs":1,"symbol":"s","extra":1,"extra":2})", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(decode("c", *c.specs, c.text), c.expect) << c.text;
}

TEST(ArgumentDecoding, SubscriptionListsComeOutAsObjects) {
  std::vector<ArgSpec> specs = {{"subs", ArgType::StreamSubs}};
  Payload p;
  // One entry by position and one by name: both must come out in the same shape.
  p.value = {{"subs", json::array({json{"BTCUSDT", "1m"}, {{"symbol", "E"}, {"interval", "5m"}, {"exchange", "okx"}}})}};
  Args a = decode_args("update_zuv_stream_subs", specs, p);
  // The two-element entry gets no exchange member at all, not one set to null.
  EXPECT_EQ(a.list("subs"), json::parse(R"([{"symbol":"BTCUSDT","interval":"1m"},
                                              {"symbol":"E","interval":"5m","exchange":"okx"}])"));
}

TEST(Results, RawJsonTextTravelsUnchanged) {
  std::string text = R"([{"open_time":1,"close":2.0,"b":null}])";  // declared order, not sorted
  json v = raw_json(text);
  EXPECT_TRUE(is_raw_json(v));
  // The text comes back byte for byte; parsing and writing it again would sort the members and put
  // b first.
  EXPECT_EQ(result_json_text(v), text);
  EXPECT_EQ(result_value(v), json::parse(text));
  EXPECT_EQ(result_json_text(json{{"b", 1}, {"a", 1.0}}), R"({"a":1.0,"b":1})");
  // A binary value alone does not count as raw JSON, so the check must look at more than the basic
  // type.
  EXPECT_FALSE(is_raw_json(json::binary({1, 2})));
  // an ordinary one-key result is written as itself
  EXPECT_FALSE(is_raw_json(json{{"raw-json", text}}));
  EXPECT_EQ(result_json_text(json{{"raw-json", "x"}}), R"({"raw-json":"x"})");
  // a result given up hands its text over whole
  EXPECT_EQ(result_json_text(raw_json(text)), text);
  EXPECT_EQ(result_json_text(json::array({1, "a"})), R"([1,"a"])");
}
