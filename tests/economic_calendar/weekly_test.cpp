// The weekly command against the fake feed: attempts, memory slot, weekly
// file, merge and the diagnostic lines.
#include <gtest/gtest.h>

#include "calendar_fixture.h"
#include "economic_calendar/feed_http.h"

namespace ordvane::economic_calendar {
namespace {

using namespace testing;
using fakes::FakeReply;
using fakes::ScriptedServer;

// Joins the events into one JSON array. The opening bracket alone makes the size 1, so the comma
// goes in only before the second and later events: two events give "[x,y]", and an empty list
// gives "[]".
std::string feed_body(std::initializer_list<std::pair<const char*, const char*>> events) {
  std::string out = "[";
  for (auto& [title, date] : events) out += (out.size() > 1 ? "," : "") + event_json(title, date);
  return out + "]";
}

// Keeps the order of the events, so comparing its result checks the sort order as well as which
// events are there.
std::vector<std::string> titles(const std::vector<EconomicEvent>& events) {
  std::vector<std::string> out;
  for (auto& e : events) out.push_back(e.title);
  return out;
}

// Each row runs on its own harness, so replies, request counts and pauses don't carry over to the
// next one. A 429, an HTML page, a body that isn't a JSON array, a parse error, a dropped
// connection and a timeout are tried again, up to three attempts. Other error statuses (404, 503,
// 599) end the call at once, even after an earlier retry.
TEST(WeeklyCommand, AttemptRulesAsOneTable) {
  const std::string good = feed_body({{"A", "2025-01-08T10:00:00"}});
  FakeReply odd_type = FakeReply::json(good);
  odd_type.headers = {{"Content-Type", "text/html; \xc3\xa9"}};  // not visible ASCII: counts as empty
  struct Case {
    const char* name;
    std::vector<FakeReply> replies;
    std::string error;  // empty: success; "...": prefix
    std::size_t requests;
    std::vector<milliseconds> pauses;
  };
  // Waits lie between attempts, so three attempts give two pauses, 3 s and then 6 s. A success on
  // the third attempt has used both as well, while 429 followed by 503 stops after the first.
  const std::vector<milliseconds> both = {3s, 6s};
  const std::vector<Case> cases = {
      {"429 every time", {ScriptedServer::status(429), ScriptedServer::status(429), ScriptedServer::status(429)},
       "HTTP 429 Too Many Requests (attempt 3)", 3, both},
      {"404 stops", {ScriptedServer::status(404)}, "HTTP 404 Not Found", 1, {}},
      {"unknown status stops", {ScriptedServer::status(599)}, "HTTP 599 <unknown status code>", 1, {}},
      {"429 then 503", {ScriptedServer::status(429), ScriptedServer::status(503)}, "HTTP 503 Service Unavailable", 2,
       {3s}},
      {"HTML pages", {ScriptedServer::html(), ScriptedServer::html(), ScriptedServer::html()},
       "Rate limited (HTML response, attempt 3)", 3, both},
      {"empty bodies", {FakeReply::json(""), FakeReply::json(" \n"), FakeReply::json("")},
       "Non-JSON response (attempt 3)", 3, both},
      {"object bodies", {FakeReply::json("{}"), FakeReply::json("{}"), FakeReply::json("null")},
       "Non-JSON response (attempt 3)", 3, both},
      {"broken JSON", {FakeReply::json("[1"), FakeReply::json("[1"), FakeReply::json(R"([{"forecast":1.5}])")},
       "Parse error: ", 3, both},
      {"connection dropped",
       {ScriptedServer::close_without_answer(), ScriptedServer::close_without_answer(),
        ScriptedServer::close_without_answer()},
       "Network error: ", 3, both},
      {"no answer within the time limit", {ScriptedServer::hang(), ScriptedServer::hang(), ScriptedServer::hang()},
       "Network error: request timed out", 3, both},
      {"429, HTML, then the feed", {ScriptedServer::status(429), ScriptedServer::html(), FakeReply::json(good)}, "", 3,
       both},
      {"whitespace before the array", {FakeReply::json(" \r\n\t" + good)}, "", 1, {}},
      {"2xx other than 200", {FakeReply::json(good, 203)}, "", 1, {}},
      {"content type with a foreign byte", {odd_type}, "", 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CalendarHarness h;
    for (const auto& r : c.replies) h.feed.push(r);
    // Makes an extra request visible. With the server's built-in default, "[]", a request beyond
    // the script would look like a good but empty feed.
    h.feed.set_default(ScriptedServer::status(500, "script exhausted"));
    auto result = h.weekly();
    if (c.error.empty()) {
      // A failed ASSERT returns from the whole test, so the later rows don't run; a failed EXPECT
      // lets the table go on.
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(titles(result.value()), std::vector<std::string>{"A"});
    } else {
      ASSERT_FALSE(result);
      // Messages that end in a space, such as "Parse error: ", go on with a detail that isn't
      // fixed here, so only their start is compared. The timeout row is picked by name because its
      // text has no trailing space. All other messages must match in full.
      if (c.error.back() == ' ' || c.name == std::string("no answer within the time limit"))
        EXPECT_EQ(result.error().rfind(c.error, 0), 0u) << result.error();
      else
        EXPECT_EQ(result.error(), c.error);
    }
    EXPECT_EQ(h.feed.request_count(), c.requests);
    EXPECT_EQ(h.pauses(), c.pauses);
  }
}

TEST(WeeklyCommand, SendsOneGetWithTheBrowserUserAgent) {
  CalendarHarness h;
  h.feed.push(FakeReply::json("[]"));
  ASSERT_TRUE(h.weekly());
  auto seen = h.feed.requests();
  // Has to be an ASSERT, since the lines below index seen[0].
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/ff_calendar_thisweek.json");
  EXPECT_EQ(seen[0].header("User-Agent").value_or(""), kBrowserUserAgent);
  EXPECT_TRUE(seen[0].body.empty());
}

// The limit is 900,000 ms and is exclusive: at an age of 899,999 ms the slot still answers, and at
// exactly 900,000 ms the feed is asked again.
TEST(WeeklyCommand, MemorySlotIsFreshForJustUnderFifteenMinutes) {
  CalendarHarness h;
  h.feed.set_default(FakeReply::json(feed_body({{"A", "2025-01-08T10:00:00"}})));
  ASSERT_TRUE(h.weekly());
  // Discards the lines of the first call, so that the comparison below sees the second call alone.
  h.take_lines();

  *h.now = kNow + 899'999;
  auto again = h.weekly();
  ASSERT_TRUE(again);
  EXPECT_EQ(h.feed.request_count(), 1u);
  // A fresh slot answers before the weekly file is reported, hence two lines and no
  // disk_cache_path. The age is cut to whole seconds, not rounded: 899,999 ms prints as 899s.
  EXPECT_EQ(h.take_lines(), (std::vector<std::string>{
                                "[calendar] fetch_economic_calendar called, week_monday=2025-01-06",
                                "[calendar] returning memory cache (1 events, age=899s)",
                            }));

  *h.now = kNow - 5'000;  // a clock that went back counts as fresh too
  ASSERT_TRUE(h.weekly());
  EXPECT_EQ(h.feed.request_count(), 1u);

  *h.now = kNow + 900'000;
  ASSERT_TRUE(h.weekly());
  EXPECT_EQ(h.feed.request_count(), 2u);
}

// An empty list is a stored result, not a missing one. If emptiness were taken for "no slot", the
// second call would send another request.
TEST(WeeklyCommand, EmptyResultIsReusedLikeAnyOther) {
  CalendarHarness h;
  h.feed.set_default(FakeReply::json("[]"));
  ASSERT_TRUE(h.weekly());
  auto second = h.weekly();
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->empty());
  EXPECT_EQ(h.feed.request_count(), 1u);
}

// With nothing stored, the events come back and are saved as the feed sent them; only the dates in
// the diagnostic line are sorted. Once there are stored events, the result is merged by day and
// sorted.
TEST(WeeklyCommand, FirstFetchKeepsFeedOrderThenMergesAndSorts) {
  CalendarHarness h;
  h.feed.push(FakeReply::json(feed_body({{"B", "2025-01-09T10:00:00"}, {"A", "2025-01-07T10:00:00"}})));
  auto first = h.weekly();
  ASSERT_TRUE(first);
  EXPECT_EQ(titles(first.value()), (std::vector<std::string>{"B", "A"}));  // not sorted
  EXPECT_EQ(h.take_lines(),
            (std::vector<std::string>{
                "[calendar] fetch_economic_calendar called, week_monday=2025-01-06",
                "[calendar] disk_cache_path=Some(" + debug_quoted(h.weekly_file().string()) + "), disk_cached=0 events",
                "[calendar] API returned 2 events, dates: [\"2025-01-07\", \"2025-01-09\"]",
                "[calendar] merged result: 2 events",
            }));
  auto file = read_week_cache(h.weekly_file());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->fetched_at, kNow);
  EXPECT_EQ(titles(file->events), (std::vector<std::string>{"B", "A"}));

  *h.now = kNow + 900'000;
  // The slot is now exactly 900,000 ms old, so this call fetches again instead of reusing it.
  h.feed.push(FakeReply::json(feed_body({{"C", "2025-01-09T08:00:00"}})));
  auto second = h.weekly();
  ASSERT_TRUE(second);
  // The feed replaces whole days: it has an event on 01-09, so C takes the place of B although
  // their times differ. It has nothing on 01-07, so the stored A stays.
  EXPECT_EQ(titles(second.value()), (std::vector<std::string>{"A", "C"}));  // day 09 taken from the feed
}

// The stored time 42 differs from kNow, so a rewrite of the file shows in fetched_at.
TEST(WeeklyCommand, WeeklyFileIsTheMergeBaseAndIsRewritten) {
  CalendarHarness h;
  write_week_cache(h.weekly_file(), WeekCache{42, {event("old", "2024-12-30T10:00:00"),
                                                   event("cutoff", "2024-12-31T10:00:00"),
                                                   event("mon", "2025-01-06T10:00:00"),
                                                   event("fri", "2025-01-10T10:00:00")}});
  h.feed.push(FakeReply::json(feed_body({{"new-mon", "2025-01-06T12:00:00"}, {"wed", "2025-01-08T12:00:00"}})));
  auto result = h.weekly();
  ASSERT_TRUE(result);
  // "old" on 12-30 is dropped and "cutoff" on 12-31 kept, so the edge of the kept span lies
  // between those days. "new-mon" replaces "mon" because they share a day, and "fri" stays because
  // the feed has nothing for it.
  EXPECT_EQ(titles(result.value()), (std::vector<std::string>{"cutoff", "new-mon", "wed", "fri"}));
  auto lines = h.take_lines();
  ASSERT_EQ(lines.size(), 4u);
  // Counts the events as read, before old ones are dropped. That it equals the merged count is
  // chance: two stored events leave and two from the feed come in.
  EXPECT_EQ(lines[1], "[calendar] disk_cache_path=Some(" + debug_quoted(h.weekly_file().string()) +
                          "), disk_cached=4 events");
  EXPECT_EQ(lines[3], "[calendar] merged result: 4 events");
  auto file = read_week_cache(h.weekly_file());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->fetched_at, kNow);
  // The file has to hold the merged result, not just the feed's two events, or the kept days would
  // be lost to a later merge.
  EXPECT_EQ(file->events, result.value());
}

// A failed feed still gives a successful result when the weekly file has events, and they come
// back unchanged. The error of the last attempt shows up only in the diagnostic lines.
TEST(WeeklyCommand, FallsBackToTheWeeklyFileWhenEveryAttemptFails) {
  CalendarHarness h;
  const WeekCache stored{42, {event("a", "2025-01-06T10:00:00"), event("b", "2025-01-07T10:00:00")}};
  write_week_cache(h.weekly_file(), stored);
  h.feed.set_default(ScriptedServer::status(429));
  auto result = h.weekly();
  ASSERT_TRUE(result);
  EXPECT_EQ(result.value(), stored.events);
  EXPECT_EQ(h.feed.request_count(), 3u);
  auto lines = h.take_lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "[calendar] all attempts failed: HTTP 429 Too Many Requests (attempt 3)");
  EXPECT_EQ(lines[3], "[calendar] fallback to stale memory cache (2 events)");
  // The file is not rewritten by a failed call, and a slot set from it is never fresh.
  EXPECT_EQ(read_week_cache(h.weekly_file())->fetched_at, 42);
  ASSERT_TRUE(h.weekly());
  // The second call made three more attempts, so the slot filled from the file did not stop it
  // from asking the feed.
  EXPECT_EQ(h.feed.request_count(), 6u);
}

// Freshness goes by age alone, not by week. At 00:05 on Monday the slot is ten minutes old and
// still answers; at 00:10 it is fifteen minutes old, which is no longer fresh, and the fetch
// writes to the file named after the new Monday.
TEST(WeeklyCommand, WeekChangeKeepsTheFreshSlotThenStartsTheNewMondaysFile) {
  CalendarHarness h;
  *h.now = utc_ms(2025y / 1 / 12, 23h + 55min);  // Sunday night, week of 2025-01-06
  h.feed.push(FakeReply::json(feed_body({{"fri", "2025-01-10T10:00:00"}})));
  ASSERT_TRUE(h.weekly());
  *h.now = utc_ms(2025y / 1 / 13, 5min);  // Monday, ten minutes later
  ASSERT_TRUE(h.weekly());
  EXPECT_EQ(h.feed.request_count(), 1u);
  *h.now = utc_ms(2025y / 1 / 13, 10min);
  h.feed.push(FakeReply::json(feed_body({{"mon", "2025-01-13T10:00:00"}})));
  auto result = h.weekly();
  ASSERT_TRUE(result);
  // "fri" is carried over from the earlier fetch, so the first merge of a new week doesn't start
  // from nothing.
  EXPECT_EQ(titles(result.value()), (std::vector<std::string>{"fri", "mon"}));
  auto file = read_week_cache(h.cache_dir() / "ff_2025-01-13.json");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->events, result.value());
  // weekly_file() still names the file of 2025-01-06 after the clock has moved on, so this reads
  // the earlier week's file.
  EXPECT_EQ(titles(read_week_cache(h.weekly_file())->events), std::vector<std::string>{"fri"});  // kept
}

// Age decides only whether the feed is asked, not whether the slot may serve as a fallback. Thirty
// days are 2,592,000,000 ms, more than a 32-bit int can hold, so the product needs the LL.
TEST(WeeklyCommand, StaleSlotOfAnyAgeAnswersAFailingFeed) {
  CalendarHarness h;
  h.feed.push(FakeReply::json(feed_body({{"A", "2025-01-08T10:00:00"}})));
  ASSERT_TRUE(h.weekly());
  *h.now = kNow + 30LL * 86'400'000;  // weeks later; no file for that Monday
  h.feed.set_default(ScriptedServer::status(404));
  auto result = h.weekly();
  ASSERT_TRUE(result);
  EXPECT_EQ(titles(result.value()), std::vector<std::string>{"A"});
}

// With neither slot nor file to fall back on, the caller gets the feed's own error text. The
// failed call must not leave a file behind.
TEST(WeeklyCommand, NoCacheAndAFailingFeedIsAnError) {
  CalendarHarness h;
  h.feed.push(ScriptedServer::status(404));
  auto result = h.weekly();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "HTTP 404 Not Found");
  EXPECT_EQ(h.take_lines(),
            (std::vector<std::string>{
                "[calendar] fetch_economic_calendar called, week_monday=2025-01-06",
                "[calendar] disk_cache_path=Some(" + debug_quoted(h.weekly_file().string()) + "), disk_cached=0 events",
                "[calendar] all attempts failed: HTTP 404 Not Found",
                "[calendar] no cache available, returning error",
            }));
  EXPECT_FALSE(std::filesystem::exists(h.weekly_file()));
}

// A failing data_dir costs only the disk cache: the path is reported as None and the fetch still
// succeeds.
TEST(WeeklyCommand, WithoutADataFolderItGoesOnWithoutTheDiskCache) {
  CalendarHarness h;
  h.env.data_dir = [] { return Outcome<std::filesystem::path>(fail("HOME is not set")); };
  h.feed.push(FakeReply::json(feed_body({{"A", "2025-01-08T10:00:00"}})));
  ASSERT_TRUE(h.weekly());
  EXPECT_EQ(h.take_lines()[1], "[calendar] disk_cache_path=None, disk_cached=0 events");
}

// One event lacks a date and the other a title, and both are dropped without failing the call. A
// field of the wrong type is different: the forecast of 1.5 in the table above fails the whole
// body.
TEST(WeeklyCommand, EveryEventDroppedReportsNoDays) {
  CalendarHarness h;
  h.feed.push(FakeReply::json(R"([{"title":"no date"},{"date":"2025-01-08"}])"));
  auto result = h.weekly();
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->empty());
  EXPECT_EQ(h.take_lines()[2], "[calendar] API returned 0 events, dates: []");
  // The empty result is written to the weekly file like any other.
  EXPECT_TRUE(read_week_cache(h.weekly_file()));
}

// The file holds an event that would have answered a failed fetch, so the error shows that this
// failure returns before the fallback. No request reaches the feed.
TEST(WeeklyCommand, AClientThatCannotBeBuiltEndsTheCallWithoutFallback) {
  CalendarHarness h;
  write_week_cache(h.weekly_file(), WeekCache{42, {event("a", "2025-01-06T10:00:00")}});
  h.env.feed_origin = [] { return std::string("not a url"); };
  auto result = h.weekly();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().rfind("Client error: ", 0), 0u) << result.error();
  EXPECT_EQ(h.feed.request_count(), 0u);
}

// The byte e9 is é in ISO-8859-1 but not valid UTF-8 on its own, so the body has to be converted
// by its declared charset; the title then holds the two UTF-8 bytes c3 a9.
TEST(WeeklyCommand, BodyInANamedCharsetIsDecoded) {
  CalendarHarness h;
  FakeReply r = FakeReply::text(200, "[{\"title\":\"caf\xe9\",\"date\":\"2025-01-08\"}]",
                                "application/json; charset=ISO-8859-1");
  h.feed.push(r);
  auto result = h.weekly();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->at(0).title, "caf\xc3\xa9");
}

}  // namespace
}  // namespace ordvane::economic_calendar
