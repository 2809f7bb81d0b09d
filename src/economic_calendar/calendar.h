// The two calendar commands: this week's events from the weekly feed (memory
// slot, weekly file, three attempts, stale fallback) and any span of days from
// the range service (its own cache file and the top-up from the weekly feed).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "economic_calendar/calendar_env.h"
#include "economic_calendar/events.h"
#include "core/outcome.h"

namespace ordvane::economic_calendar {

// The weekly command's memory slot: unset until a fetch succeeds or a weekly
// file is found; never unset afterwards.
struct CalendarMemoryCache {
  std::mutex mutex;
  bool set = false;
  std::vector<EconomicEvent> events;
  std::int64_t fetched_at = 0;  // 0 when taken from the weekly file
};

// The process-wide slot the command uses.
CalendarMemoryCache& process_memory_cache();

inline constexpr std::int64_t kMemoryFreshMs = 900'000;
inline constexpr std::int64_t kRangeFreshMs = 7'200'000;

// fetch_economic_calendar. `env` and `slot` must outlive the call.
boost::asio::awaitable<Outcome<std::vector<EconomicEvent>>> fetch_weekly_calendar(const CalendarEnv& env,
                                                                                  CalendarMemoryCache& slot);

// fetch_calendar_extended. `env` must outlive the call.
boost::asio::awaitable<Outcome<std::vector<EconomicEvent>>> fetch_calendar_range(const CalendarEnv& env,
                                                                                 std::string date_from,
                                                                                 std::string date_to,
                                                                                 std::string api_key);

}  // namespace ordvane::economic_calendar
