// Shared pieces of the stream tests: a running App that records its events,
// and a capture of the module's log lines.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "lib/app.h"
#include "lib/test_app.h"
#include "zuv_ws/log.h"

namespace ordvane::testing {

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

inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Log lines of one module while it lives (message text only).
class LogCapture {
 public:
  explicit LogCapture(spdlog::logger& logger) : logger_(logger) {
    sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4096);
    sink_->set_pattern("%l %v");
    logger_.sinks().push_back(sink_);
  }
  ~LogCapture() {
    auto& s = logger_.sinks();
    s.erase(std::remove(s.begin(), s.end(), sink_), s.end());
  }
  std::vector<std::string> lines() const { return sink_->last_formatted(); }
  bool has(const std::string& text) const {
    for (const auto& l : lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  spdlog::logger& logger_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

}  // namespace ordvane::testing
