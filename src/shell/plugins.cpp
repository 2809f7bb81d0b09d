/*
 * Routes calls from the interface to plugin handlers or to the application, and keeps the services
 * those handlers share. shell_invoke sends names starting with "plugin:" through the permission
 * check and then to the function that register_plugins installed, which looks the name up in a
 * handler map built on first use; other names go to the dispatcher. A handler answers through its
 * Reply, and a standard exception it throws becomes a failure. ShellServices has two mutexes for
 * separate parts: one for the dialog provider and the window, the other for the resource table.
 */
#include "shell/plugins.h"

#include <exception>
#include <limits>

#include "core/fsutil.h"
#include "shell/permissions.h"
#include "shell/plugin_modules.h"

namespace ordvane {

namespace {

// A cancelled dialog: false for the questions, null for the others.
json cancelled(const std::string& kind) { return kind == "ask" || kind == "confirm" ? json(false) : json(nullptr); }

}  // namespace

void ScriptedDialogProvider::push(Outcome<json> answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(answer));
}

std::vector<std::pair<std::string, json>> ScriptedDialogProvider::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void ScriptedDialogProvider::show(const std::string& kind, const json& options,
                                  std::function<void(Outcome<json>)> done) {
  std::optional<Outcome<json>> answer;
  {
    std::lock_guard lock(mutex_);
    requests_.emplace_back(kind, options);
    if (!answers_.empty()) {
      answer.emplace(std::move(answers_.front()));
      answers_.pop_front();
    }
  }
  // `done` runs after the lock is released: it may open another dialog or read requests(), which
  // would deadlock on this non-recursive mutex.
  if (answer) {
    done(std::move(*answer));
    return;
  }
  done(cancelled(kind));
}

void FileScriptedDialogProvider::show(const std::string& kind, const json&, std::function<void(Outcome<json>)> done) {
  Outcome<json> answer = cancelled(kind);
  {
    std::lock_guard lock(mutex_);
    auto text = read_whole_file(script_);
    // Parsing does not throw: broken JSON gives a discarded value, which is not an array, so the
    // answer stays the cancelled one.
    json answers = text ? json::parse(*text, nullptr, false) : json();
    if (answers.is_array() && !answers.empty()) {
      answer = answers.front();
      answers.erase(answers.begin());
      // The file is rewritten before the answer is delivered. With ["/tmp/a.txt", null] the first
      // dialog gets the path and leaves [null], which cancels the next. If the rewrite fails, the
      // dialog fails too.
      if (auto w = write_file_atomic(script_, answers.dump()); !w)
        answer = fail("the dialog script could not be rewritten: " + w.error());
    }
  }
  done(std::move(answer));
}

std::uint32_t ShellServices::add_resource(std::shared_ptr<void> r) {
  std::lock_guard lock(resources_mutex);
  std::uint32_t id = next_resource++;
  resources[id] = std::move(r);
  return id;
}

// Drops the table's reference and tells whether the id was known. Code that still holds the shared
// pointer keeps the object alive.
bool ShellServices::close_resource(std::uint32_t id) {
  std::lock_guard lock(resources_mutex);
  return resources.erase(id) > 0;
}

// Returns a copy taken under the lock, so the caller can use the provider unlocked even if another
// one is installed meanwhile.
std::shared_ptr<DialogProvider> ShellServices::dialog_provider() {
  std::lock_guard lock(mutex);
  return dialogs;
}

std::shared_ptr<WindowOps> ShellServices::window_ops() {
  std::lock_guard lock(mutex);
  return window;
}

std::string arg_text(const json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string())
    throw CommandError(std::string("invalid args: expected a text `") + key + "`");
  return it->get<std::string>();
}

std::uint32_t arg_rid(const json& args) {
  auto rid = args.find("rid");
  // The range is tested as a signed 64-bit value: 4294967295 passes, 4294967296 does not, and an
  // unsigned number too big for 64 signed bits turns negative and is refused. 1.0 is not an
  // integer here.
  if (rid == args.end() || !rid->is_number_integer() || rid->get<std::int64_t>() < 0 ||
      rid->get<std::int64_t>() > std::numeric_limits<std::uint32_t>::max())
    throw CommandError("invalid args: expected a number `rid`");
  return rid->get<std::uint32_t>();
}

void reply_with(const Reply& reply, const std::function<json()>& body) {
  try {
    reply(CallResult::success(body()));
  } catch (const std::exception& e) {
    reply(CallResult::failure(e.what()));
  }
}

namespace {

const PluginHandlers& handlers() {
  static const PluginHandlers map = [] {
    PluginHandlers h;
    add_core_commands(h);
    add_fs_commands(h);
    add_system_commands(h);
    add_updater_commands(h);
    return h;
  }();
  return map;
}

}  // namespace

void register_plugins(ShellBuilder& shell) {
  shell.plugins = {"window-state", "persisted-scope", "fs", "dialog", "process", "opener", "updater"};
  {
    std::lock_guard lock(shell.services->mutex);
    // A provider installed earlier is kept. The default has an empty queue, so its dialogs are
    // cancelled until answers are pushed.
    if (!shell.services->dialogs) shell.services->dialogs = std::make_shared<ScriptedDialogProvider>();
  }
  std::shared_ptr<ShellServices> services = shell.services;
  // The function holds the services themselves, not the builder, so it stays valid when the
  // builder is moved or copied.
  shell.plugin_invoke = [services](Dispatcher& app, const std::string& name, Payload payload, Reply reply) {
    const auto& map = handlers();
    auto it = map.find(name);
    if (it == map.end()) {
      reply(CallResult::failure("Command " + name + " is not available in this build"));
      return;
    }
    if (payload.is_bytes) {
      reply(CallResult::failure("command " + name + " expected a JSON object of arguments"));
      return;
    }
    try {
      // The handler gets a copy of the reply, so the catch below can still answer. `payload` lives
      // until the handler returns; one that answers later must copy the arguments it needs.
      it->second(app, *services, payload.value, reply);
    } catch (const std::exception& e) {
      reply(CallResult::failure(e.what()));
    }
  };
}

void shell_invoke(Dispatcher& app, const ShellBuilder& shell, const std::string& name, Payload payload, Reply reply) {
  if (name.rfind("plugin:", 0) == 0) {
    // Both transports carry only the program's own pages of window "main".
    if (auto allowed = check_plugin_permission(name, "main", PageContext::Local); !allowed) {
      reply(CallResult::failure(allowed.error()));
      return;
    }
    if (shell.plugin_invoke) {
      shell.plugin_invoke(app, name, std::move(payload), std::move(reply));
      return;
    }
    reply(CallResult::failure("Command " + name + " is not available in this build"));
    return;
  }
  app.invoke(name, std::move(payload), std::move(reply));
}

}  // namespace ordvane
