// The window-state file: each window's size, position and state by label, in
// .window-state.json in the application data folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/outcome.h"

namespace ordvane {

inline constexpr const char* kWindowStateFile = ".window-state.json";

struct WindowState {
  int width = 0, height = 0, x = 0, y = 0;
  bool maximized = false, visible = true, decorated = true, fullscreen = false;
};

// The saved state of one window; nothing when there is no file, no record for
// the label or a damaged one.
std::optional<WindowState> load_window_state(const std::filesystem::path& dir, const std::string& label);

// Replaces the label's record and keeps the others; written atomically.
Outcome<void> save_window_state(const std::filesystem::path& dir, const std::string& label,
                                const WindowState& state);

// The size of a window command's arguments, in logical pixels:
// {"value": {"Logical"|"Physical": {"width", "height"}}} (physical sizes are
// divided by `scale`); throws CommandError "invalid args: expected a size".
std::pair<int, int> window_size_arg(const nlohmann::json& args, double scale);

}  // namespace ordvane
