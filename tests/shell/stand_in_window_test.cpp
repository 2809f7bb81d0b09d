#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

#include "shell/stand_in_window.h"

using namespace ordvane;

namespace {

// Relies on the callback running before call() returns, since it writes to a local variable. If it
// does not run, the prepared failure "no answer" is returned.
CallResult run(StandInWindow& w, const std::string& command, const json& args = json::object()) {
  CallResult out = CallResult::failure("no answer");
  w.call(command, args, [&](CallResult r) { out = std::move(r); });
  return out;
}

// Builds the argument for a size in logical pixels, which the window multiplies by the monitor's
// scale.
json logical(int width, int height) { return {{"value", {{"Logical", {{"width", width}, {"height", height}}}}}}; }

}  // namespace

TEST(StandInWindowTest, MonitorSettingsParse) {
  struct Case {
    std::string text;
    std::optional<std::tuple<int, int, double>> want;
  };
  for (const Case& c : std::vector<Case>{
           {"2560x1440", std::tuple{2560, 1440, 1.0}},
           {"3840x2160@2", std::tuple{3840, 2160, 2.0}},
           {"1600x900@1.25", std::tuple{1600, 900, 1.25}},
           {"", std::nullopt},
           {"1600", std::nullopt},
           {"0x900", std::nullopt},
           {"1600x900@0", std::nullopt},
           {"1600x900@", std::nullopt},
           {"1600x900px", std::nullopt},
       }) {
    auto m = parse_monitor_setting(c.text);
    // Stops the test on a mismatch, so the code below can read both optionals once m holds a
    // value.
    ASSERT_EQ(m.has_value(), c.want.has_value()) << c.text;
    if (!m) continue;
    EXPECT_EQ(m->width, std::get<0>(*c.want)) << c.text;
    EXPECT_EQ(m->height, std::get<1>(*c.want)) << c.text;
    EXPECT_DOUBLE_EQ(m->scale, std::get<2>(*c.want)) << c.text;
  }
}

TEST(StandInWindowTest, KeepsAWindowsStateOnItsMonitor) {
  StandInWindow w(StandInMonitor{2880, 1800, 2});
  EXPECT_EQ(run(w, "scale_factor").value, 2.0);
  EXPECT_EQ(run(w, "current_monitor").value["size"], (json{{"width", 2880}, {"height", 1800}}));
  // starts at most as large as the monitor, in physical pixels
  EXPECT_EQ(run(w, "outer_size").value, (json{{"width", 2880}, {"height", 1800}}));

  EXPECT_TRUE(run(w, "set_size", logical(1400, 800)).ok);
  // At scale 2 the logical 1400 x 800 becomes 2800 x 1600 physical pixels.
  EXPECT_EQ(run(w, "outer_size").value, (json{{"width", 2800}, {"height", 1600}}));
  // the minimum size holds: a smaller request stops there, a larger minimum grows the window
  EXPECT_TRUE(run(w, "set_size", logical(800, 300)).ok);
  // No minimum has been set yet, so this is the window's own: 1300 x 500 logical, doubled by the
  // scale.
  EXPECT_EQ(run(w, "inner_size").value, (json{{"width", 2600}, {"height", 1000}}));
  EXPECT_TRUE(run(w, "set_min_size", logical(1354, 500)).ok);
  // The new minimum width of 1354 gives 2708; the height was already at 500 logical, so it stays
  // at 1000.
  EXPECT_EQ(run(w, "outer_size").value, (json{{"width", 2708}, {"height", 1000}}));

  EXPECT_EQ(run(w, "is_maximized").value, false);
  EXPECT_TRUE(run(w, "maximize").ok);
  EXPECT_EQ(run(w, "is_maximized").value, true);
  EXPECT_EQ(run(w, "outer_size").value, (json{{"width", 2880}, {"height", 1800}}));
  EXPECT_TRUE(run(w, "unmaximize").ok);
  // The size from before maximizing comes back, so maximize must not overwrite it.
  EXPECT_EQ(run(w, "outer_size").value, (json{{"width", 2708}, {"height", 1000}}));

  EXPECT_TRUE(run(w, "set_resizable", {{"value", false}}).ok);
  EXPECT_EQ(run(w, "is_resizable").value, false);
}

TEST(StandInWindowTest, RefusesBadArgumentsAndUnknownCommandsAndRecordsEveryCall) {
  auto dir = std::filesystem::temp_directory_path() / ("ordvane-stand-in-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto log = dir / "window.log";
  std::filesystem::remove(log);
  StandInWindow w(StandInMonitor{}, log);
  EXPECT_EQ(run(w, "set_resizable", {{"value", "yes"}}).error, "invalid args: expected a boolean `value`");
  // A size without a height is refused instead of being filled in.
  EXPECT_EQ(run(w, "set_size", {{"value", {{"Logical", {{"width", 5}}}}}}).error, "invalid args: expected a size");
  EXPECT_EQ(run(w, "start_dragging").error, "window start_dragging: there is no window in this mode");
  EXPECT_TRUE(run(w, "set_min_size", logical(1350, 500)).ok);

  auto calls = w.calls();
  // Four calls were made and three of them failed, so refused calls are recorded too.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[3], (json{{"command", "set_min_size"}, {"args", logical(1350, 500)}}));
  std::ifstream in(log);
  std::vector<json> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  // The log has one JSON object per line. It is read while the window still exists, so each call's
  // line must already have reached the file.
  EXPECT_EQ(lines, calls);
  std::filesystem::remove_all(dir);
}
