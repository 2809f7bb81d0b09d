/*
 * Turns the range service's JSON reply into calendar events and tests the days the range command
 * works with. Parsing makes numeric forecasts and previous values into text, so later steps see
 * only strings. Each record then becomes an event: its date is rewritten with a US Eastern offset
 * and its impact reduced to one of four words. Days are read in two ways, loosely when choosing
 * the offset for a service date and strictly when testing a day given by a caller.
 */
#include "economic_calendar/range_events.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>

#include "economic_calendar/strict_json.h"
#include "core/text.h"

namespace ordvane::economic_calendar {

using strict::Element;
using strict::Type;

namespace {

// Null, booleans, arrays and objects give an empty text, so a forecast of an odd type does not
// fail the record. Integers pass through double to share the formatting rules of number_to_text.
std::string value_to_text(Element v) {
  switch (v.type()) {
    case Type::INT64: return number_to_text(static_cast<double>(v.get_int64().value_unsafe()));
    case Type::UINT64: return number_to_text(static_cast<double>(v.get_uint64().value_unsafe()));
    case Type::DOUBLE: return number_to_text(v.get_double().value_unsafe());
    case Type::STRING: return std::string(v.get_string().value_unsafe());
    default: return {};
  }
}

Outcome<JbEvent> read_range_event(Element el) {
  if (el.type() != Type::OBJECT) return fail("an event is " + std::string(strict::type_name(el.type())));
  JbEvent out;
  auto walked = strict::each_member(strict::as_object(el), [&](std::string_view key, Element v) -> Outcome<void> {
    // The four text keys share one type check through this pointer; any other key leaves it null.
    std::optional<std::string>* text = key == "Name"       ? &out.name
                                       : key == "Currency" ? &out.currency
                                       : key == "Impact"   ? &out.impact
                                       : key == "Date"     ? &out.date
                                                           : nullptr;
    if (text) {
      if (v.type() == Type::NULL_VALUE) return {};
      if (v.type() != Type::STRING)
        return fail("`" + std::string(key) + "` is " + std::string(strict::type_name(v.type())) +
                    ", expected a string or null");
      *text = std::string(v.get_string().value_unsafe());
    } else if (key == "Forecast") {
      out.forecast = value_to_text(v);
    } else if (key == "Previous") {
      out.previous = value_to_text(v);
    }
    return {};
  });
  if (!walked) return fail(walked.error());
  return out;
}

// Digits only, at least one; the value, or nothing.
std::optional<int> digits(std::string_view s, std::size_t max_len) {
  // The length limit also keeps `v` from overflowing: callers allow six digits at most, so 999999
  // is the largest value.
  if (s.empty() || s.size() > max_len) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// A day written year-month-day with one- or two-digit month and day.
std::optional<std::chrono::year_month_day> parse_day(std::string_view s) {
  // The search starts at the second character so that a leading minus is read as the year's sign
  // and not as a separator.
  auto first = s.find('-', 1);
  if (first == std::string_view::npos) return std::nullopt;
  auto second = s.find('-', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  std::string_view ys = s.substr(0, first);
  // True for either sign, as both must be cut off before reading digits. Only a minus negates the
  // year below.
  bool negative = !ys.empty() && (ys[0] == '-' || ys[0] == '+');
  auto y = digits(negative ? ys.substr(1) : ys, 6);
  auto m = digits(s.substr(first + 1, second - first - 1), 2);
  auto d = digits(s.substr(second + 1), 2);
  if (!y || !m || !d) return std::nullopt;
  std::chrono::year_month_day ymd{std::chrono::year(ys[0] == '-' ? -*y : *y),
                                  std::chrono::month(static_cast<unsigned>(*m)),
                                  std::chrono::day(static_cast<unsigned>(*d))};
  // Refuses days that do not exist, such as 2025-02-30.
  if (!ymd.ok()) return std::nullopt;
  return ymd;
}

// Sunday 0 .. Saturday 6 for the first of the month.
unsigned first_weekday(std::chrono::year_month_day ymd) {
  using namespace std::chrono;
  return weekday(sys_days(ymd.year() / ymd.month() / 1)).c_encoding();
}

// Picks the offset by day alone, so a changeover day has its new offset from midnight on. Text
// that is not a day gets the winter offset.
const char* eastern_offset(std::string_view day) {
  auto ymd = parse_day(day);
  if (!ymd) return "-05:00";
  unsigned month = static_cast<unsigned>(ymd->month());
  unsigned d = static_cast<unsigned>(ymd->day());
  if (month >= 4 && month <= 10) return "-04:00";
  if (month == 3) {
    unsigned w = first_weekday(*ymd);
    // In March 2025 the first is a Saturday (6), so the second Sunday is 15 - 6 = 9. A month
    // starting on Sunday needs its own case, because 15 - 0 would name the third one.
    unsigned second_sunday = w == 0 ? 8 : 15 - w;
    return d >= second_sunday ? "-04:00" : "-05:00";
  }
  if (month == 11) {
    unsigned w = first_weekday(*ymd);
    // In November 2025, which also starts on a Saturday, the first Sunday is 8 - 6 = 2.
    unsigned first_sunday = w == 0 ? 1 : 8 - w;
    return d < first_sunday ? "-04:00" : "-05:00";
  }
  return "-05:00";
}

}  // namespace

Outcome<std::vector<JbEvent>> parse_range_reply(std::string_view text) {
  return strict::parse_array<JbEvent>(text, read_range_event);
}

std::optional<EconomicEvent> range_event_to_event(JbEvent e) {
  if (!e.name || !e.date) return std::nullopt;
  return EconomicEvent{std::move(*e.name),
                       e.currency ? std::move(*e.currency) : std::string(),
                       range_date_to_iso(*e.date),
                       normalize_impact(e.impact ? *e.impact : std::string_view()),
                       std::move(e.forecast),
                       std::move(e.previous)};
}

// "2025.07.04 08:30:00" becomes "2025-07-04T08:30:00-04:00"; a day without a time gets midnight.
std::string range_date_to_iso(std::string_view date) {
  auto space = date.find(' ');
  std::string day(date.substr(0, space));
  std::string_view time = space == std::string_view::npos ? std::string_view("00:00:00") : date.substr(space + 1);
  // The dots have to go before eastern_offset is called, since parse_day splits at hyphens.
  for (char& c : day)
    if (c == '.') c = '-';
  return day + "T" + std::string(time) + eastern_offset(day);
}

// An empty or unknown word gives "Low", the same value the weekly feed's conversion uses for an
// absent impact.
std::string normalize_impact(std::string_view impact) {
  std::string word(trim_unicode(impact));
  for (char& c : word)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (word == "low") return "Low";
  if (word == "medium" || word == "moderate") return "Medium";
  if (word == "high") return "High";
  if (word == "holiday" || word == "none") return "Holiday";
  return "Low";
}

std::string number_to_text(double value) {
  // Zero, negative zero included, is written as an empty text, the same as no value.
  if (value == 0) return {};
  // 250000.0 gives "250000". The size limit also keeps infinity, which equals its own rounding,
  // away from the integer cast.
  if (std::nearbyint(value) == value && std::fabs(value) < 1'000'000)
    return std::to_string(static_cast<long long>(value));
  if (!std::isfinite(value)) return {};
  // Fixed notation writes out every zero of very large or very small doubles and can need over 300
  // characters.
  std::array<char, 400> buf;
  // Without a precision, to_chars gives the shortest digits that read back as the same double: 0.3
  // stays "0.3".
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
  if (ec != std::errc()) return {};
  return std::string(buf.data(), end);
}

std::vector<EconomicEvent> filter_by_days(const std::vector<EconomicEvent>& events, std::string_view from,
                                          std::string_view to) {
  std::vector<EconomicEvent> out;
  for (const auto& e : events) {
    auto day = day_key(e);
    // Both ends belong to the span. The string comparison relies on YYYY-MM-DD on both sides.
    if (from <= day && day <= to) out.push_back(e);
  }
  return out;
}

bool is_strict_day(std::string_view s) {
  // Fixed length and hyphen places come first, so the cuts below stay in range and "2025-1-6" is
  // refused.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  auto y = digits(s.substr(0, 4), 4);
  auto m = digits(s.substr(5, 2), 2);
  auto d = digits(s.substr(8, 2), 2);
  if (!y || !m || !d) return false;
  return std::chrono::year_month_day{std::chrono::year(*y), std::chrono::month(static_cast<unsigned>(*m)),
                                     std::chrono::day(static_cast<unsigned>(*d))}
      .ok();
}

}  // namespace ordvane::economic_calendar
