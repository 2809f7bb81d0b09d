/*
 * Decides whether a window may run a plugin command. Static definitions map permission ids to
 * commands or to further ids, and main_capability names the ids that are granted. On first use,
 * allowed_commands expands them through resolve_into into a table from full command name to
 * grants, and check_plugin_permission looks calls up there, refusing what it does not find. The
 * table does not change once built, so lookups need no lock.
 */
#include "shell/permissions.h"

#include <utility>

namespace ordvane {

namespace {

// Either a set that includes other ids or a list of commands of one plugin; "fs:scope" has neither
// and so adds no command. The views point to string literals, which last as long as the program.
struct PermissionDef {
  std::string_view id;      // "plugin:permission"
  std::string_view plugin;  // commands appear as "plugin:PLUGIN|COMMAND"
  std::vector<std::string_view> commands;
  std::vector<std::string_view> includes;  // permission sets
};

// The shell's own permission definitions for its core modules and plugins.
const std::vector<PermissionDef>& permission_defs() {
  // An entry here grants nothing by itself: the capability has to name it or reach it through a
  // set. "fs:allow-remove" and "core:window:allow-close" are defined but not granted. Ids should
  // stay unique, as find_def stops at the first match.
  static const std::vector<PermissionDef> defs = {
      {"core:default", "", {},
       {"core:app:default", "core:event:default", "core:image:default", "core:menu:default",
        "core:path:default", "core:resources:default", "core:tray:default", "core:webview:default",
        "core:window:default"}},
      {"core:app:default", "app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version", "app_version"}, {}},
      {"core:event:default", "event", {"emit", "emit_to", "listen", "unlisten"}, {}},
      {"core:image:default", "image", {"from_bytes", "from_path", "new", "rgba", "size"}, {}},
      {"core:menu:default", "menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
        "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
        "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
        "set_text", "text"},
       {}},
      {"core:path:default", "path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}, {}},
      {"core:resources:default", "resources", {"close"}, {}},
      {"core:tray:default", "tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
       {}},
      {"core:webview:default", "webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}, {}},
      {"core:window:default", "window",
       {"available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position",
        "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled",
        "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
        "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
        "scale_factor", "theme", "title"},
       {}},
      {"core:window:allow-center", "window", {"center"}, {}},
      {"core:window:allow-maximize", "window", {"maximize"}, {}},
      {"core:window:allow-unmaximize", "window", {"unmaximize"}, {}},
      {"core:window:allow-set-fullscreen", "window", {"set_fullscreen"}, {}},
      {"core:window:allow-set-size", "window", {"set_size"}, {}},
      {"core:window:allow-set-min-size", "window", {"set_min_size"}, {}},
      {"core:window:allow-set-resizable", "window", {"set_resizable"}, {}},
      {"core:window:allow-close", "window", {"close"}, {}},
      {"dialog:default", "dialog", {"ask", "confirm", "message", "open", "save"}, {}},
      {"fs:default", "fs",
       {"exists", "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
        "read_text_file_lines_next"},
       {}},
      {"fs:allow-write-text-file", "fs", {"write_text_file"}, {}},
      {"fs:allow-write-file", "fs", {"write_file"}, {}},
      {"fs:allow-remove", "fs", {"remove"}, {}},
      {"fs:scope", "fs", {}, {}},
      {"opener:default", "opener", {"open_url", "reveal_item_in_dir"}, {}},
      {"opener:allow-open-path", "opener", {"open_path"}, {}},
      {"process:default", "process", {"exit", "restart"}, {}},
      {"updater:default", "updater", {"check", "download", "download_and_install", "install"}, {}},
      {"window-state:default", "window-state", {"filename", "restore_state", "save_window_state"}, {}},
  };
  return defs;
}

// A linear search is enough, since it is used only while the table is built. The pointer stays
// valid because the static vector is never changed.
const PermissionDef* find_def(std::string_view id) {
  for (const auto& d : permission_defs())
    if (d.id == id) return &d;
  return nullptr;
}

// Expands one id depth first, so "core:default" pulls in the nine sets it includes. The recursion
// has no guard against cycles: a definition must not include itself, directly or through others.
void resolve_into(std::string_view id, const Capability& cap,
                  std::map<std::string, std::vector<Grant>, std::less<>>& table) {
  const PermissionDef* def = find_def(id);
  // An unknown id is skipped without an error, so a misspelt permission shows up only later, as a
  // refused command.
  if (!def) return;
  for (auto inc : def->includes) resolve_into(inc, cap, table);
  for (auto cmd : def->commands) {
    // "fs:allow-write-text-file" becomes "plugin:fs|write_text_file", the same form in which calls
    // are looked up.
    std::string name = "plugin:" + std::string(def->plugin) + "|" + std::string(cmd);
    // Grants are made for local pages only, so a call from a remote page finds none that fits. A
    // command reached through two permissions gets two grants, and either one is enough.
    table[name].push_back(Grant{PageContext::Local, cap.windows});
  }
}

// Window label patterns: "*" matches any run of characters.
bool label_matches(std::string_view pattern, std::string_view label) {
  // Once the pattern is used up, the label must be used up too, so "main" does not match "main-2".
  if (pattern.empty()) return label.empty();
  if (pattern.front() == '*') {
    // Tries each possible length for the star, from nothing to the whole label; `<=` covers the
    // latter. "main*" therefore matches both "main" and "main-2".
    for (std::size_t i = 0; i <= label.size(); ++i)
      if (label_matches(pattern.substr(1), label.substr(i))) return true;
    return false;
  }
  return !label.empty() && pattern.front() == label.front() && label_matches(pattern.substr(1), label.substr(1));
}

}  // namespace

const Capability& main_capability() {
  // The values follow the field order of Capability: identifier, windows, permissions. The window
  // pattern has no star, so only the exact label "main" fits.
  static const Capability cap{
      "main-capability",
      {"main"},
      {"core:default", "core:window:allow-center", "core:window:allow-maximize", "core:window:allow-unmaximize",
       "core:window:allow-set-fullscreen", "core:window:allow-set-size", "core:window:allow-set-min-size",
       "core:window:allow-set-resizable", "dialog:default", "fs:default", "fs:allow-write-text-file", "fs:scope",
       "opener:default", "process:default", "updater:default", "window-state:default"}};
  return cap;
}

const std::map<std::string, std::vector<Grant>, std::less<>>& allowed_commands() {
  // Built by a lambda called on the spot, so that the static can be const and is filled once, even
  // with several threads. add_core_commands also walks this table, so a window permission added to
  // the capability gets its handler as well.
  static const auto table = [] {
    std::map<std::string, std::vector<Grant>, std::less<>> t;
    const Capability& cap = main_capability();
    for (const auto& p : cap.permissions) resolve_into(p, cap, t);
    return t;
  }();
  return table;
}

Outcome<void> check_plugin_permission(std::string_view full_name, std::string_view window_label,
                                      PageContext context) {
  const auto& table = allowed_commands();
  // The map's transparent comparison finds a string_view without building a string. Context and
  // label must both fit within the same grant: "plugin:fs|read_file" passes for a local page in
  // "main" and fails for a remote one.
  if (auto it = table.find(full_name); it != table.end())
    for (const Grant& g : it->second)
      if (g.context == context)
        for (const auto& w : g.windows)
          if (label_matches(w, window_label)) return {};
  // An unknown command, a wrong window and a wrong context give the same message.
  return fail("Command " + std::string(full_name) + " not allowed by ACL");
}

}  // namespace ordvane
