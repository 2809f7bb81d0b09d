/*
 * Parses a document in one pass while a callback records the keys of the objects still open, then
 * reports excess depth, bad syntax or a repeated key as a failed outcome rather than an exception.
 */
#include "zuv_client/strict_json.h"

#include <set>
#include <string>
#include <vector>

#include "core/json_guard.h"

namespace ordvane::zuv_client {

Outcome<nlohmann::json> parse_json_strict(std::string_view text) {
  using json = nlohmann::json;
  if (json_too_deep(text)) return fail(too_deep_text());
  // One key set per open object, innermost last: {"a":{"a":1}} passes, while {"a":1,"a":2} sets
  // the flag.
  std::vector<std::set<std::string>> open;
  bool duplicate = false;
  json::parser_callback_t cb = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start: open.emplace_back(); break;
      case json::parse_event_t::object_end:
        if (!open.empty()) open.pop_back();
        break;
      case json::parse_event_t::key:
        if (!open.empty() && !open.back().insert(parsed.get<std::string>()).second) duplicate = true;
        break;
      default: break;
    }
    return true;
  };
  json v = json::parse(text.begin(), text.end(), cb, false);
  if (v.is_discarded()) return fail("invalid JSON");
  if (duplicate) return fail("duplicate key");
  return v;
}

}  // namespace ordvane::zuv_client
