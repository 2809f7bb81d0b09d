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

struct TestResult {
  bool ok;
  json value;         // the result as a JSON value
  std::string text;   // the result as the transports send it
  std::string error;
};

// Runs one call through the dispatcher and waits for its answer.
inline TestResult call(App& app, const std::string& name, json args = json::object()) {
  std::promise<CallResult> done;
  auto fut = done.get_future();
  Payload p;
  p.value = std::move(args);
  invoke_handler(app, name, std::move(p), [&done](CallResult r) { done.set_value(std::move(r)); });
  CallResult r = fut.get();
  if (!r.ok) return {false, nullptr, {}, r.error};
  return {true, result_value(r.value), result_json_text(r.value), {}};
}

}  // namespace ordvane::testing
