// The range command: one cache file per span, reused for two hours and used
// as the answer when the service refuses; an empty answer for a span reaching
// past today is topped up once from the weekly feed.
#include "economic_calendar/calendar.h"
#include "economic_calendar/feed_http.h"
#include "economic_calendar/range_events.h"
#include "net/url.h"

namespace ordvane::economic_calendar {

using Events = std::vector<EconomicEvent>;

namespace {

inline constexpr const char* kRangePath = "/news/api/forex-factory/calendar/range/";

// One attempt at the weekly feed; nothing on any failure.
boost::asio::awaitable<Events> top_up_from_feed(const CalendarEnv& env, const std::string& from,
                                                const std::string& to) {
  auto request = feed_request(env);
  if (!request) co_return Events{};
  auto reply = co_await net::http_request(std::move(request).value());
  if (!reply || !is_success(reply->status) || is_html(reply.value())) co_return Events{};
  auto parsed = parse_feed_reply(body_text(reply.value()));
  if (!parsed) co_return Events{};
  co_return filter_by_days(feed_events_to_events(std::move(parsed).value()), from, to);
}

}  // namespace

boost::asio::awaitable<Outcome<Events>> fetch_calendar_range(const CalendarEnv& env, std::string from,
                                                             std::string to, std::string api_key) {
  if (api_key.empty()) co_return fail("JBlanked API key not configured");
  // The dates name a cache file and go into the query: only plain days pass.
  if (!is_strict_day(from)) co_return fail("Invalid dateFrom: expected a day written YYYY-MM-DD");
  if (!is_strict_day(to)) co_return fail("Invalid dateTo: expected a day written YYYY-MM-DD");

  auto dir = calendar_cache_dir(env.data_dir());
  if (!dir) co_return fail(dir.error());
  const auto path = dir.value() / range_cache_file_name(from, to);
  const std::int64_t now = env.now_ms();

  if (auto cached = read_week_cache(path); cached && now - cached->fetched_at < kRangeFreshMs)
    co_return std::move(cached->events);

  auto url = net::build_url(env.range_origin(), kRangePath, {{"from", from}, {"to", to}});
  if (!url) co_return fail("Client error: " + url.error());
  net::HttpRequest request;
  request.url = std::move(url).value();
  request.headers = {{"Authorization", "Api-Key " + api_key}, {"Content-Type", "application/json"}};
  request.timeout = env.timeout;

  auto reply = co_await net::http_request(std::move(request));
  if (!reply) co_return fail("Network error: " + reply.error());
  if (!is_success(reply->status)) {
    if (auto cached = read_week_cache(path)) co_return std::move(cached->events);
    co_return fail("JBlanked API error: HTTP " + net::status_text(reply->status));
  }
  auto parsed = parse_range_reply(body_text(reply.value()));
  if (!parsed) co_return fail("Parse error: " + parsed.error());

  Events events;
  for (auto& e : parsed.value())
    if (auto ev = range_event_to_event(std::move(e))) events.push_back(std::move(*ev));

  const std::string today = utc_day(now);
  const bool reaches_past_today = from > today || to > today;
  if (events.empty() && reaches_past_today) events = co_await top_up_from_feed(env, from, to);
  if (!(events.empty() && reaches_past_today)) write_week_cache(path, WeekCache{now, events});
  co_return events;
}

}  // namespace ordvane::economic_calendar
