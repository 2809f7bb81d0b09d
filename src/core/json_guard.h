// Guards for JSON and MessagePack that come from outside: a bound on nesting
// (nlohmann's copy, comparison and writing recurse once per level, so a deep
// document would exhaust the stack), and a parse of command arguments that
// notes every key given twice in one object.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/outcome.h"

namespace ordvane {

// Arrays and objects may nest this deep, no deeper.
inline constexpr std::size_t kMaxJsonDepth = 128;

// The text of the refusal: "nested deeper than 128 levels".
std::string too_deep_text();

// Whether a JSON text opens more than `max` arrays or objects inside one
// another. A linear scan that skips strings; it builds nothing, so it may run
// on any text before a parser does.
bool json_too_deep(std::string_view text, std::size_t max = kMaxJsonDepth);

// The same for MessagePack bytes (arrays and maps; every value in sequence).
// Truncated or malformed bytes are not judged here: the parser refuses them.
bool msgpack_too_deep(std::string_view bytes, std::size_t max = kMaxJsonDepth);

// nlohmann's parse and from_msgpack with the nesting bound checked first:
// "nested deeper than 128 levels", or a malformed document's
// "invalid JSON" / "invalid MessagePack".
Outcome<nlohmann::json> parse_json_bounded(std::string_view text);
Outcome<nlohmann::json> parse_msgpack_bounded(std::string_view bytes);

// A key given twice in one object, by its path from the root: object keys and
// array positions (as decimal text), the repeated key last.
using KeyPath = std::vector<std::string>;

struct ArgsText {
  nlohmann::json value;           // the last of repeated keys kept, as nlohmann does
  std::vector<KeyPath> repeated;  // in document order
};

// Parses the JSON text of a call's arguments: nesting bounded, repeated keys
// noted. Fails with "nested deeper than 128 levels" or "invalid JSON".
Outcome<ArgsText> parse_args_text(std::string_view text);

}  // namespace ordvane
