// A calendar environment for tests: a settable clock, pauses that are recorded
// and return at once, captured diagnostic lines and a fresh data folder.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "economic_calendar/calendar.h"
#include "fakes/fake_calendar.h"
#include "fakes/run_sync.h"
#include "app/test_app.h"

namespace ordvane::economic_calendar::testing {

using namespace std::chrono;
using namespace std::chrono_literals;

// Adds the time of day to midnight UTC and counts milliseconds from the Unix epoch, so 2025-01-06
// gives 1736121600000 and days before 1970 give negative numbers.
inline std::int64_t utc_ms(year_month_day day, milliseconds time_of_day = 0ms) {
  return duration_cast<milliseconds>((sys_days(day) + time_of_day).time_since_epoch()).count();
}

// Wednesday 2025-01-08 12:00 UTC; its week's Monday is 2025-01-06.
inline const std::int64_t kNow = utc_ms(2025y / 1 / 8, 12h);

// Title and date are pasted in without escaping, so a quote or backslash in either would break the
// JSON.
inline std::string event_json(std::string_view title, std::string_view date) {
  return R"({"title":")" + std::string(title) + R"(","country":"USD","date":")" + std::string(date) +
         R"(","impact":"High","forecast":"1%","previous":"2%"})";
}

inline EconomicEvent event(std::string title, std::string date) {
  return EconomicEvent{std::move(title), "USD", std::move(date), "High", "1%", "2%"};
}

// The callbacks in env hold shared pointers or copies, not the harness itself, so a copy of env
// keeps working wherever it is stored.
struct CalendarHarness {
  std::shared_ptr<std::atomic<std::int64_t>> now = std::make_shared<std::atomic<std::int64_t>>(kNow);
  struct Shared {
    std::mutex mutex;
    std::vector<milliseconds> pauses;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  std::filesystem::path data_dir = ordvane::testing::fresh_dir("calendar");
  fakes::FakeCalendarFeed feed;
  fakes::FakeRangeService range;
  CalendarEnv env;
  // Repeated weekly() calls on one harness share this memory cache, while another harness starts
  // with an empty one.
  CalendarMemoryCache slot;

  CalendarHarness() {
    // The clock is read at each call, so a test moves time by storing a new value through now.
    env.now_ms = [n = now] { return n->load(); };
    env.pause = [s = shared](milliseconds d) -> boost::asio::awaitable<void> {
      std::lock_guard lock(s->mutex);
      s->pauses.push_back(d);
      co_return;
    };
    env.feed_origin = [o = feed.origin()] { return o; };
    env.range_origin = [o = range.origin()] { return o; };
    env.data_dir = [d = data_dir] { return Outcome<std::filesystem::path>(d); };
    env.log_line = [s = shared](const std::string& line) {
      std::lock_guard lock(s->mutex);
      s->lines.push_back(line);
    };
    // A short limit keeps tests against a server that does not answer quick.
    env.timeout = 300ms;
    // The folder must exist before a test plants a cache file, since write_week_cache ignores a
    // failed write and the file would just be missing.
    std::filesystem::create_directories(cache_dir());
  }
  ~CalendarHarness() { std::filesystem::remove_all(data_dir); }

  std::filesystem::path cache_dir() const { return data_dir / "calendar_cache"; }
  std::filesystem::path weekly_file() const { return cache_dir() / "ff_2025-01-06.json"; }

  Outcome<std::vector<EconomicEvent>> weekly() { return fakes::run_sync(fetch_weekly_calendar(env, slot)); }
  // The default key is not empty because an empty one is refused before anything else happens.
  Outcome<std::vector<EconomicEvent>> range_call(std::string from, std::string to, std::string key = "k-1") {
    return fakes::run_sync(fetch_calendar_range(env, std::move(from), std::move(to), std::move(key)));
  }

  std::vector<milliseconds> pauses() {
    std::lock_guard lock(shared->mutex);
    return shared->pauses;
  }
  // Empties the list as it reads it, so a second call returns just the newer lines; pauses()
  // leaves its list in place.
  std::vector<std::string> take_lines() {
    std::lock_guard lock(shared->mutex);
    return std::exchange(shared->lines, {});
  }
};

}  // namespace ordvane::economic_calendar::testing
