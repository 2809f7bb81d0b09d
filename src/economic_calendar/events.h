// Calendar event records, the weekly feed's record, the cache files and the
// pure operations both calendar commands share. Nothing here keeps state,
// takes a lock or writes to standard error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/outcome.h"

namespace ordvane::economic_calendar {

struct EconomicEvent {
  std::string title;
  std::string country;
  std::string date;
  std::string impact;
  std::string forecast;
  std::string previous;
  bool operator==(const EconomicEvent&) const = default;
};

// One element of the weekly feed's reply; a missing or null key is absent.
struct FfEvent {
  std::optional<std::string> title;
  std::optional<std::string> country;
  std::optional<std::string> date;
  std::optional<std::string> impact;
  std::optional<std::string> forecast;
  std::optional<std::string> previous;
};

// The content of one cache file.
struct WeekCache {
  std::int64_t fetched_at = 0;  // ms since the Unix epoch, UTC
  std::vector<EconomicEvent> events;
};

inline constexpr const char* kCacheDirName = "calendar_cache";

// DATA_DIR/calendar_cache, created with its parents when missing (a failure to
// create it is ignored). Fails with "No app data dir: {}" when the data folder
// itself could not be resolved.
Outcome<std::filesystem::path> calendar_cache_dir(const Outcome<std::filesystem::path>& data_dir);

// "ff_2025-01-06.json" and "jb_2025-01-06_2025-01-12.json".
std::string weekly_cache_file_name(std::string_view monday);
std::string range_cache_file_name(std::string_view from, std::string_view to);

// Reads a cache file strictly; anything wrong gives nothing.
std::optional<WeekCache> read_week_cache(const std::filesystem::path& path);
std::optional<WeekCache> parse_week_cache(std::string_view text);
// Writes the compact form atomically (temporary file, then rename); failures are ignored.
void write_week_cache(const std::filesystem::path& path, const WeekCache& cache);
std::string week_cache_text(const WeekCache& cache);

// Parses the weekly feed's reply: a JSON array of FfEvent, whitespace around it
// allowed. The failure text is the reader's description.
Outcome<std::vector<FfEvent>> parse_feed_reply(std::string_view text);

std::optional<EconomicEvent> feed_event_to_event(FfEvent event);
// Converts in order, keeping the events that are not dropped.
std::vector<EconomicEvent> feed_events_to_events(std::vector<FfEvent> events);

// Days the fresh list covers come from it; other cached days survive unless
// older than eight days before `now_ms`. Sorted by `date`, stable.
std::vector<EconomicEvent> merge_events(const std::vector<EconomicEvent>& cached,
                                        const std::vector<EconomicEvent>& fresh, std::int64_t now_ms);

// The Monday of the UTC week holding `now_ms`, as "YYYY-MM-DD".
std::string current_week_monday(std::int64_t now_ms);
// "YYYY-MM-DD" of the UTC day holding `ms`.
std::string utc_day(std::int64_t ms);

// The first ten bytes of `date` (all of it when shorter).
std::string_view day_key(const EconomicEvent& event);
std::vector<std::string> event_days(const std::vector<EconomicEvent>& events);

// The events as the commands answer them.
nlohmann::json events_to_json(const std::vector<EconomicEvent>& events);
// The same as JSON text, each event's keys in declared order.
std::string events_json_text(const std::vector<EconomicEvent>& events);

// A text in double quotes with backslash, quote and control characters
// escaped, as the diagnostic lines print paths and days.
std::string debug_quoted(std::string_view text);

std::int64_t system_now_ms();

}  // namespace ordvane::economic_calendar
