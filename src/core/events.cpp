/*
 * Checks event names against a fixed ASCII set and serialises payloads to compact JSON, which emit
 * hands on to the sink's own emit_json_text.
 */
#include "core/events.h"

#include <algorithm>

namespace ordvane {

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

Outcome<void> EventSink::emit(std::string_view name, const json& payload) {
  // The replace handler writes U+FFFD for invalid UTF-8, where dump would otherwise throw.
  return emit_json_text(name, payload.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace ordvane
