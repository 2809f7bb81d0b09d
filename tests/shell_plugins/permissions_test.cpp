// The permission table: exactly the granted plugin commands are admitted, for
// window "main" and the program's own pages; application commands pass unchecked.
#include <set>

#include "helpers.h"
#include "shell/assets.h"
#include "shell/permissions.h"

using namespace ordvane;
using namespace ordvane::testing_shell;

namespace {

// A list kept apart from the program's own table, by plugin and then command. A change to the
// permissions has to be made here as well, or the comparison below fails.
const std::map<std::string, std::vector<std::string>> kGranted = {
    {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version", "app_version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
              "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
              "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
              "set_text", "text"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
              "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", {"available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position",
                "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
                "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
                "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
                "primary_monitor", "scale_factor", "theme", "title", "center", "maximize", "unmaximize",
                "set_fullscreen", "set_size", "set_min_size", "set_resizable"}},
    {"dialog", {"ask", "confirm", "message", "open", "save"}},
    {"fs", {"exists", "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
            "read_text_file_lines_next", "write_text_file"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"process", {"exit", "restart"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"window-state", {"filename", "restore_state", "save_window_state"}},
};

TEST(Permissions, TheTableHoldsExactlyTheGrantedCommands) {
  std::set<std::string> expected;
  for (const auto& [plugin, commands] : kGranted)
    for (const auto& c : commands) expected.insert("plugin:" + plugin + "|" + c);
  // Comparing whole sets catches both directions: a granted command that is absent from the table
  // and a table entry that is not listed here.
  std::set<std::string> actual;
  for (const auto& [name, grants] : allowed_commands()) actual.insert(name);
  EXPECT_EQ(actual, expected);
  for (const auto& name : expected) {
    // The same name passes for window "main" with a local page and fails when either the window or
    // the page's context differs, so both conditions are needed.
    EXPECT_TRUE(check_plugin_permission(name, "main", PageContext::Local)) << name;
    EXPECT_FALSE(check_plugin_permission(name, "other", PageContext::Local)) << name;
    EXPECT_FALSE(check_plugin_permission(name, "main", PageContext::Remote)) << name;
  }
}

TEST(Permissions, CallsOutsideTheTableAreRefusedWithTheirName) {
  App app(generate_context(embedded_assets()));
  ShellBuilder shell;
  register_plugins(shell);
  // The lookup takes the name exactly as given. A trailing space after read_text_file, a missing
  // command part or a second bar after exit each make a different name, although the command they
  // resemble is granted.
  for (std::string name : {"plugin:fs|remove", "plugin:fs|write_file", "plugin:window|close", "plugin:shell|execute",
                           "plugin:fs|read_text_file ", "plugin:", "plugin:fs", "plugin:process|exit|x"}) {
    CallResult r = call(app, shell, name);
    EXPECT_FALSE(r.ok) << name;
    // The name is repeated unchanged in the error, including the trailing space, and an incomplete
    // plugin name gets the same text as an unlisted command.
    EXPECT_EQ(r.error, "Command " + name + " not allowed by ACL");
  }
  // Application commands pass without a permission.
  CallResult ping = call(app, shell, "ping");
  // An assertion rather than an expectation, so the value is looked at only after a successful
  // call and a failure prints the shell's own error.
  ASSERT_TRUE(ping.ok) << ping.error;
  EXPECT_EQ(ping.value, "pong");
  CallResult version = call(app, shell, "plugin:app|version");
  ASSERT_TRUE(version.ok) << version.error;
  // Name and version come from the context that generate_context built, so this expectation has to
  // move with the program's version.
  EXPECT_EQ(version.value, "0.3.6");
  EXPECT_EQ(call(app, shell, "plugin:app|name").value, "Ordvane");
  // Called while both objects still exist: shell was declared after app and is therefore destroyed
  // first.
  app.shutdown();
}

}  // namespace
