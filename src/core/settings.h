// Settings of the deployment: outside addresses and the data folder, read from the
// process environment (which the .env loader may have filled), each with its
// public default. Nothing else is read from the environment.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/outcome.h"

namespace ordvane {

std::string zuv_origin();              // ORDVANE_ZUV_ORIGIN
std::string zuv_stream_origin();       // derived: https -> wss, http -> ws
std::string calendar_feed_origin();    // ORDVANE_CALENDAR_FEED_ORIGIN
std::string calendar_range_origin();   // ORDVANE_CALENDAR_RANGE_ORIGIN
std::string telegram_origin();         // ORDVANE_TELEGRAM_ORIGIN
std::string update_origin();           // ORDVANE_UPDATE_ORIGIN

// The sites of the liquidation-maps tab, in the order of its buttons: id and
// origin (ORDVANE_LIQMAP_KUVREL_ORIGIN, ..._COINGLASS_, ..._COUNTERFLOW_,
// ..._COINPERPS_ORIGIN). The tab adds each site's fixed page path.
struct MapSite {
  std::string id;
  std::string origin;
};
std::vector<MapSite> liquidation_map_sites();

// Test hooks, read only by the test build (build/ordvane-testhooks, compiled
// with ORDVANE_TEST_HOOKS); the shipped program answers empty texts. Taken as
// they stand (empty when unset):
std::string update_pubkey_setting();   // ORDVANE_UPDATE_PUBKEY, replaces the built-in updater key
std::string dialog_script_path();      // ORDVANE_DIALOG_SCRIPT, answers of the serve transport's dialogs
std::string serve_monitor_setting();   // ORDVANE_SERVE_MONITOR, "WxH[@SCALE]" of serve mode's stand-in window
std::string window_log_path();         // ORDVANE_WINDOW_LOG, a file recording serve mode's window calls

// The per-user application data folder: ORDVANE_DATA_DIR, else
// $XDG_DATA_HOME/IDENTIFIER, else ~/.local/share/IDENTIFIER.
Outcome<std::filesystem::path> resolve_app_data_dir(std::string_view identifier);

}  // namespace ordvane
