// What the calendar commands take from their surroundings: the clock, the
// pause between attempts, the source addresses, the data folder, the
// diagnostic line sink and the request time limit. The defaults are the
// program's; tests put their own in the App's state.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/outcome.h"

namespace ordvane::economic_calendar {

// Waits on the runtime's timer without blocking a thread.
boost::asio::awaitable<void> runtime_pause(std::chrono::milliseconds duration);
// Writes one line to standard error.
void stderr_line(const std::string& line);

struct CalendarEnv {
  std::function<std::int64_t()> now_ms;  // UTC, ms since the epoch
  std::function<boost::asio::awaitable<void>(std::chrono::milliseconds)> pause = runtime_pause;
  std::function<std::string()> feed_origin;   // weekly feed, no trailing slash
  std::function<std::string()> range_origin;  // range service
  std::function<Outcome<std::filesystem::path>()> data_dir;
  std::function<void(const std::string&)> log_line = stderr_line;
  std::chrono::milliseconds timeout{std::chrono::seconds(15)};

  // The program's clock, settings and standard error; `data_dir` stays to be filled.
  static CalendarEnv defaults();
};

}  // namespace ordvane::economic_calendar
