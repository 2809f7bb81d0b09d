// Shared pieces of the shell plugin tests: a synchronous call through the
// shell's routing and a temporary home folder.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "app/app.h"
#include "shell/context.h"
#include "shell/plugins.h"

namespace ordvane::testing_shell {

// Turns the shell's callback into a blocking call. The callback shares ownership of the promise,
// so a reply that comes after the time limit still finds it alive.
inline CallResult call(App& app, const ShellBuilder& shell, const std::string& name, json args = json::object()) {
  auto done = std::make_shared<std::promise<CallResult>>();
  auto result = done->get_future();
  Payload payload;
  payload.value = std::move(args);
  shell_invoke(app, shell, name, std::move(payload), [done](CallResult r) { done->set_value(std::move(r)); });
  if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
    return CallResult::failure("test: no reply within 30 s");
  return result.get();
}

// HOME, XDG_CONFIG_HOME and ORDVANE_DATA_DIR pointed into a fresh folder.
class TempHome {
 public:
  // The environment belongs to the whole process, so the variables point into the folder of
  // whichever TempHome was built last.
  TempHome() {
    // The process id separates test programs running side by side, and the counter separates the
    // folders within one.
    root_ = std::filesystem::temp_directory_path() /
            ("ordvane-shell-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::remove_all(root_);
    home_ = root_ / "home" / "me";
    std::filesystem::create_directories(home_);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
    ::setenv("ORDVANE_DATA_DIR", (home_ / ".local/share/io.zuv.ordvane").c_str(), 1);
  }
  ~TempHome() { std::filesystem::remove_all(root_); }
  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& home() const { return home_; }
  // The same path as ORDVANE_DATA_DIR. The constructor creates only the home folder above it.
  std::filesystem::path data() const { return home_ / ".local/share/io.zuv.ordvane"; }

 private:
  // The static inside an inline function is one object for the whole program, so test sources that
  // include this header do not repeat a number.
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path root_, home_;
};

}  // namespace ordvane::testing_shell
