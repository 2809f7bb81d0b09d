// The window of serve mode, where no real one exists: it keeps the state a window
// would have (size, minimum size, maximised, full screen, resizable) on a monitor
// of a configured size, answers the window commands from it, and records every
// call, so that the interface's window handling runs and can be checked headless.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/plugins.h"

namespace ordvane {

struct StandInMonitor {
  int width = 1920;   // physical pixels
  int height = 1080;  // physical pixels
  double scale = 1;
};

// "WIDTHxHEIGHT" or "WIDTHxHEIGHT@SCALE" (physical pixels); none for anything else.
std::optional<StandInMonitor> parse_monitor_setting(std::string_view text);

class StandInWindow final : public WindowOps {
 public:
  // `log` (may be empty): a file that gets one JSON line {"command", "args"} per call.
  explicit StandInWindow(StandInMonitor monitor = {}, std::filesystem::path log = {});
  void call(const std::string& command, const json& args, Reply reply) override;
  // The calls so far, oldest first: {"command": ..., "args": ...}.
  std::vector<json> calls() const;

 private:
  json run(const std::string& command, const json& args);

  mutable std::mutex mutex_;
  StandInMonitor monitor_;
  std::filesystem::path log_;
  std::vector<json> calls_;
  // logical pixels
  int width_ = 1920, height_ = 1200;
  int min_width_ = 1300, min_height_ = 500;
  int restore_width_ = 0, restore_height_ = 0;
  bool maximized_ = false, fullscreen_ = false, resizable_ = true;
};

}  // namespace ordvane
