// The range command against the fake range service and feed, and the
// conversions of the service's records.
#include <gtest/gtest.h>

#include "calendar_fixture.h"
#include "economic_calendar/feed_http.h"
#include "economic_calendar/range_events.h"

namespace ordvane::economic_calendar {
namespace {

using namespace testing;
using fakes::FakeReply;
using fakes::ScriptedServer;

// A span wholly before kNow's day, and the week that holds it.
constexpr const char* kPastFrom = "2024-12-30";
// The span ends the day before kNow's Monday, so an empty answer for it is accepted as final and
// cached.
constexpr const char* kPastTo = "2025-01-05";
// Monday of the week around kNow. An empty answer for this span makes the command ask the weekly
// feed.
constexpr const char* kWeekFrom = "2025-01-06";
constexpr const char* kWeekTo = "2025-01-12";

// The service writes dates with dots and may send a value as a number or as text; this record has
// one of each.
const std::string kJb =
    R"([{"Name":"CPI","Currency":"USD","Impact":"High","Date":"2024.12.31 08:30:00","Forecast":0.25,"Previous":"0.2"}])";

// Builds the path with the same name function the command uses, so tests plant and read the very
// file it looks for.
std::filesystem::path range_file(const CalendarHarness& h, const char* from, const char* to) {
  return h.cache_dir() / range_cache_file_name(from, to);
}

TEST(RangeCommand, SendsHeaderAndQueryAndConvertsAndCaches) {
  CalendarHarness h;
  h.range.push(FakeReply::json(kJb));
  auto result = h.range_call(kPastFrom, kPastTo, " key with blanks");
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(result->size(), 1u);
  // The time 08:30 is not shifted; the December offset of -05:00 is just added to it. The number
  // 0.25 becomes text, so both values end up in the same form.
  EXPECT_EQ(result->at(0), (EconomicEvent{"CPI", "USD", "2024-12-31T08:30:00-05:00", "High", "0.25", "0.2"}));
  auto seen = h.range.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/news/api/forex-factory/calendar/range/?from=2024-12-30&to=2025-01-05");
  // The key is sent untrimmed: the blank after "Api-Key" and the key's own leading blank give two
  // in a row.
  EXPECT_EQ(seen[0].header("Authorization").value_or(""), "Api-Key  key with blanks");
  EXPECT_EQ(seen[0].header("Content-Type").value_or(""), "application/json");
  // The file holds the converted events, not the service's reply, stamped with the clock of the
  // environment.
  auto file = read_week_cache(range_file(h, kPastFrom, kPastTo));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->fetched_at, kNow);
  EXPECT_EQ(file->events, result.value());
}

TEST(RangeCommand, CacheIsFreshForJustUnderTwoHours) {
  CalendarHarness h;
  // This age is one millisecond short of two hours, so the file answers and the service is not
  // asked.
  write_week_cache(range_file(h, kPastFrom, kPastTo), WeekCache{kNow - 7'199'999, {event("cached", "2024-12-31")}});
  h.range.set_default(FakeReply::json(kJb));
  auto fresh = h.range_call(kPastFrom, kPastTo);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->at(0).title, "cached");
  EXPECT_EQ(h.range.request_count(), 0u);

  // At exactly 7,200,000 ms the file is stale, so freshness means an age strictly below the limit.
  write_week_cache(range_file(h, kPastFrom, kPastTo), WeekCache{kNow - 7'200'000, {event("cached", "2024-12-31")}});
  auto asked = h.range_call(kPastFrom, kPastTo);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->at(0).title, "CPI");
  EXPECT_EQ(h.range.request_count(), 1u);
}

TEST(RangeCommand, WhichFailuresFallBackToTheCache) {
  // At seven days old the file is far too stale to be served directly, so seeing its title proves
  // that the fallback was used. The fallback itself sets no limit that this age would pass.
  const WeekCache week_old{kNow - 7LL * 86'400'000, {event("week-old", "2024-12-31")}};
  struct Case {
    const char* name;
    FakeReply reply;
    bool with_cache;
    std::string expect;  // "=title" for events, else an error or its prefix ending in ": "
  };
  // An HTTP error status falls back to the cache file however stale, and becomes an error when
  // there is none. A failed connection, a timeout or an unreadable body is reported even though a
  // file exists.
  const std::vector<Case> cases = {
      {"401 with a cache file", ScriptedServer::status(401), true, "=week-old"},
      {"503 without one", ScriptedServer::status(503), false, "JBlanked API error: HTTP 503 Service Unavailable"},
      {"unknown status", ScriptedServer::status(599), false, "JBlanked API error: HTTP 599 <unknown status code>"},
      {"unreachable with a stale cache", ScriptedServer::close_without_answer(), true, "Network error: "},
      {"no answer in time", ScriptedServer::hang(), true, "Network error: "},
      {"HTML page with status 200", ScriptedServer::html(), true, "Parse error: "},
      {"a key given twice", FakeReply::json(R"([{"Name":"a","Name":"b","Date":"2025.01.01"}])"), true, "Parse error: "},
      {"a text key holding a number", FakeReply::json(R"([{"Name":"a","Date":"2025.01.01","Currency":1}])"), true,
       "Parse error: "},
      {"trailing garbage", FakeReply::json("[] x"), true, "Parse error: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness for each case keeps cache files and queued replies from reaching the next one.
    CalendarHarness h;
    if (c.with_cache) write_week_cache(range_file(h, kPastFrom, kPastTo), week_old);
    h.range.push(c.reply);
    auto result = h.range_call(kPastFrom, kPastTo);
    if (c.expect.front() == '=') {
      ASSERT_TRUE(result) << result.error();
      ASSERT_EQ(result->size(), 1u);
      EXPECT_EQ(result->at(0).title, c.expect.substr(1));
    } else {
      ASSERT_FALSE(result);
      // The wording after the prefix comes from the network or parser layer and may vary, so just
      // the start is compared.
      if (c.expect.ends_with(": "))
        EXPECT_EQ(result.error().rfind(c.expect, 0), 0u) << result.error();
      else
        EXPECT_EQ(result.error(), c.expect);
    }
    // The service is tried once, without a retry, and the feed stays untouched because it is meant
    // for empty answers, not for failed ones.
    EXPECT_EQ(h.range.request_count(), 1u);
    EXPECT_EQ(h.feed.request_count(), 0u);
  }
}

TEST(RangeCommand, EmptyKeyAndBadDatesAreRefusedBeforeAnyFileOrRequest) {
  CalendarHarness h;
  // The planted file is fresh and would answer a valid call, so the errors below show that the
  // checks come before the cache is read.
  write_week_cache(range_file(h, kPastFrom, kPastTo), WeekCache{kNow, {event("cached", "2024-12-31")}});
  auto no_key = h.range_call(kPastFrom, kPastTo, "");
  ASSERT_FALSE(no_key);
  EXPECT_EQ(no_key.error(), "JBlanked API key not configured");

  // A date must have the exact shape and also name a real day: 2025-02-30 has the shape but does
  // not exist. Trailing blanks, a newline and full-width digits are refused, as are path
  // characters, which would otherwise end up in a file name.
  const char* bad[] = {"2025-1-06", "2025-01-6", "25-01-06", "2025-02-30", "2025-13-01", "2025/01/06",
                       "../../x",   "2025-01-06/../../y",     "",           "2025-01-06 ", "2025-01-06\n",
                       "２０２５-01-06"};
  for (const char* d : bad) {
    // Each bad text is tried in one position while the other date stays valid, so the message must
    // name the right argument.
    auto from = h.range_call(d, kPastTo);
    ASSERT_FALSE(from) << d;
    EXPECT_EQ(from.error(), "Invalid dateFrom: expected a day written YYYY-MM-DD");
    auto to = h.range_call(kPastFrom, d);
    ASSERT_FALSE(to) << d;
    EXPECT_EQ(to.error(), "Invalid dateTo: expected a day written YYYY-MM-DD");
  }
  EXPECT_EQ(h.range.request_count(), 0u);
  std::size_t files = 0;
  for (auto& entry : std::filesystem::recursive_directory_iterator(h.data_dir)) files += entry.is_regular_file();
  // The planted file is still the only one in the data folder, so no refused date left a file
  // behind.
  EXPECT_EQ(files, 1u);
}

TEST(RangeCommand, MissingDataFolderAndUnusableAddressEndTheCall) {
  CalendarHarness h;
  // Replacing a callback after construction works here because range_call passes h.env itself
  // rather than a copy.
  h.env.data_dir = [] { return Outcome<std::filesystem::path>(fail("HOME is not set")); };
  auto no_dir = h.range_call(kPastFrom, kPastTo);
  ASSERT_FALSE(no_dir);
  EXPECT_EQ(no_dir.error(), "No app data dir: HOME is not set");

  CalendarHarness g;
  // The second harness has a usable data folder and no cache file, so the call gets as far as
  // setting up the client. The bad address then fails with its own prefix, before a request is
  // sent.
  g.env.range_origin = [] { return std::string("::not an origin"); };
  auto no_client = g.range_call(kPastFrom, kPastTo);
  ASSERT_FALSE(no_client);
  EXPECT_EQ(no_client.error().rfind("Client error: ", 0), 0u) << no_client.error();
  EXPECT_EQ(g.range.request_count(), 0u);
}

TEST(RangeCommand, EmptyAnswerForAPastSpanIsCachedAndReused) {
  CalendarHarness h;
  h.range.set_default(FakeReply::json("[]"));
  auto first = h.range_call(kPastFrom, kPastTo);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->empty());
  EXPECT_EQ(h.feed.request_count(), 0u);
  auto file = read_week_cache(range_file(h, kPastFrom, kPastTo));
  ASSERT_TRUE(file);
  // An empty list is a valid cache entry and must be told apart from a missing file.
  EXPECT_TRUE(file->events.empty());
  *h.now = kNow + 3'600'000;
  // One hour later the file is still under the two-hour limit, so the empty list is served from it
  // and the request count stays at one.
  ASSERT_TRUE(h.range_call(kPastFrom, kPastTo));
  EXPECT_EQ(h.range.request_count(), 1u);
}

TEST(RangeCommand, EmptyAnswerForTheCurrentWeekIsToppedUpFromTheWeeklyFeed) {
  CalendarHarness h;
  h.range.set_default(FakeReply::json("[]"));
  // The feed reply is wider than the span: the event on 2025-01-05 must be removed, and the one
  // late on 2025-01-12 must stay because the last day counts in full.
  h.feed.push(FakeReply::json("[" + event_json("before", "2025-01-05T10:00:00") + "," +
                              event_json("in", "2025-01-08T10:00:00") + "," +
                              event_json("last", "2025-01-12T23:00:00") + "]"));
  auto result = h.range_call(kWeekFrom, kWeekTo);
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(result->size(), 2u);
  EXPECT_EQ(result->at(0).title, "in");
  EXPECT_EQ(result->at(1).title, "last");
  auto seen = h.feed.requests();
  ASSERT_EQ(seen.size(), 1u);
  // The top-up request carries the browser user agent, which is the feed's rule and not that of
  // the range service.
  EXPECT_EQ(seen[0].header("User-Agent").value_or(""), kBrowserUserAgent);
  auto file = read_week_cache(range_file(h, kWeekFrom, kWeekTo));
  ASSERT_TRUE(file);
  // The filtered list is what gets stored, so a repeat within two hours needs neither server.
  EXPECT_EQ(file->events, result.value());
}

TEST(RangeCommand, FailedTopUpGivesAnEmptyUncachedResult) {
  const std::vector<std::pair<const char*, FakeReply>> cases = {
      {"HTML page", ScriptedServer::html()},
      {"status 500", ScriptedServer::status(500, "[]")},
      {"bad JSON", FakeReply::json(R"([{"title":1}])")},
      {"dropped", ScriptedServer::close_without_answer()},
      {"nothing in the span", FakeReply::json("[" + event_json("x", "2025-01-20") + "]")},
  };
  for (const auto& [name, reply] : cases) {
    SCOPED_TRACE(name);
    CalendarHarness h;
    h.range.set_default(FakeReply::json("[]"));
    h.feed.push(reply);
    // The case's own reply is used up by the first call, so the second call's top-up gets this
    // status and fails as well.
    h.feed.set_default(ScriptedServer::status(500));
    auto result = h.range_call(kWeekFrom, kWeekTo);
    ASSERT_TRUE(result) << result.error();
    // The range service did answer, so a failed top-up still counts as success with no events
    // rather than an error.
    EXPECT_TRUE(result->empty());
    EXPECT_EQ(h.feed.request_count(), 1u);  // one attempt, no retry
    // Caching the empty list would hide events of the current week for two hours after a passing
    // failure of the feed.
    EXPECT_FALSE(std::filesystem::exists(range_file(h, kWeekFrom, kWeekTo)));
    ASSERT_TRUE(h.range_call(kWeekFrom, kWeekTo));  // asked again: nothing was cached
    EXPECT_EQ(h.range.request_count(), 2u);
  }
}

TEST(RangeConversions, EasternOffsetAtItsBoundaryDays) {
  // 2024: March 1 is a Friday (second Sunday the 10th), November 1 a Friday
  // (first Sunday the 3rd). 2026: March 1 is a Sunday (second Sunday the 8th),
  // November 1 a Sunday.
  struct Case {
    const char* in;
    const char* out;
  };
  // The offset is -04:00 from the second Sunday of March up to the day before the first Sunday of
  // November, and -05:00 otherwise. It is chosen by the day alone, so 2024-11-03 00:00:00 already
  // gets -05:00 although clocks change later that night.
  const Case cases[] = {
      {"2024.03.09 08:30:00", "2024-03-09T08:30:00-05:00"},
      {"2024.03.10 08:30:00", "2024-03-10T08:30:00-04:00"},
      {"2024.11.02 23:59:59", "2024-11-02T23:59:59-04:00"},
      {"2024.11.03 00:00:00", "2024-11-03T00:00:00-05:00"},
      {"2026.03.07 10:00:00", "2026-03-07T10:00:00-05:00"},
      {"2026.03.08 10:00:00", "2026-03-08T10:00:00-04:00"},
      {"2026.10.31 10:00:00", "2026-10-31T10:00:00-04:00"},
      {"2026.11.01 10:00:00", "2026-11-01T10:00:00-05:00"},
      {"2025.01.15 10:00:00", "2025-01-15T10:00:00-05:00"},
      {"2025.02.28 10:00:00", "2025-02-28T10:00:00-05:00"},
      {"2025.04.01 10:00:00", "2025-04-01T10:00:00-04:00"},
      {"2025.12.31 10:00:00", "2025-12-31T10:00:00-05:00"},
      {"2025.07.04", "2025-07-04T00:00:00-04:00"},        // no time part
      {"2025.07.04 all day x", "2025-07-04Tall day x-04:00"},  // time copied as it is
      {"", "T00:00:00-05:00"},                              // unparsable day
      {"2025.02.30 10:00", "2025-02-30T10:00-05:00"},
      {"July 4 10:00", "JulyT4 10:00-05:00"},
  };
  // The text is split at the first blank: dots become dashes on the left and the right is copied.
  // "July 4 10:00" therefore gives "July", T and "4 10:00", with -05:00 because the left part is
  // not a day. Without a blank the time is 00:00:00.
  for (const auto& c : cases) EXPECT_EQ(range_date_to_iso(c.in), c.out) << c.in;
}

TEST(RangeConversions, ImpactAndValueTexts) {
  // Surrounding blanks and letter case are ignored, and a text that matches no known level,
  // including an empty one, becomes Low.
  const std::pair<const char*, const char*> impacts[] = {
      {"  MODERATE \t", "Medium"}, {"medium", "Medium"}, {"High", "High"}, {"low", "Low"},
      {"None", "Holiday"},         {"holiday", "Holiday"}, {"Non-Economic", "Low"}, {"", "Low"},
  };
  for (auto [in, out] : impacts) EXPECT_EQ(normalize_impact(in), out) << in;

  // A numeric zero becomes empty text, while the quoted "0" is kept as written. Whole numbers lose
  // their decimal part and very large or small ones are written out without an exponent. Booleans,
  // null, arrays and objects give empty text instead of refusing the reply.
  const std::pair<const char*, const char*> values[] = {
      {"0", ""},         {"-0.0", ""},           {"\"0\"", "0"},         {"1234.0", "1234"},
      {"0.25", "0.25"},  {"-1.5", "-1.5"},       {"999999", "999999"},   {"1000000", "1000000"},
      {"1e21", "1000000000000000000000"},         {"1.5e-7", "0.00000015"}, {"123456789.125", "123456789.125"},
      {"true", ""},      {"false", ""},          {"null", ""},            {"\"\"", ""},
      {"[1]", ""},       {"{\"a\":1}", ""},      {"\"3.1%\"", "3.1%"},
  };
  for (auto [in, out] : values) {
    // The value is pasted in as raw JSON, so quoted and unquoted forms reach the parser as
    // different types. The forecast is already text when parsing ends.
    auto parsed = parse_range_reply(std::string(R"([{"Name":"n","Date":"2025.01.01","Forecast":)") + in + "}]");
    ASSERT_TRUE(parsed) << in << ": " << parsed.error();
    EXPECT_EQ(parsed->at(0).forecast, out) << in;
  }
}

TEST(RangeConversions, ElementsWithoutNameOrDateAreDropped) {
  // A null Date counts as missing. The parser accepts such elements, and the conversion below
  // returns nothing for them, so they do not spoil the rest of the reply.
  auto parsed = parse_range_reply(
      R"([{"Name":"a","Date":null},{"Date":"2025.01.01"},{"Name":"b","Date":"2025.01.01","Extra":[1,2],"Impact":null},)"
      R"({"Name":"c","Date":"2025.01.02","Currency":null,"Previous":-2}])");
  ASSERT_TRUE(parsed) << parsed.error();
  std::vector<EconomicEvent> events;
  for (auto& e : parsed.value())
    if (auto ev = range_event_to_event(std::move(e))) events.push_back(*ev);
  ASSERT_EQ(events.size(), 2u);
  // Null or missing fields give an empty currency and Low impact, and a date without a time is
  // placed at midnight.
  EXPECT_EQ(events[0], (EconomicEvent{"b", "", "2025-01-01T00:00:00-05:00", "Low", "", ""}));
  EXPECT_EQ(events[1], (EconomicEvent{"c", "", "2025-01-02T00:00:00-05:00", "Low", "", "-2"}));
  EXPECT_FALSE(parse_range_reply(R"({"Name":"a"})"));
  EXPECT_FALSE(parse_range_reply(R"([1])"));
}

TEST(RangeConversions, FilterByDaysKeepsTheInclusiveSpan) {
  // Just the first ten characters are compared, so 2025-01-12T23:59 still falls on the last day,
  // whereas the whole text would sort after "2025-01-12". The short "2025" sorts before the first
  // day and is dropped.
  auto kept = filter_by_days({event("a", "2025-01-05T23:00"), event("b", "2025-01-06"), event("c", "2025-01-12T23:59"),
                              event("d", "2025-01-13"), event("e", "2025")},
                             "2025-01-06", "2025-01-12");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].title, "b");
  EXPECT_EQ(kept[1].title, "c");
}

}  // namespace
}  // namespace ordvane::economic_calendar
