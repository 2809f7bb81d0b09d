/*
 * Turns cache files and weekly feed replies into event lists and back, and does the day arithmetic
 * that names and prunes them. Small read functions walk the elements of a strict JSON reader and
 * pass a failure up as text. On the cache side that text is dropped, so a damaged file looks like
 * a missing one, while the feed parser hands it to its caller. Days are the first ten bytes of the
 * date text and are compared as strings, which follows calendar order as long as they are written
 * YYYY-MM-DD.
 */
#include "economic_calendar/events.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <set>

#include "economic_calendar/strict_json.h"
#include "core/fsutil.h"

namespace ordvane::economic_calendar {

namespace fs = std::filesystem;
using strict::Element;
using strict::Type;

namespace {

// A key's index here is also its slot in `fields`, its place in the array form and its member
// position in EconomicEvent and FfEvent. Reordering one means reordering them all, or values land
// in the wrong member without an error.
constexpr std::array<std::string_view, 6> kEventKeys = {"title", "country", "date", "impact", "forecast", "previous"};

// Gives -1 for an unknown key, which both event readers skip, so extra members in the JSON do no
// harm.
int key_index(std::string_view key) {
  for (std::size_t i = 0; i < kEventKeys.size(); ++i)
    if (kEventKeys[i] == key) return static_cast<int>(i);
  return -1;
}

// ---- EconomicEvent in a cache file: six required strings ------------------------

Outcome<EconomicEvent> read_event(Element el) {
  // Optional slots tell a key that never came from one that holds an empty text.
  std::array<std::optional<std::string>, 6> fields;
  if (el.type() == Type::ARRAY) {
    simdjson::dom::array arr = strict::as_array(el);
    // This check keeps `i` inside `fields` and `kEventKeys`, and it leaves no slot unset, so the
    // array form needs no search for missing keys.
    if (arr.size() != 6) return fail("an event array must hold exactly six strings");
    std::size_t i = 0;
    for (Element v : arr) {
      if (v.type() != Type::STRING) return fail("event field `" + std::string(kEventKeys[i]) + "` is not a string");
      // The type was checked just above, which value_unsafe relies on. The text is copied because
      // the view points into the parser's memory.
      fields[i++] = std::string(v.get_string().value_unsafe());
    }
  } else if (el.type() == Type::OBJECT) {
    auto walked = strict::each_member(strict::as_object(el), [&](std::string_view key, Element v) -> Outcome<void> {
      int idx = key_index(key);
      if (idx < 0) return {};
      if (v.type() != Type::STRING)
        return fail("event field `" + std::string(key) + "` is " + std::string(strict::type_name(v.type())));
      fields[idx] = std::string(v.get_string().value_unsafe());
      return {};
    });
    if (!walked) return fail(walked.error());
    // An object can leave keys out, and the moves below dereference all six slots, so a gap has to
    // be caught here. The first missing key in declared order is the one reported.
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (!fields[i]) return fail("event field `" + std::string(kEventKeys[i]) + "` is missing");
  } else {
    return fail("an event is " + std::string(strict::type_name(el.type())));
  }
  return EconomicEvent{std::move(*fields[0]), std::move(*fields[1]), std::move(*fields[2]),
                       std::move(*fields[3]), std::move(*fields[4]), std::move(*fields[5])};
}

// One bad event fails the whole list; a cache file is taken entirely or not at all.
Outcome<std::vector<EconomicEvent>> read_events(Element el) {
  if (el.type() != Type::ARRAY) return fail("`events` is " + std::string(strict::type_name(el.type())));
  std::vector<EconomicEvent> out;
  for (Element item : strict::as_array(el)) {
    auto ev = read_event(item);
    if (!ev) return fail(ev.error());
    out.push_back(std::move(ev).value());
  }
  return out;
}

// A whole number above the signed 64-bit maximum arrives as UINT64, and one with a fraction or
// exponent as DOUBLE. Both are refused, not converted.
Outcome<std::int64_t> read_fetched_at(Element el) {
  if (el.type() != Type::INT64) return fail("`fetched_at` is not a signed 64-bit integer");
  return el.get_int64().value_unsafe();
}

// Accepts two layouts: the object that week_cache_text writes, or a bare pair such as
// [1736121600000, []] with the time first. In the object the keys may come in either order and
// unknown ones are skipped, so both values are collected first and checked for presence after the
// walk.
Outcome<WeekCache> read_cache(Element root) {
  std::optional<std::int64_t> fetched_at;
  std::optional<std::vector<EconomicEvent>> events;
  if (root.type() == Type::ARRAY) {
    simdjson::dom::array arr = strict::as_array(root);
    if (arr.size() != 2) return fail("a cache array must hold exactly two values");
    auto a = read_fetched_at(arr.at(0).value_unsafe());
    if (!a) return fail(a.error());
    auto e = read_events(arr.at(1).value_unsafe());
    if (!e) return fail(e.error());
    return WeekCache{a.value(), std::move(e).value()};
  }
  if (root.type() != Type::OBJECT) return fail("the cache is " + std::string(strict::type_name(root.type())));
  auto walked = strict::each_member(strict::as_object(root), [&](std::string_view key, Element v) -> Outcome<void> {
    if (key == "fetched_at") {
      auto a = read_fetched_at(v);
      if (!a) return fail(a.error());
      fetched_at = a.value();
    } else if (key == "events") {
      auto e = read_events(v);
      if (!e) return fail(e.error());
      events = std::move(e).value();
    }
    return {};
  });
  if (!walked) return fail(walked.error());
  if (!fetched_at) return fail("`fetched_at` is missing");
  if (!events) return fail("`events` is missing");
  return WeekCache{*fetched_at, std::move(*events)};
}

// ---- FfEvent: six optional strings ------------------------------------------------

Outcome<std::optional<std::string>> optional_text(Element v, std::string_view key) {
  // Null counts as absent, the same as a key that is not there.
  if (v.type() == Type::NULL_VALUE) return std::optional<std::string>();
  if (v.type() != Type::STRING)
    return fail("`" + std::string(key) + "` is " + std::string(strict::type_name(v.type())) +
                ", expected a string or null");
  return std::optional<std::string>(std::string(v.get_string().value_unsafe()));
}

// Differs from read_event in that absent keys pass, so there is no check for missing ones after
// the walk. feed_event_to_event decides later which absences matter. A value of another type still
// fails, and with it the whole reply.
Outcome<FfEvent> read_feed_event(Element el) {
  std::array<std::optional<std::string>, 6> fields;
  if (el.type() == Type::ARRAY) {
    simdjson::dom::array arr = strict::as_array(el);
    if (arr.size() != 6) return fail("an event array must hold exactly six values");
    std::size_t i = 0;
    for (Element v : arr) {
      auto t = optional_text(v, kEventKeys[i]);
      if (!t) return fail(t.error());
      fields[i++] = std::move(t).value();
    }
  } else if (el.type() == Type::OBJECT) {
    auto walked = strict::each_member(strict::as_object(el), [&](std::string_view key, Element v) -> Outcome<void> {
      int idx = key_index(key);
      if (idx < 0) return {};
      auto t = optional_text(v, key);
      if (!t) return fail(t.error());
      fields[idx] = std::move(t).value();
      return {};
    });
    if (!walked) return fail(walked.error());
  } else {
    return fail("an event is " + std::string(strict::type_name(el.type())));
  }
  return FfEvent{std::move(fields[0]), std::move(fields[1]), std::move(fields[2]),
                 std::move(fields[3]), std::move(fields[4]), std::move(fields[5])};
}

// Zero padding to fixed widths is what lets callers compare days as strings: "2025-01-09" sorts
// before "2025-01-10", while "2025-1-9" would not.
std::string format_day(std::chrono::sys_days d) {
  std::chrono::year_month_day ymd{d};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return buf;
}

// The six keys in their declared order (an ordered document keeps it).
template <class J>
J events_json(const std::vector<EconomicEvent>& events) {
  // Starting from an explicit array makes an empty list print as [] and not as null. The document
  // type J decides whether the keys keep the order below.
  J out = J::array();
  for (const auto& e : events)
    out.push_back({{"title", e.title},
                   {"country", e.country},
                   {"date", e.date},
                   {"impact", e.impact},
                   {"forecast", e.forecast},
                   {"previous", e.previous}});
  return out;
}

// Uses floor because a plain cast rounds toward zero: -1 ms belongs to 1969-12-31, not to
// 1970-01-01.
std::chrono::sys_days day_of(std::int64_t ms) {
  return std::chrono::floor<std::chrono::days>(std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms)));
}

}  // namespace

Outcome<fs::path> calendar_cache_dir(const Outcome<fs::path>& data_dir) {
  if (!data_dir) return fail("No app data dir: " + data_dir.error());
  fs::path dir = data_dir.value() / kCacheDirName;
  (void)create_folders(dir);  // later reads and writes there fail quietly
  return dir;
}

std::string weekly_cache_file_name(std::string_view monday) { return "ff_" + std::string(monday) + ".json"; }

// The days go into the name unchecked, so the caller must pass plain ones; fetch_calendar_range
// tests them with is_strict_day first.
std::string range_cache_file_name(std::string_view from, std::string_view to) {
  return "jb_" + std::string(from) + "_" + std::string(to) + ".json";
}

std::optional<WeekCache> parse_week_cache(std::string_view text) {
  // `doc` has to stay alive while read_cache walks `root`; the cache that is returned owns its
  // strings and outlives it.
  strict::Document doc;
  auto root = doc.parse(text);
  if (!root) return std::nullopt;
  auto cache = read_cache(root.value());
  if (!cache) return std::nullopt;
  return std::move(cache).value();
}

std::optional<WeekCache> read_week_cache(const fs::path& path) {
  auto text = read_whole_file(path);
  if (!text) return std::nullopt;
  return parse_week_cache(*text);
}

std::string week_cache_text(const WeekCache& cache) {
  nlohmann::ordered_json doc = {{"fetched_at", cache.fetched_at},
                                {"events", events_json<nlohmann::ordered_json>(cache.events)}};
  // By default dump throws on invalid UTF-8. The replace handler writes U+FFFD there, so a stray
  // byte in an event cannot stop the cache from being written. The -1 asks for a single line
  // without indentation.
  return doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void write_week_cache(const fs::path& path, const WeekCache& cache) {
  (void)write_file_atomic(path, week_cache_text(cache));
}

Outcome<std::vector<FfEvent>> parse_feed_reply(std::string_view text) {
  return strict::parse_array<FfEvent>(text, read_feed_event);
}

// An event needs a title and a date; without either it is dropped. Other gaps are filled: a record
// with just those two gets impact "Low" and empty country, forecast and previous. An empty text
// counts as present and is kept.
std::optional<EconomicEvent> feed_event_to_event(FfEvent e) {
  if (!e.title || !e.date) return std::nullopt;
  return EconomicEvent{std::move(*e.title),
                       e.country ? std::move(*e.country) : std::string(),
                       std::move(*e.date),
                       e.impact ? std::move(*e.impact) : std::string("Low"),
                       e.forecast ? std::move(*e.forecast) : std::string(),
                       e.previous ? std::move(*e.previous) : std::string()};
}

std::vector<EconomicEvent> feed_events_to_events(std::vector<FfEvent> events) {
  std::vector<EconomicEvent> out;
  out.reserve(events.size());
  for (auto& e : events)
    if (auto ev = feed_event_to_event(std::move(e))) out.push_back(std::move(*ev));
  return out;
}

// The view points into `event.date`, so it is valid only while the event stays in place and
// unchanged. "2025-01-06T08:30:00-05:00" gives "2025-01-06".
std::string_view day_key(const EconomicEvent& event) {
  return std::string_view(event.date).substr(0, 10);
}

std::vector<std::string> event_days(const std::vector<EconomicEvent>& events) {
  std::vector<std::string> out;
  out.reserve(events.size());
  for (const auto& e : events) out.emplace_back(day_key(e));
  return out;
}

std::vector<EconomicEvent> merge_events(const std::vector<EconomicEvent>& cached,
                                        const std::vector<EconomicEvent>& fresh, std::int64_t now_ms) {
  // The set holds views into `fresh`, which must not change while the set is in use.
  std::set<std::string_view> fresh_days;
  for (const auto& e : fresh) fresh_days.insert(day_key(e));
  // 691,200,000 ms are eight days. At any time on 2025-01-15 the cutoff is "2025-01-07", and that
  // day itself is still kept.
  const std::string cutoff = utc_day(now_ms - 691'200'000);
  std::vector<EconomicEvent> out;
  for (const auto& e : cached) {
    auto day = day_key(e);
    // A day found in the fresh list is replaced as a whole, so an event the feed has since moved
    // or removed does not linger from the cache.
    if (fresh_days.count(day) || day < std::string_view(cutoff)) continue;
    out.push_back(e);
  }
  // Fresh events are added without the age test and without a search for duplicates among
  // themselves.
  out.insert(out.end(), fresh.begin(), fresh.end());
  // Events with an equal date text keep the order they had in their list, which a plain sort would
  // not promise.
  std::stable_sort(out.begin(), out.end(), [](const EconomicEvent& a, const EconomicEvent& b) { return a.date < b.date; });
  return out;
}

std::string utc_day(std::int64_t ms) { return format_day(day_of(ms)); }

std::string current_week_monday(std::int64_t now_ms) {
  auto d = day_of(now_ms);
  std::chrono::weekday wd{d};
  // ISO weekdays run from Monday 1 to Sunday 7. Wednesday 2025-01-08 is 3, so two days come off
  // and give 2025-01-06; a Sunday goes back six days and stays in the week that began before it.
  return format_day(d - std::chrono::days(wd.iso_encoding() - 1));
}

// This document type sorts object keys by name. Where the declared order matters, use
// events_json_text.
nlohmann::json events_to_json(const std::vector<EconomicEvent>& events) {
  return events_json<nlohmann::json>(events);
}

std::string events_json_text(const std::vector<EconomicEvent>& events) {
  return events_json<nlohmann::ordered_json>(events).dump(-1, ' ', false,
                                                          nlohmann::ordered_json::error_handler_t::replace);
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  // Reading bytes as unsigned keeps those from 0x80 up out of the control range below, so UTF-8
  // text passes through unescaped. With a signed char they would compare as negative.
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// Wall-clock time is needed because fetch times are stored in cache files and compared in later
// runs, where a steady clock's values would mean nothing.
std::int64_t system_now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace ordvane::economic_calendar
