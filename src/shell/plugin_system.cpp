// The dialog, process and opener plugins.
#include <fcntl.h>
#include <unistd.h>

#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

#include "shell/plugin_modules.h"
#include "shell/scope.h"

namespace fs = std::filesystem;

namespace ordvane {

namespace {

// Paths the user picked join the file scope, as the dialog plugin does.
void allow_chosen(const json& answer, bool directory) {
  // A cancelled dialog answers null, which matches neither test, so nothing joins the scope. A
  // multiple choice arrives as an array.
  if (answer.is_string()) allow_in_file_scope(answer.get<std::string>(), directory);
  if (answer.is_array())
    for (const auto& p : answer)
      if (p.is_string()) allow_in_file_scope(p.get<std::string>(), directory);
}

void show_dialog(ShellServices& s, const std::string& kind, const json& args, Reply reply) {
  auto provider = s.dialog_provider();
  if (!provider) {
    reply(CallResult::failure("dialog " + kind + ": no dialog is available"));
    return;
  }
  // Read before the provider is called, since the callback may run after `args` is gone and so
  // holds copies. A `directory` that is not a boolean throws here; the caller in plugins.cpp turns
  // that into a failure.
  bool directory = args.value("directory", false);
  provider->show(kind, args, [reply = std::move(reply), kind, directory](Outcome<json> r) {
    if (!r) {
      reply(CallResult::failure(r.error()));
      return;
    }
    // The scope grows before the page hears the answer, so a file command sent right after it
    // already finds the path allowed. A save adds the single path, whatever `directory` says.
    if (kind == "open" || kind == "save") allow_chosen(*r, directory && kind == "open");
    reply(CallResult::success(std::move(*r)));
  });
}

// Starts a program without waiting for it, so success means launched, not finished. No shell reads
// the arguments: spaces or quotes in an element stay part of that one argument. `argv` must not be
// empty.
Outcome<void> spawn_detached(const std::vector<std::string>& argv) {
  std::vector<char*> raw;
  for (const auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, raw.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error)) {
    std::string text = error ? error->message : "could not start " + argv.front();
    if (error) g_error_free(error);
    return fail(text);
  }
  return {};
}

}  // namespace

namespace {

std::mutex launch_mutex;
std::optional<LaunchCommand> recorded_launch;

Outcome<fs::path> current_executable() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("the executable of this process cannot be found: " + ec.message());
  return exe;
}

}  // namespace

// If the executable link cannot be read, nothing is recorded and launch_command falls back to
// /proc.
void record_launch_command(int argc, char** argv) {
  auto exe = current_executable();
  if (!exe) return;
  std::lock_guard lock(launch_mutex);
  recorded_launch = LaunchCommand{*exe, std::vector<std::string>(argv, argv + argc)};
}

Outcome<LaunchCommand> launch_command() {
  {
    std::lock_guard lock(launch_mutex);
    if (recorded_launch) return *recorded_launch;
  }
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LaunchCommand c;
  // The kernel ends each argument with a NUL. For "app\0--x\0" the first round takes 0 to 3 and
  // moves start to 4, the second takes 4 to 7, and start 8 ends the loop. Two NULs in a row keep
  // an empty argument.
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    c.args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  if (c.args.empty()) return fail("the command line of this process cannot be read");
  auto exe = current_executable();
  if (!exe) return fail(exe.error());
  c.executable = *exe;
  return c;
}

// Replaces this process with a fresh start of the same executable path and
// arguments; descriptors are not inherited.
Outcome<void> restart_current_process() {
  auto launch = launch_command();
  if (!launch) return fail(launch.error());
  std::error_code ec;
  // Descriptors are marked rather than closed, so that they still work if execv fails and this
  // process goes on. If the folder cannot be read, the loop does nothing and the restart goes
  // ahead.
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    int fd = std::atoi(entry.path().filename().c_str());
    if (fd > 2) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  std::vector<char*> raw;
  for (auto& a : launch->args) raw.push_back(a.data());
  raw.push_back(nullptr);
  // execv throws away what stdio still buffers, so it is written out first.
  std::fflush(nullptr);
  ::execv(launch->executable.c_str(), raw.data());
  return fail("restart failed: " + std::string(std::strerror(errno)));
}

namespace {

Outcome<void> open_with_system(const std::string& target) { return spawn_detached({"xdg-open", target}); }

}  // namespace

void add_system_commands(PluginHandlers& h) {
  for (const char* kind : {"open", "save", "message", "ask", "confirm"}) {
    std::string k = kind;
    h["plugin:dialog|" + k] = [k](Dispatcher&, ShellServices& s, const json& args, Reply reply) {
      show_dialog(s, k, args, std::move(reply));
    };
  }

  h["plugin:process|exit"] = [](Dispatcher&, ShellServices& s, const json& args, Reply reply) {
    int code = 0;
    // A missing or non-integer `code` leaves the status at 0 instead of failing the call.
    if (auto c = args.find("code"); c != args.end() && c->is_number_integer()) code = c->get<int>();
    // _Exit runs neither destructors nor atexit handlers, so the stdio buffers are flushed by
    // hand. A replaced exit_process also bypasses the window branch below.
    auto exit = s.exit_process ? s.exit_process : [](int status) {
      std::fflush(nullptr);
      std::_Exit(status);
    };
    // With a window, it closes first (saving its state, letting the web view
    // write its storage) and the process then ends with the code.
    if (auto window = s.window_ops(); window && !s.exit_process) {
      window->call("exit", {{"code", code}}, [](CallResult) {});
      return;
    }
    exit(code);
  };
  h["plugin:process|restart"] = [](Dispatcher&, ShellServices& s, const json&, Reply reply) {
    // With a window, it closes first and the process restarts after it.
    if (auto window = s.window_ops(); window && !s.restart_process) {
      window->call("restart", json::object(), [](CallResult) {});
      return;
    }
    auto restart = s.restart_process ? s.restart_process : restart_current_process;
    auto run = [restart, reply] {
      // A real restart does not come back; a replaced one may.
      auto r = restart();
      reply(r ? CallResult::success(nullptr) : CallResult::failure(r.error()));
    };
    run();
  };

  h["plugin:opener|open_url"] = [](Dispatcher&, ShellServices& s, const json& args, Reply reply) {
    reply_with(reply, [&] {
      std::string url = arg_text(args, "url");
      if (!url_in_opener_scope(url)) throw CommandError("Not allowed to open url " + url);
      auto open = s.open_external ? s.open_external : open_with_system;
      open(url).take();
      return json(nullptr);
    });
  };
  h["plugin:opener|reveal_item_in_dir"] = [](Dispatcher&, ShellServices& s, const json& args, Reply reply) {
    reply_with(reply, [&] {
      std::vector<std::string> paths;
      if (args.contains("paths") && args["paths"].is_array()) {
        // Entries that are not texts are skipped, and an empty array opens nothing and succeeds.
        // Without an array, the text `path` is required.
        for (const auto& p : args["paths"])
          if (p.is_string()) paths.push_back(p.get<std::string>());
      } else {
        paths.push_back(arg_text(args, "path"));
      }
      auto open = s.open_external ? s.open_external : open_with_system;
      for (const auto& p : paths) {
        // The item must lie in the file scope and exist; then its folder is opened, so
        // /home/u/a.txt opens /home/u. Paths are handled in turn: a failure at the second leaves
        // the first folder already opened.
        fs::path resolved = FileScope::standard().resolve(p).take();
        std::error_code ec;
        if (!fs::exists(resolved, ec)) throw CommandError(p + ": No such file or directory");
        open(resolved.parent_path().string()).take();
      }
      return json(nullptr);
    });
  };
}

}  // namespace ordvane
