// The shell's core modules: application information, events, resources and the
// window's own commands, and the window-state plugin.
#include <atomic>

#include "shell/permissions.h"
#include "shell/plugin_modules.h"
#include "shell/window_state.h"

namespace ordvane {

namespace {

// Atomic, so that simultaneous subscriptions still get different ids.
std::atomic<std::uint64_t> next_listener{1};

// Window commands go to the window when there is one; serve mode has none.
void to_window(ShellServices& s, const std::string& command, const json& args, Reply reply) {
  auto window = s.window_ops();
  if (!window) {
    // The failure is sent as a reply, so the caller gets an answer even without a window.
    reply(CallResult::failure("window " + command + ": there is no window in this mode"));
    return;
  }
  window->call(command, args, std::move(reply));
}

}  // namespace

// Fills the handler map under full command names. A handler answers through its Reply, either at
// once or by passing it on to the window. Being registered here does not grant a command; that is
// up to the permission table.
void add_core_commands(PluginHandlers& h) {
  auto version = [](Dispatcher& app, ShellServices&, const json&, Reply reply) {
    reply(CallResult::success(app.context().config.version.text()));
  };
  h["plugin:app|version"] = version;
  h["plugin:app|app_version"] = version;
  h["plugin:app|name"] = [](Dispatcher& app, ShellServices&, const json&, Reply reply) {
    reply(CallResult::success(app.context().config.product_name));
  };
  h["plugin:app|identifier"] = [](Dispatcher& app, ShellServices&, const json&, Reply reply) {
    reply(CallResult::success(app.context().config.identifier));
  };
  h["plugin:app|bundle_type"] = [](Dispatcher&, ShellServices&, const json&, Reply reply) {
    reply(CallResult::success(nullptr));
  };
  // Answers success with null. It also serves unlisten, because no subscription is stored that
  // would have to be removed.
  auto nothing = [](Dispatcher&, ShellServices&, const json&, Reply reply) { reply(CallResult::success(nullptr)); };
  h["plugin:app|register_listener"] = nothing;
  h["plugin:app|remove_listener"] = nothing;

  // Both transports deliver every event to the page; the page keeps its own
  // handlers, so a subscription is only an id here.
  h["plugin:event|listen"] = [](Dispatcher&, ShellServices&, const json& args, Reply reply) {
    reply_with(reply, [&] {
      std::string event = arg_text(args, "event");
      // The name is checked before the counter moves, so a refused call uses up no id: the first
      // accepted one gets 1, the next 2.
      if (!is_valid_event_name(event)) throw CommandError("invalid event name: " + event);
      return json(next_listener++);
    });
  };
  h["plugin:event|unlisten"] = nothing;
  auto emit = [](Dispatcher& app, ShellServices&, const json& args, Reply reply) {
    reply_with(reply, [&] {
      // `args` is const, and indexing a const JSON object with a missing key is undefined, so the
      // key is tested first. A missing payload is sent as null.
      json payload = args.contains("payload") ? args["payload"] : json(nullptr);
      app.emit(arg_text(args, "event"), payload).take();
      return json(nullptr);
    });
  };
  h["plugin:event|emit"] = emit;
  // Shares the handler of emit, which reads only `event` and `payload`; a target given by the page
  // has no effect.
  h["plugin:event|emit_to"] = emit;

  h["plugin:resources|close"] = [](Dispatcher&, ShellServices& s, const json& args, Reply reply) {
    reply_with(reply, [&] {
      // The id is one that add_resource gave out, such as that of a line reader. A page that stops
      // reading early can release it this way.
      std::uint32_t id = arg_rid(args);
      s.close_resource(id);
      return json(nullptr);
    });
  };

  // Every window command that the table grants goes to the window.
  for (const auto& [name, grants] : allowed_commands()) {
    constexpr std::string_view prefix = "plugin:window|";
    if (!name.starts_with(prefix)) continue;
    std::string command = name.substr(prefix.size());
    // The command name is captured by copy, as the loop variable is gone when the handler runs.
    // "plugin:window|set_size" reaches the window as "set_size".
    h[name] = [command](Dispatcher&, ShellServices& s, const json& args, Reply reply) {
      to_window(s, command, args, std::move(reply));
    };
  }

  h["plugin:window-state|filename"] = [](Dispatcher&, ShellServices&, const json&, Reply reply) {
    reply(CallResult::success(kWindowStateFile));
  };
  h["plugin:window-state|save_window_state"] = [](Dispatcher&, ShellServices& s, const json& args, Reply reply) {
    // Checked before to_window, which would report a failure: without a window there is no state
    // to save, and the page gets a success with null.
    if (!s.window_ops()) {
      reply(CallResult::success(nullptr));
      return;
    }
    // The window knows this command under a shorter name than the plugin does.
    to_window(s, "save_state", args, std::move(reply));
  };
  h["plugin:window-state|restore_state"] = [](Dispatcher&, ShellServices& s, const json& args, Reply reply) {
    // Same rule as for saving: no window means nothing to restore, not an error.
    if (!s.window_ops()) {
      reply(CallResult::success(nullptr));
      return;
    }
    to_window(s, "restore_state", args, std::move(reply));
  };
}

}  // namespace ordvane
