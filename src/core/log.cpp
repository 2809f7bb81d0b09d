/*
 * Creates named spdlog loggers on demand and keeps them in spdlog's registry, and formats
 * durations for log lines.
 */
#include "core/log.h"

#include <cstdio>
#include <mutex>

#include <spdlog/spdlog.h>

namespace ordvane::logs {

std::shared_ptr<spdlog::logger> module_logger(const std::string& target) {
  static std::mutex mutex;
  // Held over lookup and registration together: register_logger throws on a name already present,
  // which two racing threads could cause.
  std::lock_guard lock(mutex);
  if (auto existing = spdlog::get(target)) return existing;
  auto logger = std::make_shared<spdlog::logger>(target);
  logger->set_level(spdlog::level::trace);
  spdlog::register_logger(logger);
  return logger;
}

spdlog::logger& zuv_ws() {
  static auto logger = module_logger("app_lib::zuv_ws");
  return *logger;
}

spdlog::logger& integrity() {
  static auto logger = module_logger("app_lib::integrity");
  return *logger;
}

std::string seconds_text(std::chrono::milliseconds d) {
  auto ms = d.count();
  // 10000 ms gives "10"; 50 ms goes through %g and gives "0.05".
  if (ms % 1000 == 0) return std::to_string(ms / 1000);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(ms) / 1000.0);
  return buf;
}

}  // namespace ordvane::logs
