// The calendar commands through the dispatcher: argument handling, results as
// JSON, and the program's own settings, standard error and data folder.
#include <cstdlib>

#include <gtest/gtest.h>

#include "calendar_fixture.h"

namespace ordvane::economic_calendar {
namespace {

using namespace testing;
using fakes::FakeReply;
using fakes::ScriptedServer;
using ordvane::testing::call;

// The App gets a copy of env, made after the base constructor has filled it in. Later changes to
// h.env do not reach the commands, but moving the clock does, because the copy shares it. The
// inherited slot plays no part here, as the App is given its own.
struct CommandHarness : CalendarHarness {
  App app{ordvane::testing::test_context()};
  CommandHarness() {
    app.manage(std::make_shared<CalendarEnv>(env));
    // The slot lives in the App for this test, fresh each time.
    app.manage(std::make_shared<CalendarMemoryCache>());
  }
};

TEST(CalendarCommands, WeeklyIgnoresWeekAndRejectsAWrongType) {
  CommandHarness h;
  h.feed.set_default(FakeReply::json("[" + event_json("A", "2025-01-08T10:00:00") + "]"));
  auto with_week = call(h.app, "fetch_economic_calendar", {{"week", "thisweek"}});
  ASSERT_TRUE(with_week.ok) << with_week.error;
  // events go out with their keys in declared order
  EXPECT_EQ(with_week.text,
            R"([{"title":"A","country":"USD","date":"2025-01-08T10:00:00","impact":"High","forecast":"1%","previous":"2%"}])");
  // No week, a null week and an unknown word all give the same events, so the text of the argument
  // has no effect; just its type is checked.
  for (json args : {json::object(), json{{"week", nullptr}}, json{{"week", "lastweek"}}}) {
    auto r = call(h.app, "fetch_economic_calendar", args);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, with_week.value);
  }
  EXPECT_EQ(h.feed.request_count(), 1u);  // the rest came from the memory slot
  // The number is refused even though a usable answer already sits in the memory slot.
  auto wrong = call(h.app, "fetch_economic_calendar", {{"week", 5}});
  EXPECT_FALSE(wrong.ok);
  EXPECT_EQ(h.feed.request_count(), 1u);
}

TEST(CalendarCommands, WeeklyFailureTextRejectsTheCall) {
  CommandHarness h;
  h.feed.push(ScriptedServer::status(404));
  auto r = call(h.app, "fetch_economic_calendar");
  ASSERT_FALSE(r.ok);
  // The weekly command passes its failure text on with no prefix, whereas the range command puts
  // one in front of an HTTP status.
  EXPECT_EQ(r.error, "HTTP 404 Not Found");
}

TEST(CalendarCommands, RangeNeedsItsThreeTextArguments) {
  CommandHarness h;
  h.range.set_default(FakeReply::json(R"([{"Name":"N","Date":"2024.12.31 10:00:00","Impact":"high"}])"));
  // The first set leaves out apiKey and the second gives dateTo as a number. Both must fail before
  // the service is asked, which the request count below confirms.
  for (json args : {json{{"dateFrom", "2024-12-30"}, {"dateTo", "2025-01-05"}},
                    json{{"dateFrom", "2024-12-30"}, {"dateTo", 5}, {"apiKey", "k"}}}) {
    auto r = call(h.app, "fetch_calendar_extended", args);
    EXPECT_FALSE(r.ok);
  }
  EXPECT_EQ(h.range.request_count(), 0u);
  auto r = call(h.app, "fetch_calendar_extended", {{"dateFrom", "2024-12-30"}, {"dateTo", "2025-01-05"}, {"apiKey", "k"}});
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.value.size(), 1u);
  EXPECT_EQ(r.value[0]["date"], "2024-12-31T10:00:00-05:00");
  EXPECT_EQ(r.value[0]["impact"], "High");
  // The dates become part of a cache file name, so a text with path characters is refused because
  // it is not a day.
  auto bad = call(h.app, "fetch_calendar_extended", {{"dateFrom", "../x"}, {"dateTo", "2025-01-05"}, {"apiKey", "k"}});
  ASSERT_FALSE(bad.ok);
  EXPECT_EQ(bad.error, "Invalid dateFrom: expected a day written YYYY-MM-DD");
}

// The program's own environment: settings from the process environment, the
// process-wide slot and real standard error. The key never shows anywhere.
TEST(CalendarCommands, ProgramDefaultsUseTheSettingsAndNeverShowTheKey) {
  // Just the servers and the data folder of this harness are used, reached through environment
  // variables. Its env is not given to the App, so the commands run on the system clock instead of
  // kNow.
  CalendarHarness fakes_only;
  auto data = fakes_only.data_dir;
  ::setenv("ORDVANE_CALENDAR_FEED_ORIGIN", fakes_only.feed.origin().c_str(), 1);
  ::setenv("ORDVANE_CALENDAR_RANGE_ORIGIN", fakes_only.range.origin().c_str(), 1);
  ::setenv("ORDVANE_DATA_DIR", data.c_str(), 1);
  App app(ordvane::testing::test_context());
  const std::string key = "RECOGNISABLE-KEY-7d1c";

  fakes_only.feed.push(FakeReply::json("[" + event_json("A", "2025-01-08T10:00:00") + "]"));
  ::testing::internal::CaptureStderr();
  auto weekly = call(app, "fetch_economic_calendar", {{"week", "thisweek"}});
  // The reply body repeats the key, so a command that copied the body into its error or its log
  // would fail the search below.
  fakes_only.range.push(ScriptedServer::status(401, R"({"detail":"Invalid key )" + key + R"("})"));
  auto refused = call(app, "fetch_calendar_extended", {{"dateFrom", "2024-12-30"}, {"dateTo", "2025-01-05"}, {"apiKey", key}});
  // A dropped connection takes another failure path, where the text comes from the network layer
  // and not from a status.
  fakes_only.range.push(ScriptedServer::close_without_answer());
  auto dropped = call(app, "fetch_calendar_extended", {{"dateFrom", "2024-12-30"}, {"dateTo", "2025-01-05"}, {"apiKey", key}});
  const std::string err = ::testing::internal::GetCapturedStderr();
  ::unsetenv("ORDVANE_CALENDAR_FEED_ORIGIN");
  ::unsetenv("ORDVANE_CALENDAR_RANGE_ORIGIN");
  ::unsetenv("ORDVANE_DATA_DIR");

  // The variables are cleared before the first ASSERT, since a failing one leaves the test at once
  // and would leave them set for later tests.
  ASSERT_TRUE(weekly.ok) << weekly.error;
  // The Monday has to be worked out from the system clock as well, because the expected log line
  // and file name follow the real week.
  const std::string monday = current_week_monday(system_now_ms());
  EXPECT_NE(err.find("[calendar] fetch_economic_calendar called, week_monday=" + monday + "\n"), std::string::npos)
      << err;
  EXPECT_NE(err.find("[calendar] merged result: "), std::string::npos) << err;
  EXPECT_TRUE(std::filesystem::exists(data / "calendar_cache" / ("ff_" + monday + ".json")));

  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "JBlanked API error: HTTP 401 Unauthorized");
  ASSERT_FALSE(dropped.ok);
  EXPECT_EQ(dropped.error.rfind("Network error: ", 0), 0u);
  for (const auto& text : {refused.error, dropped.error, err}) EXPECT_EQ(text.find(key), std::string::npos) << text;
  // Shows that the key really was sent, so its absence from the texts above does not come from
  // losing it on the way.
  EXPECT_EQ(fakes_only.range.requests().at(0).header("Authorization").value_or(""), "Api-Key " + key);
}

}  // namespace
}  // namespace ordvane::economic_calendar
