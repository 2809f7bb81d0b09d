/*
 * Reads the deployment's settings from the process environment. Values are looked up at each call
 * and not cached, so the .env loader has to run before the first use of a setting it should
 * supply. Origins go through setting, which supplies a default and trims slashes; the test hooks
 * go through raw_setting, which does neither. The data folder has its own chain of fallbacks.
 */
#include "core/settings.h"

#include <cstdlib>

namespace ordvane {

namespace {
// An unset and an empty variable both give the fallback, which is returned as written.
std::string setting(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  if (v && *v) {
    std::string s(v);
    while (!s.empty() && s.back() == '/') s.pop_back();
    // Trailing slashes are gone by now ("a//" becomes "a"), so a path starting with "/" can be
    // appended without doubling it.
    return s;
  }
  return fallback;
}
#ifdef ORDVANE_TEST_HOOKS
// Unset and empty look the same to the caller: both give an empty text.
std::string raw_setting(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}
#endif
}  // namespace

std::string zuv_origin() { return setting("ORDVANE_ZUV_ORIGIN", "https://api.zuv.io"); }

std::string zuv_stream_origin() {
  std::string o = zuv_origin();
  if (o.rfind("https://", 0) == 0) return "wss://" + o.substr(8);
  if (o.rfind("http://", 0) == 0) return "ws://" + o.substr(7);
  return o;
}

std::string calendar_feed_origin() {
  return setting("ORDVANE_CALENDAR_FEED_ORIGIN", "https://nfs.faireconomy.media");
}
std::string calendar_range_origin() {
  return setting("ORDVANE_CALENDAR_RANGE_ORIGIN", "https://www.jblanked.com");
}
std::string telegram_origin() { return setting("ORDVANE_TELEGRAM_ORIGIN", "https://api.telegram.org"); }
std::string update_origin() { return setting("ORDVANE_UPDATE_ORIGIN", "https://updates.zuv.io"); }
std::vector<MapSite> liquidation_map_sites() {
  return {
      {"kuvrel", setting("ORDVANE_LIQMAP_KUVREL_ORIGIN", "https://kuvrel.com")},
      {"coinglass", setting("ORDVANE_LIQMAP_COINGLASS_ORIGIN", "https://www.coinglass.com")},
      {"counterflow", setting("ORDVANE_LIQMAP_COUNTERFLOW_ORIGIN", "https://www.bitcoincounterflow.com")},
      {"coinperps", setting("ORDVANE_LIQMAP_COINPERPS_ORIGIN", "https://www.coinperps.com")},
  };
}
#ifdef ORDVANE_TEST_HOOKS
std::string update_pubkey_setting() { return raw_setting("ORDVANE_UPDATE_PUBKEY"); }
std::string dialog_script_path() { return raw_setting("ORDVANE_DIALOG_SCRIPT"); }
std::string serve_monitor_setting() { return raw_setting("ORDVANE_SERVE_MONITOR"); }
std::string window_log_path() { return raw_setting("ORDVANE_WINDOW_LOG"); }
#else
// The shipped program trusts only its built-in update key and scripts no dialog.
std::string update_pubkey_setting() { return {}; }
std::string dialog_script_path() { return {}; }
std::string serve_monitor_setting() { return {}; }
std::string window_log_path() { return {}; }
#endif

Outcome<std::filesystem::path> resolve_app_data_dir(std::string_view identifier) {
  namespace fs = std::filesystem;
  // Taken as it stands, even when relative, and without the identifier appended. The two fallbacks
  // below skip a relative path and do append it.
  if (const char* d = std::getenv("ORDVANE_DATA_DIR"); d && *d) return fs::path(d);
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x && fs::path(x).is_absolute())
    return fs::path(x) / std::string(identifier);
  if (const char* h = std::getenv("HOME"); h && *h && fs::path(h).is_absolute())
    return fs::path(h) / ".local" / "share" / std::string(identifier);
  return fail("unknown path: the application data folder cannot be resolved (HOME is not set)");
}

}  // namespace ordvane
