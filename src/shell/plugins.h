// The shell's plugins and the routing of the interface's calls between the
// plugins ("plugin:NAME|COMMAND") and the application's command dispatcher.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "lib/commands.h"

namespace ordvane {

using PluginInvoke = std::function<void(App&, const std::string& name, Payload, Reply)>;

struct ShellBuilder {
  std::vector<std::string> plugins;  // in registration order
  PluginInvoke plugin_invoke;        // handles every "plugin:" call
};

// Registers the seven plugins in their order: window-state, persisted-scope, fs,
// dialog, process, opener, updater.
void register_plugins(ShellBuilder& shell);

// One call from the interface, whichever transport brought it.
void shell_invoke(App& app, const ShellBuilder& shell, const std::string& name, Payload payload, Reply reply);

}  // namespace ordvane
