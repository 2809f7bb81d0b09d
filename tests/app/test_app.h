// A running App for tests, with a fresh data folder.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/commands.h"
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

// The events an App emits while this lives, parsed.
struct Event {
  std::string name;
  std::string text;
  json payload;
};

class EventLog {
 public:
  explicit EventLog(App& app) : app_(app) {
    id_ = app.add_listener([this](const std::string& n, const std::string& p) {
      std::lock_guard lock(mutex_);
      events_.push_back({n, p, json::parse(p)});
    });
  }
  ~EventLog() { app_.remove_listener(id_); }

  std::vector<Event> named(const std::string& name) const {
    std::lock_guard lock(mutex_);
    std::vector<Event> out;
    for (const auto& e : events_)
      if (e.name == name) out.push_back(e);
    return out;
  }
  std::size_t count(const std::string& name) const { return named(name).size(); }
  std::vector<Event> all() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  App& app_;
  int id_ = 0;
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

// Waits (up to `limit`) until `done` holds; checks every millisecond.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace ordvane::testing
