/*
 * Checks nesting depth, parses text into a simdjson DOM with parser errors turned into failure
 * text, and words element types for messages.
 */
#include "economic_calendar/strict_json.h"

#include "core/json_guard.h"

namespace ordvane::economic_calendar::strict {

Outcome<Element> Document::parse(std::string_view text) {
  if (json_too_deep(text)) return fail(too_deep_text());
  // The next parse reuses these buffers, so elements from an earlier call must no longer be used.
  input_ = simdjson::padded_string(text);
  Element root;
  if (auto err = parser_.parse(input_).get(root)) return fail(simdjson::error_message(err));
  return root;
}

std::string_view type_name(Type t) {
  switch (t) {
    case Type::ARRAY: return "an array";
    case Type::OBJECT: return "an object";
    case Type::INT64:
    case Type::UINT64:
    case Type::DOUBLE: return "a number";
    case Type::STRING: return "a string";
    case Type::BOOL: return "a boolean";
    case Type::NULL_VALUE: return "null";
  }
  return "a value";
}

}  // namespace ordvane::economic_calendar::strict
