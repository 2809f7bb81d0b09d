// The command handlers of the shell's core modules and plugins, gathered by
// plugins.cpp into one map keyed by the full command name.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "shell/plugins.h"

namespace ordvane {

using PluginHandler = std::function<void(Dispatcher&, ShellServices&, const json& args, Reply)>;
using PluginHandlers = std::map<std::string, PluginHandler, std::less<>>;

void add_core_commands(PluginHandlers& h);          // app, event, resources, window, window-state
void add_fs_commands(PluginHandlers& h);            // fs
void add_system_commands(PluginHandlers& h);        // dialog, process, opener
void add_updater_commands(PluginHandlers& h);       // updater

// Replaces this process with a fresh start of the same program; returns only on failure.
Outcome<void> restart_current_process();

// The argument decoders shared by the handlers: a text / optional value or a
// CommandError with the plugin's wording.
std::string arg_text(const json& args, const char* key);
std::uint32_t arg_rid(const json& args);  // the resource id `rid`

// Answers with the handler's result, or with the text of what it threw.
void reply_with(const Reply& reply, const std::function<json()>& body);

}  // namespace ordvane
