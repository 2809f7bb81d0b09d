/*
 * Takes each command through one locked path: the call is recorded, optionally appended to the
 * log, answered from the members, and the reply is sent once the lock is released. Window sizes
 * are held in logical pixels and turned into physical ones only when they are reported, while the
 * monitor is described in physical pixels throughout. Errors travel as exceptions inside the
 * command handling and become failed replies at its edge.
 */
#include "shell/stand_in_window.h"
#include "shell/window_state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>

namespace ordvane {

namespace {

// The whole text must be a number above zero: "12px" stops before the end, "0" and "-5" fail the
// last test, and a value too large for int sets ec.
bool parse_int(std::string_view s, int& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && out > 0;
}

// A missing or non-boolean `value` throws, and call() turns that into a failed reply.
bool flag_arg(const json& args) {
  auto v = args.find("value");
  if (v == args.end() || !v->is_boolean()) throw CommandError("invalid args: expected a boolean `value`");
  return v->get<bool>();
}

}  // namespace

std::optional<StandInMonitor> parse_monitor_setting(std::string_view text) {
  StandInMonitor m;
  auto x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  auto at = text.find('@', x);
  std::string_view h = text.substr(x + 1, at == std::string_view::npos ? std::string_view::npos : at - x - 1);
  if (!parse_int(text.substr(0, x), m.width) || !parse_int(h, m.height)) return std::nullopt;
  if (at != std::string_view::npos) {
    std::string_view s = text.substr(at + 1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), m.scale);
    // from_chars also reads "nan" and "inf". NaN fails the comparison with 0 and infinity fails
    // isfinite, which matters because sizes are later divided by the scale.
    if (ec != std::errc() || p != s.data() + s.size() || !(m.scale > 0) || !std::isfinite(m.scale)) return std::nullopt;
  }
  return m;
}

StandInWindow::StandInWindow(StandInMonitor monitor, std::filesystem::path log)
    : monitor_(monitor), log_(std::move(log)) {
  // The division is cut to whole logical pixels: 2560x1440 at 1.5 gives 1706x960, so the default
  // 1920x1200 window starts at 1706x960.
  int mw = int(monitor_.width / monitor_.scale);
  int mh = int(monitor_.height / monitor_.scale);
  width_ = std::min(width_, mw);
  height_ = std::min(height_, mh);
}

std::vector<json> StandInWindow::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void StandInWindow::call(const std::string& command, const json& args, Reply reply) {
  CallResult result = CallResult::success(nullptr);
  {
    // Held for recording and running together, so the list, the log and the state changes keep the
    // same order. It ends before reply is called, so a reply that calls back into this object does
    // not deadlock.
    std::lock_guard lock(mutex_);
    json entry{{"command", command}, {"args", args}};
    // Recorded before the command runs, so refused commands appear too.
    calls_.push_back(entry);
    if (!log_.empty()) {
      std::ofstream out(log_, std::ios::app);
      out << entry.dump() << '\n';
    }
    try {
      result = CallResult::success(run(command, args));
    } catch (const std::exception& e) {
      result = CallResult::failure(e.what());
    }
  }
  reply(std::move(result));
}

json StandInWindow::run(const std::string& c, const json& args) {
  const double scale = monitor_.scale;
  // Rounds to the nearest pixel, so the earlier cut can show: 1706 logical at 1.5 is reported as
  // 2559, not 2560.
  auto physical = [scale](int w, int h) { return json{{"width", int(std::lround(w * scale))}, {"height", int(std::lround(h * scale))}}; };
  auto monitor = [&] {
    return json{{"name", "serve"},
                {"size", {{"width", monitor_.width}, {"height", monitor_.height}}},
                {"position", {{"x", 0}, {"y", 0}}},
                {"scaleFactor", scale}};
  };
  if (c == "is_maximized") return maximized_;
  if (c == "is_fullscreen") return fullscreen_;
  if (c == "is_resizable") return resizable_;
  if (c == "is_minimized") return false;
  if (c == "is_visible" || c == "is_focused" || c == "is_decorated" || c == "is_maximizable" ||
      c == "is_minimizable" || c == "is_closable" || c == "is_enabled")
    return true;
  if (c == "scale_factor") return scale;
  if (c == "inner_size" || c == "outer_size") return physical(width_, height_);
  if (c == "inner_position" || c == "outer_position") return json{{"x", 0}, {"y", 0}};
  if (c == "current_monitor" || c == "primary_monitor") return monitor();
  if (c == "available_monitors") return json::array({monitor()});
  if (c == "maximize") {
    // Only the first of several maximize calls saves the size; a second would otherwise overwrite
    // it with the maximised one.
    if (!maximized_) restore_width_ = width_, restore_height_ = height_;
    maximized_ = true;
    width_ = int(monitor_.width / scale);
    height_ = int(monitor_.height / scale);
    return nullptr;
  }
  if (c == "unmaximize") {
    if (maximized_ && restore_width_ > 0) width_ = restore_width_, height_ = restore_height_;
    maximized_ = false;
    return nullptr;
  }
  // flag_arg throws before the assignment, so a bad argument leaves the state unchanged. The comma
  // makes null the answer.
  if (c == "set_fullscreen") return fullscreen_ = flag_arg(args), json(nullptr);
  if (c == "set_resizable") return resizable_ = flag_arg(args), json(nullptr);
  if (c == "center") return nullptr;
  if (c == "set_min_size") {
    // A null value lifts the minimum to 1x1 and leaves the current size alone.
    if (args.contains("value") && args["value"].is_null()) {
      min_width_ = min_height_ = 1;
      return nullptr;
    }
    std::tie(min_width_, min_height_) = window_size_arg(args, scale);
    width_ = std::max(width_, min_width_);
    height_ = std::max(height_, min_height_);
    return nullptr;
  }
  if (c == "set_size") {
    auto [w, h] = window_size_arg(args, scale);
    // Raised to the minimum but not limited to the monitor: 800x600 against a 1300x500 minimum
    // becomes 1300x600. Clearing maximized_ keeps a later unmaximize from bringing back the size
    // saved before.
    width_ = std::max(w, min_width_);
    height_ = std::max(h, min_height_);
    maximized_ = false;
    return nullptr;
  }
  throw CommandError("window " + c + ": there is no window in this mode");
}

}  // namespace ordvane
