// A running App for tests, with a fresh data folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include "lib/app.h"
#include "lib/commands.h"
#include "shell/context.h"

namespace ordvane::testing {

inline std::filesystem::path fresh_dir(const std::string& tag) {
  auto base = std::filesystem::temp_directory_path() /
              ("ordvane-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
  std::filesystem::remove_all(base);
  std::filesystem::create_directories(base);
  return base;
}

inline Context test_context() { return generate_context(embedded_assets()); }

// Runs one call through the dispatcher and waits for its answer.
inline CallResult call(App& app, const std::string& name, json args = json::object()) {
  std::promise<CallResult> done;
  auto fut = done.get_future();
  Payload p;
  p.value = std::move(args);
  invoke_handler(app, name, std::move(p), [&done](CallResult r) { done.set_value(std::move(r)); });
  return fut.get();
}

}  // namespace ordvane::testing
