// Bodies of the economic calendar commands.
#include "economic_calendar/calendar.h"
#include "app/commands.h"
#include "core/settings.h"

namespace ordvane {

namespace {

namespace cal = economic_calendar;

// The App may carry its own environment and memory slot (tests do); otherwise
// the program's clock, settings and data folder and the process-wide slot.
cal::CalendarEnv calendar_env(App& app) {
  if (auto custom = app.state<cal::CalendarEnv>()) return *custom;
  cal::CalendarEnv env = cal::CalendarEnv::defaults();
  env.data_dir = [id = app.context().config.identifier] { return resolve_app_data_dir(id); };
  return env;
}

}  // namespace

void bind_calendar_commands(CommandTable& t) {
  // `week` is accepted and not used: every call reads the same weekly feed.
  t.bind("fetch_economic_calendar", TaskBody([](App& app, Args) -> boost::asio::awaitable<json> {
           const cal::CalendarEnv env = calendar_env(app);
           auto slot = app.state<cal::CalendarMemoryCache>();  // keeps a custom slot alive
           auto events = co_await cal::fetch_weekly_calendar(env, slot ? *slot : cal::process_memory_cache());
           co_return raw_json(cal::events_json_text(std::move(events).take()));
         }));

  t.bind("fetch_calendar_extended", TaskBody([](App& app, Args a) -> boost::asio::awaitable<json> {
           const cal::CalendarEnv env = calendar_env(app);
           auto events =
               co_await cal::fetch_calendar_range(env, a.text("dateFrom"), a.text("dateTo"), a.text("apiKey"));
           co_return raw_json(cal::events_json_text(std::move(events).take()));
         }));
}

}  // namespace ordvane
