// Events for the interface: a name and a JSON payload. Modules emit them into a
// sink; the application delivers them to every transport.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/outcome.h"

namespace ordvane {

using json = nlohmann::json;

// An event name holds only ASCII letters and digits, `-`, `/`, `:` and `_`.
bool is_valid_event_name(std::string_view name);

class EventSink {
 public:
  virtual ~EventSink() = default;

  // The payload is serialised once; a map payload (nlohmann's default object)
  // comes out with its keys sorted.
  Outcome<void> emit(std::string_view name, const json& payload);
  // For payload records written in their declared order by the caller.
  virtual Outcome<void> emit_json_text(std::string_view name, std::string payload_json) = 0;
};

}  // namespace ordvane
