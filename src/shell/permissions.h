// The permission capability of window "main" and the table of plugin commands it
// grants. Application commands stand outside it; every "plugin:NAME|COMMAND"
// call is checked here before it runs.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/outcome.h"

namespace ordvane {

enum class PageContext { Local, Remote };

struct Grant {
  PageContext context = PageContext::Local;
  std::vector<std::string> windows;  // label patterns ("*" matches any text)
};

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  std::vector<std::string> permissions;  // "plugin:permission" identifiers
};

// The one capability the program ships.
const Capability& main_capability();

// Full command name ("plugin:fs|read_file") to its grants, resolved once from
// the capability.
const std::map<std::string, std::vector<Grant>, std::less<>>& allowed_commands();

// Admits a "plugin:" call from a page of the given context in the window of the
// given label, or fails with "Command {} not allowed by ACL".
Outcome<void> check_plugin_permission(std::string_view full_name, std::string_view window_label,
                                      PageContext context);

}  // namespace ordvane
