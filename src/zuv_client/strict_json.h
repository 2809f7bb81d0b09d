// JSON parsing that refuses an object key given twice (nlohmann keeps the last).
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "core/outcome.h"

namespace ordvane::zuv_client {

// One JSON value with only whitespace around it; a repeated key anywhere fails,
// and so does nesting deeper than 128 levels.
Outcome<nlohmann::json> parse_json_strict(std::string_view text);

}  // namespace ordvane::zuv_client
