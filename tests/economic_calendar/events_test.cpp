// Records, cache files, the feed reader, the merge and the week rules.
#include "economic_calendar/events.h"

#include <fstream>

#include <gtest/gtest.h>

#include "calendar_fixture.h"
#include "core/fsutil.h"

namespace ordvane::economic_calendar {
namespace {

using namespace testing;

// One complete element with all six fields, used for both cache files and feed replies, which
// accept the same object form.
const std::string kEvent =
    R"({"title":"CPI","country":"USD","date":"2025-01-08T08:30:00-05:00","impact":"High","forecast":"0.3%","previous":"0.2%"})";

TEST(WeekCacheFile, WritesCompactFormInDeclaredOrderAndReadsItBack) {
  // The texts are chosen for their escaping: quotes, a newline and the control byte 01 must be
  // escaped in the file, while é stays as plain UTF-8. The empty country must be written out as
  // well, since a reader refuses an event that lacks a field.
  WeekCache cache{1736330400123, {EconomicEvent{"CPI \"core\"\n", "", "2025-01-08", "Low", "é", "\x01"}}};
  const std::string text = week_cache_text(cache);
  EXPECT_EQ(text,
            R"({"fetched_at":1736330400123,"events":[{"title":"CPI \"core\"\n","country":"","date":"2025-01-08",)"
            R"("impact":"Low","forecast":"é","previous":"\u0001"}]})");
  auto back = parse_week_cache(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->fetched_at, cache.fetched_at);
  EXPECT_EQ(back->events, cache.events);
}

TEST(WeekCacheFile, ReadsStrictly) {
  struct Case {
    std::string text;
    bool readable;
  };
  // Unknown keys are accepted, but a repeated key is not, even an unknown one. fetched_at must be
  // an integer that fits a signed 64-bit number, so the smallest such value passes while 5.0 and
  // 9223372036854775808 fail. Both the file and an event may also be arrays in field order, and an
  // event array needs exactly six texts. Unlike in a feed reply, null is not accepted for a text
  // field.
  const Case cases[] = {
      {"  {\"events\":[" + kEvent + "],\"fetched_at\":5}\n", true},  // any key order, whitespace around
      {"[5,[" + kEvent + "]]", true},                               // the array form
      {R"({"fetched_at":5,"events":[["a","b","c","d","e","f"]],"extra":{"x":[1]}})", true},
      {R"({"fetched_at":5,"events":[{"title":"a","country":"b","date":"c","impact":"d","forecast":"e","previous":"f","x":1}]})",
       true},
      {R"({"fetched_at":-9223372036854775808,"events":[]})", true},
      {R"({"events":[]})", false},                                    // no fetched_at
      {R"({"fetched_at":5})", false},                                 // no events
      {R"({"fetched_at":5,"events":null})", false},
      {R"({"fetched_at":5.0,"events":[]})", false},
      {R"({"fetched_at":9223372036854775808,"events":[]})", false},  // beyond int64
      {R"({"fetched_at":"5","events":[]})", false},
      {R"({"fetched_at":5,"fetched_at":6,"events":[]})", false},     // duplicate key
      {R"({"fetched_at":5,"events":[],"x":1,"x":2})", false},         // duplicate unknown key
      {R"({"fetched_at":5,"events":[{"title":"a","country":null,"date":"c","impact":"d","forecast":"e","previous":"f"}]})",
       false},
      {R"({"fetched_at":5,"events":[{"title":"a","country":"b","date":"c","impact":"d","forecast":"e"}]})", false},
      {R"({"fetched_at":5,"events":[{"title":"a","title":"a","country":"b","date":"c","impact":"d","forecast":"e","previous":"f"}]})",
       false},
      {R"({"fetched_at":5,"events":[["a","b","c","d","e"]]})", false},
      {R"({"fetched_at":5,"events":[["a","b","c","d","e",1]]})", false},
      {R"({"fetched_at":5,"events":[]} x)", false},  // trailing garbage
      {R"({"fetched_at":5,"events":[]}{})", false},
      {"{\"fetched_at\":5,\"events\":[{\"title\":\"\xff\",\"country\":\"b\",\"date\":\"c\",\"impact\":\"d\",\"forecast\":"
       "\"e\",\"previous\":\"f\"}]}",
       false},  // invalid UTF-8
      {R"([5])", false},
      {"", false},
      {R"({"fetched_at":5,"events":[)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_week_cache(c.text).has_value(), c.readable) << c.text;
}

TEST(WeekCacheFile, WriteIsAtomicAndMissingOrBadFilesReadAsAbsent) {
  auto dir = ordvane::testing::fresh_dir("weekcache");
  auto path = dir / "ff_2025-01-06.json";
  // A file that does not exist gives an empty result, the same as an unreadable one, so callers
  // handle both in one way.
  EXPECT_FALSE(read_week_cache(path));
  write_week_cache(path, WeekCache{7, {event("A", "2025-01-06")}});
  auto back = read_week_cache(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->fetched_at, 7);
  // Only the file itself is left: the temporary one was renamed over it.
  std::size_t files = 0;
  for (auto& entry : std::filesystem::directory_iterator(dir)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);
  // The text stops right after a colon, as a file cut off while being written would, and must read
  // as absent.
  ASSERT_TRUE(write_file_atomic(path, "{\"fetched_at\":"));  // a broken file
  EXPECT_FALSE(read_week_cache(path));
  write_week_cache(dir / "missing-folder" / "x.json", WeekCache{});  // ignored failure
  EXPECT_FALSE(read_week_cache(dir));                                 // a folder
  std::filesystem::remove_all(dir);
}

TEST(CacheDir, IsMadeInsideTheDataFolderOrReportsTheMissingFolder) {
  auto data = ordvane::testing::fresh_dir("cachedir");
  // Neither "nested" nor the cache folder inside it exists yet, so both levels have to be made.
  auto dir = calendar_cache_dir(Outcome<std::filesystem::path>(data / "nested"));
  ASSERT_TRUE(dir);
  EXPECT_EQ(dir.value(), data / "nested" / "calendar_cache");
  EXPECT_TRUE(std::filesystem::is_directory(dir.value()));
  // The error of the data folder lookup is passed through with a prefix, so the reason stays
  // visible to the user.
  auto none = calendar_cache_dir(Outcome<std::filesystem::path>(fail("HOME is not set")));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "No app data dir: HOME is not set");
  // The prefixes ff_ and jb_ keep weekly and range files apart in the shared folder, and a range
  // name holds both days so that spans with the same start do not collide.
  EXPECT_EQ(weekly_cache_file_name("2025-01-06"), "ff_2025-01-06.json");
  EXPECT_EQ(range_cache_file_name("2025-01-06", "2025-01-12"), "jb_2025-01-06_2025-01-12.json");
  std::filesystem::remove_all(data);
}

TEST(FeedReply, ReadsEventsAndRefusesBadValuesForTheWholeReply) {
  auto ok = parse_feed_reply(
      " \n[" + kEvent +
      R"(,{"title":"","date":"2025-01-09","forecast":null,"other":[1,{"a":2}]},{"country":"EUR","date":"x"},)"
      R"(["T","GBP","2025-01-10",null,null,"1"]] )");
  ASSERT_TRUE(ok) << ok.error();
  // Reading and filtering are separate steps: the parser accepts an element with no title, and
  // this conversion then drops it.
  auto events = feed_events_to_events(std::move(ok).value());
  ASSERT_EQ(events.size(), 3u);  // the element without a title is dropped
  EXPECT_EQ(events[0], (EconomicEvent{"CPI", "USD", "2025-01-08T08:30:00-05:00", "High", "0.3%", "0.2%"}));
  // An empty title counts as present, so this event stays. The missing country becomes empty text,
  // the missing impact becomes Low, and the null forecast becomes empty.
  EXPECT_EQ(events[1], (EconomicEvent{"", "", "2025-01-09", "Low", "", ""}));
  EXPECT_EQ(events[2], (EconomicEvent{"T", "GBP", "2025-01-10", "Low", "", "1"}));

  // Null and missing fields are filled in, but a wrong type, a repeated key or an array without
  // exactly six elements refuses the reply, even where the other elements are good. An unknown key
  // such as "other" above is fine as long as it appears once.
  const std::string bad[] = {
      R"([{"title":"a","date":"b","forecast":1.5}])",
      R"([{"title":"a","date":"b","impact":true}])",
      R"([{"title":"a","date":"b","country":{}}])",
      R"([{"title":"a","title":"b","date":"c"}])",
      R"([{"title":"a","date":"b","x":1,"x":1}])",
      R"([["a","b","c","d","e"]])",
      R"([["a","b","c","d","e","f","g"]])",
      R"([1])",
      R"({"title":"a"})",
      R"([] [])",
      R"([)",
  };
  for (const auto& text : bad) EXPECT_FALSE(parse_feed_reply(text)) << text;
}

TEST(MergeEvents, TakesCoveredDaysWholeFromTheFreshListAndDropsOldDays) {
  // Cutoff for kNow (2025-01-08 12:00) is 2024-12-31.
  std::vector<EconomicEvent> cached = {
      event("old", "2024-12-30T10:00:00"),      // before the cutoff: dropped
      event("cutoff", "2024-12-31T10:00:00"),   // on the cutoff day: kept
      event("replaced", "2025-01-06T09:00:00"), // day covered by the fresh list
      event("later", "2025-01-10T09:00:00"),    // not covered: kept
      event("short", "2025-01"),                // compared whole, after the cutoff
      event("empty", ""),                       // smaller than any cutoff
  };
  std::vector<EconomicEvent> fresh = {
      event("f2", "2025-01-08T09:00:00"),
      event("f1", "2025-01-06T15:00:00"),
      event("f0", ""),
      event("f1b", "2025-01-06T15:00:00"),
  };
  // A day is the first ten characters of the date, or the whole text if it is shorter. The fresh
  // list covers 2025-01-08, 2025-01-06 and the empty day, so "replaced" gives way although its
  // time, 09:00, matches no fresh event.
  auto merged = merge_events(cached, fresh, kNow);
  std::vector<std::string> titles;
  for (auto& e : merged) titles.push_back(e.title);
  // The order is that of the date texts: the empty one first, then 2024-12-31, then "2025-01",
  // which sorts before the longer texts it begins. f1 and f1b have the same date and must keep
  // their input order. The cutoff is not applied to fresh events, which is why f0 survives while
  // the cached "empty" does not.
  EXPECT_EQ(titles, (std::vector<std::string>{"f0", "cutoff", "short", "f1", "f1b", "f2", "later"}));
  // With nothing fresh, the cached days from the cutoff on remain.
  EXPECT_EQ(merge_events(cached, {}, kNow).size(), 4u);
}

TEST(MergeEvents, SortsByTextNotByInstant) {
  // Text order can even disagree with time: 10:00+05:00 sorts after 09:00+00:00 although it is
  // four hours earlier.
  auto merged = merge_events({}, {event("b", "2025-01-08T10:00:00+01:00"), event("a", "2025-01-08T09:00:00+00:00")},
                             kNow);
  EXPECT_EQ(merged[0].title, "a");  // the same instant, ordered by characters
}

TEST(WeekRules, MondayOfTheUtcWeek) {
  struct Case {
    std::int64_t now;
    const char* monday;
  };
  // Sunday closes the week, so 2025-01-12 goes back six days to 2025-01-06. The last case has a
  // negative time of -3600000 ms, so the division into days must round down: rounding toward zero
  // would land on Thursday 1970-01-01 and not on Wednesday 1969-12-31. The Monday is the same
  // here, but other times before the epoch could shift by a week.
  const Case cases[] = {
      {utc_ms(2025y / 1 / 6), "2025-01-06"},                     // a Monday
      {utc_ms(2025y / 1 / 12, 23h + 59min), "2025-01-06"},       // Sunday night
      {utc_ms(2025y / 1 / 13), "2025-01-13"},                    // midnight UTC starts the week
      {utc_ms(2025y / 1 / 1, 5h), "2024-12-30"},                 // across a year
      {utc_ms(2024y / 3 / 3, 1h), "2024-02-26"},                 // across a leap day
      {utc_ms(1969y / 12 / 31, 23h), "1969-12-29"},              // before the epoch
  };
  for (const auto& c : cases) EXPECT_EQ(current_week_monday(c.now), c.monday) << c.now;
}

TEST(WeekRules, DayKeysAndDiagnosticQuoting) {
  // Days come back in event order with duplicates kept, and a date shorter than ten characters is
  // returned whole.
  EXPECT_EQ(event_days({event("a", "2025-01-08T08:30:00"), event("b", "2025"), event("c", "2025-01-08")}),
            (std::vector<std::string>{"2025-01-08", "2025", "2025-01-08"}));
  EXPECT_EQ(debug_quoted("C:\\x\"y\"\n\x01"), "\"C:\\\\x\\\"y\\\"\\n\\u{1}\"");
}

}  // namespace
}  // namespace ordvane::economic_calendar
