#include "shell/plugins.h"

namespace ordvane {

void register_plugins(ShellBuilder& shell) {
  shell.plugins = {"window-state", "persisted-scope", "fs", "dialog", "process", "opener", "updater"};
}

void shell_invoke(App& app, const ShellBuilder& shell, const std::string& name, Payload payload, Reply reply) {
  if (name.rfind("plugin:", 0) == 0) {
    if (shell.plugin_invoke) {
      shell.plugin_invoke(app, name, std::move(payload), std::move(reply));
      return;
    }
    reply(CallResult::failure("Command " + name + " not allowed by ACL"));
    return;
  }
  invoke_handler(app, name, std::move(payload), std::move(reply));
}

}  // namespace ordvane
