// The shell's plugins and the routing of the interface's calls between the
// plugins ("plugin:NAME|COMMAND") and the application's command dispatcher.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/dispatcher.h"

namespace ordvane {

using PluginInvoke = std::function<void(Dispatcher&, const std::string& name, Payload, Reply)>;

// Native dialogs: "open", "save", "message", "ask", "confirm" with the plugin's
// options object; `done` gets the chosen path(s) (null when cancelled) or the
// button answer. Called on the thread of the call; may answer on any thread.
class DialogProvider {
 public:
  virtual ~DialogProvider() = default;
  virtual void show(const std::string& kind, const json& options, std::function<void(Outcome<json>)> done) = 0;
};

// Answers dialogs from a queue that tests fill: each dialog takes the next
// answer; with the queue empty it is cancelled (null, or false for ask/confirm).
class ScriptedDialogProvider final : public DialogProvider {
 public:
  void push(Outcome<json> answer);
  // The kinds and options of the dialogs asked for so far.
  std::vector<std::pair<std::string, json>> requests() const;
  void show(const std::string& kind, const json& options, std::function<void(Outcome<json>)> done) override;

 private:
  mutable std::mutex mutex_;
  std::deque<Outcome<json>> answers_;
  std::vector<std::pair<std::string, json>> requests_;
};

// Answers dialogs from a script file, a JSON array of answers: each dialog
// takes the first element (a path text for open/save, null to cancel,
// true/false for ask/confirm) and the file is rewritten without it. A missing
// or unreadable file, or an empty array, cancels the dialog.
class FileScriptedDialogProvider final : public DialogProvider {
 public:
  explicit FileScriptedDialogProvider(std::filesystem::path script) : script_(std::move(script)) {}
  void show(const std::string& kind, const json& options, std::function<void(Outcome<json>)> done) override;

 private:
  std::mutex mutex_;
  std::filesystem::path script_;
};

// The window's own commands, answered on the GTK main thread.
class WindowOps {
 public:
  virtual ~WindowOps() = default;
  virtual void call(const std::string& command, const json& args, Reply reply) = 0;
};

// What the plugins act on; tests replace the parts that would leave the process
// or the machine.
struct ShellServices {
  std::mutex mutex;  // guards dialogs and window (set by the transports)
  std::shared_ptr<DialogProvider> dialogs;
  std::shared_ptr<WindowOps> window;

  // Process control: exit with a status; restart replaces the process.
  std::function<void(int)> exit_process;
  std::function<Outcome<void>()> restart_process;
  // Hands a URL or a folder to the system's default handler.
  std::function<Outcome<void>(const std::string&)> open_external;

  // Updater: the feed endpoint (placeholders filled by the updater), its public
  // key, the executable that an update replaces, and the relaunch after install.
  std::string update_endpoint;
  std::string update_pubkey;
  std::filesystem::path update_target;
  std::function<Outcome<void>()> relaunch_after_update;

  // Open resources (line readers, pending updates) by id, for plugin:resources|close.
  std::mutex resources_mutex;
  std::map<std::uint32_t, std::shared_ptr<void>> resources;
  std::uint32_t next_resource = 1;
  std::uint32_t add_resource(std::shared_ptr<void> r);
  template <class T>
  std::shared_ptr<T> resource(std::uint32_t id) {
    std::lock_guard lock(resources_mutex);
    auto it = resources.find(id);
    return it == resources.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }
  bool close_resource(std::uint32_t id);

  std::shared_ptr<DialogProvider> dialog_provider();
  std::shared_ptr<WindowOps> window_ops();
};

// The executable and arguments (argv[0] first) this process started with. They
// are recorded at start: once an update has renamed a new file over the
// executable, /proc/self/exe names "<path> (deleted)".
struct LaunchCommand {
  std::filesystem::path executable;
  std::vector<std::string> args;
};
void record_launch_command(int argc, char** argv);
// The recorded command, else the one read from /proc now.
Outcome<LaunchCommand> launch_command();

struct ShellBuilder {
  std::vector<std::string> plugins;  // in registration order
  PluginInvoke plugin_invoke;        // handles every admitted "plugin:" call
  std::shared_ptr<ShellServices> services = std::make_shared<ShellServices>();
};

// Registers the seven plugins in their order: window-state, persisted-scope, fs,
// dialog, process, opener, updater.
void register_plugins(ShellBuilder& shell);

// One call from the interface, whichever transport brought it. "plugin:" calls
// pass the permission table first (window "main", a page of the embedded set).
void shell_invoke(Dispatcher& app, const ShellBuilder& shell, const std::string& name, Payload payload, Reply reply);

}  // namespace ordvane
