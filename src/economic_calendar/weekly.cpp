// The weekly command. The slot's mutex is held only while reading, merging and
// storing lists, never across a request or a pause.
#include <algorithm>

#include "economic_calendar/calendar.h"
#include "economic_calendar/feed_http.h"
#include "core/text.h"

namespace ordvane::economic_calendar {

namespace fs = std::filesystem;
using Events = std::vector<EconomicEvent>;

// Serves the week's events from a memory slot while it is fresh, and otherwise asks the feed and
// merges the answer into what is held. fetch_weekly_calendar checks the slot, reads the week's
// disk file to seed an empty slot, then runs the attempts. Seeding must come before the request's
// outcome is handled, because both the merge and the fallback read the slot. A fresh list goes to
// the slot and then the file; without one, the slot's list is returned whatever its age.
CalendarMemoryCache& process_memory_cache() {
  static CalendarMemoryCache slot;
  return slot;
}

namespace {

std::string day_list(const Events& events) {
  // Sorting comes first because unique drops only adjacent repeats: days 11, 10, 11 are listed as
  // 10, 11.
  auto days = event_days(events);
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());
  std::string out = "[";
  for (std::size_t i = 0; i < days.size(); ++i) out += (i ? ", " : "") + debug_quoted(days[i]);
  return out + "]";
}

// An empty list in fresh still counts as success. last_error may be left over from an earlier
// attempt when fresh is set, so fresh must be tested first.
struct Attempts {
  std::string last_error;
  std::optional<Events> fresh;
};

// Up to three attempts; stops early on a status that is neither 2xx nor 429.
boost::asio::awaitable<Attempts> run_attempts(const CalendarEnv& env, const net::HttpRequest& request) {
  Attempts out;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    // Three failed attempts cost 3 + 6 = 9 seconds of pauses besides the requests; none follows
    // the last.
    if (attempt == 2) co_await env.pause(std::chrono::seconds(3));
    if (attempt == 3) co_await env.pause(std::chrono::seconds(6));
    const std::string n = std::to_string(attempt);
    auto reply = co_await net::http_request(request);
    if (!reply) {
      out.last_error = "Network error: " + reply.error();
      continue;
    }
    if (reply->status == 429) {
      out.last_error = "HTTP 429 Too Many Requests (attempt " + n + ")";
      continue;
    }
    if (!is_success(reply->status)) {
      out.last_error = "HTTP " + net::status_text(reply->status);
      break;
    }
    if (is_html(reply.value())) {
      out.last_error = "Rate limited (HTML response, attempt " + n + ")";
      continue;
    }
    std::string text = body_text(reply.value());
    std::string_view rest = trim_unicode(text);
    // The trimmed view only serves this test of the first character; the parser gets the whole
    // text.
    if (rest.empty() || rest.front() != '[') {
      out.last_error = "Non-JSON response (attempt " + n + ")";
      continue;
    }
    auto parsed = parse_feed_reply(text);
    if (!parsed) {
      out.last_error = "Parse error: " + parsed.error();
      continue;
    }
    out.fresh = feed_events_to_events(std::move(parsed).value());
    break;
  }
  co_return out;
}

}  // namespace

boost::asio::awaitable<Outcome<Events>> fetch_weekly_calendar(const CalendarEnv& env, CalendarMemoryCache& slot) {
  const auto& log = env.log_line;
  const std::string monday = current_week_monday(env.now_ms());
  log("[calendar] fetch_economic_calendar called, week_monday=" + monday);

  {
    std::lock_guard lock(slot.mutex);
    const std::int64_t age = env.now_ms() - slot.fetched_at;
    if (slot.set && age <= kMemoryFreshMs - 1) {
      log("[calendar] returning memory cache (" + std::to_string(slot.events.size()) +
          " events, age=" + std::to_string(age / 1000) + "s)");
      co_return slot.events;
    }
  }

  std::optional<fs::path> disk_path;
  std::optional<WeekCache> disk;
  if (auto dir = calendar_cache_dir(env.data_dir())) {
    disk_path = dir.value() / weekly_cache_file_name(monday);
    disk = read_week_cache(*disk_path);
  }
  log("[calendar] disk_cache_path=" + (disk_path ? "Some(" + debug_quoted(disk_path->string()) + ")" : std::string("None")) +
      ", disk_cached=" + std::to_string(disk ? disk->events.size() : 0) + " events");

  {
    std::lock_guard lock(slot.mutex);
    // The lock was released for the disk read, so another call may have filled the slot meanwhile;
    // its list is kept.
    if (!slot.set && disk) {
      slot.set = true;
      slot.events = disk->events;
      // Zero makes the age the whole time since the epoch, so a list from disk can be merged or
      // fallen back on but is not taken as fresh by the next call.
      slot.fetched_at = 0;
    }
  }

  auto request = feed_request(env);
  if (!request) co_return fail("Client error: " + request.error());

  Attempts attempts = co_await run_attempts(env, request.value());

  if (attempts.fresh) {
    Events& fresh = *attempts.fresh;
    log("[calendar] API returned " + std::to_string(fresh.size()) + " events, dates: " + day_list(fresh));
    WeekCache stored;
    {
      std::lock_guard lock(slot.mutex);
      const std::int64_t now = env.now_ms();
      // The slot is read again here, so a list stored by another call during the request is merged
      // rather than lost.
      Events result = slot.set ? merge_events(slot.events, fresh, now) : std::move(fresh);
      log("[calendar] merged result: " + std::to_string(result.size()) + " events");
      slot.set = true;
      slot.events = result;
      slot.fetched_at = now;
      stored = WeekCache{now, std::move(result)};
    }
    // The file is written from a separate copy, so other callers need not wait on the disk for the
    // mutex.
    if (disk_path) write_week_cache(*disk_path, stored);
    co_return std::move(stored.events);
  }

  log("[calendar] all attempts failed: " + attempts.last_error);
  std::lock_guard lock(slot.mutex);
  if (slot.set) {
    log("[calendar] fallback to stale memory cache (" + std::to_string(slot.events.size()) + " events)");
    co_return slot.events;
  }
  log("[calendar] no cache available, returning error");
  co_return fail(attempts.last_error);
}

}  // namespace ordvane::economic_calendar
