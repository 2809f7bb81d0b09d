// The application configuration, fixed at build time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ordvane {

struct Version {
  unsigned major = 0, minor = 0, patch = 0;
  std::string text() const;
  friend auto operator<=>(const Version&, const Version&) = default;
};
// Parses "MAJOR.MINOR.PATCH"; a text that is not one gives nothing.
std::optional<Version> parse_version(const std::string& text);

struct Rgba {
  std::uint8_t r, g, b, a;
};

struct WindowConfig {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";
  std::string title = "Ordvane";
  double width = 1920, height = 1200;
  std::optional<double> min_width = 1300, min_height = 500;
  std::optional<double> max_width, max_height;
  bool center = false;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool decorations = true, shadow = true;
  bool visible = true, focus = true, focusable = true;
  bool fullscreen = false, maximized = false, transparent = false;
  bool always_on_top = false, always_on_bottom = false, skip_taskbar = false;
  bool content_protected = false, visible_on_all_workspaces = false;
  Rgba background_color{0x16, 0x1B, 0x22, 0xFF};
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool use_https_scheme = false;
  bool incognito = false;
  bool javascript_disabled = false;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // with {{target}}, {{arch}}, {{current_version}}
  std::string pubkey;                  // base64 of a minisign public key file
};

struct AppConfig {
  std::string product_name;
  Version version;
  std::string identifier;  // names the per-user application data folder
  std::vector<WindowConfig> windows;
  std::string frontend_dist;  // relative to the configuration folder
  std::string dev_url;
  std::vector<std::string> icons;
  UpdaterConfig updater;
};

// Builds the configuration from the fixed texts; throws when one of them
// (the version, the development-server address) does not parse.
AppConfig build_app_config();

}  // namespace ordvane
