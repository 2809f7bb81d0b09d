// What the shell reaches the application through: its commands by name, and
// what the plugins and transports need besides (the built context, the
// runtime, the events). The run routine hands the application over as one;
// the shell knows nothing else of it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/events.h"
#include "core/executor.h"
#include "shell/context.h"

namespace ordvane {

using json = nlohmann::json;

// The payload of one call: a JSON value, or raw bytes.
struct Payload {
  json value = json::object();
  bool is_bytes = false;
  // Keys that the call's JSON text gave twice in one object, by path (the
  // transports note them while parsing; the value keeps the last).
  std::vector<std::vector<std::string>> repeated = {};
};

struct CallResult {
  bool ok = true;
  json value;         // on success
  std::string error;  // on failure
  static CallResult success(json v) { return {true, std::move(v), {}}; }
  static CallResult failure(std::string e) { return {false, nullptr, std::move(e)}; }
};

// Called exactly once per call, from whichever thread finished it.
using Reply = std::function<void(CallResult)>;

// A result already written as JSON text (records in their declared key order,
// big row arrays written without a DOM). It travels to the transports as it is.
json raw_json(std::string text);
bool is_raw_json(const json& value);
// The JSON text of a result as the transports send it; from a value given up,
// a raw text is moved out rather than copied.
std::string result_json_text(const json& value);
std::string result_json_text(json&& value);
// A result as a JSON value (raw text parsed), for callers inside the backend.
json result_value(const json& value);

// An event listener gets the event name and the payload as JSON text.
using EventListener = std::function<void(const std::string& name, const std::string& payload_json)>;

class Dispatcher : public EventSink {
 public:
  virtual const Context& context() const = 0;
  // The asynchronous runtime, for the plugins' calls that may wait.
  virtual Executor executor() = 0;
  // Every event emitted goes to every listener (each transport adds one).
  virtual int add_listener(EventListener listener) = 0;
  virtual void remove_listener(int id) = 0;
  // Runs one of the application's commands; `reply` gets its answer, or
  // "Command {} not found" for a name the application does not hold.
  virtual void invoke(const std::string& name, Payload payload, Reply reply) = 0;
};

}  // namespace ordvane
