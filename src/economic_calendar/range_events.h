// The range service's event record and its conversion to EconomicEvent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "economic_calendar/events.h"
#include "core/outcome.h"

namespace ordvane::economic_calendar {

// One element of the range service's reply. `forecast` and `previous` hold the
// display text of whatever value the service sent (see value_to_text).
struct JbEvent {
  std::optional<std::string> name;
  std::optional<std::string> currency;
  std::optional<std::string> impact;
  std::optional<std::string> date;
  std::string forecast;
  std::string previous;
};

// A JSON array of JbEvent, only white space after it. The failure text is the
// reader's description.
Outcome<std::vector<JbEvent>> parse_range_reply(std::string_view text);

std::optional<EconomicEvent> range_event_to_event(JbEvent event);

// "2025.03.10 08:30:00" -> "2025-03-10T08:30:00-04:00" (US Eastern offset).
std::string range_date_to_iso(std::string_view date);

// "Low", "Medium", "High" or "Holiday".
std::string normalize_impact(std::string_view impact);

// A number's display text: 0 gives "", a whole number below 1e6 in magnitude
// its digits, any other the shortest round-trip decimal without exponent.
std::string number_to_text(double value);

// The events whose day key lies in [from, to], order kept.
std::vector<EconomicEvent> filter_by_days(const std::vector<EconomicEvent>& events, std::string_view from,
                                          std::string_view to);

// Exactly "YYYY-MM-DD" naming a real calendar day.
bool is_strict_day(std::string_view text);

}  // namespace ordvane::economic_calendar
