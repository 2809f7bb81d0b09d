// Module loggers of the backend (targets such as "app_lib::zuv_ws"). They are
// created without a sink: records go nowhere until a sink is attached.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include <spdlog/logger.h>

namespace ordvane::logs {

// The logger of one target, created on first use and registered with spdlog.
std::shared_ptr<spdlog::logger> module_logger(const std::string& target);

spdlog::logger& zuv_ws();
spdlog::logger& integrity();

// A duration in seconds as log lines show it: "10", "0.05".
std::string seconds_text(std::chrono::milliseconds d);

}  // namespace ordvane::logs
