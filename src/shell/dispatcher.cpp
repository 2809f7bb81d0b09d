#include "shell/dispatcher.h"

#include <cstdint>
#include <vector>

namespace ordvane {

namespace {
constexpr std::uint64_t kRawJsonSubtype = 0x4A;
}

json raw_json(std::string text) {
  return json::binary(std::vector<std::uint8_t>(text.begin(), text.end()), kRawJsonSubtype);
}

bool is_raw_json(const json& value) {
  return value.is_binary() && value.get_binary().has_subtype() && value.get_binary().subtype() == kRawJsonSubtype;
}

std::string result_json_text(const json& value) {
  if (is_raw_json(value)) {
    const auto& b = value.get_binary();
    return std::string(b.begin(), b.end());
  }
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

json result_value(const json& value) {
  if (!is_raw_json(value)) return value;
  return json::parse(result_json_text(value));
}

}  // namespace ordvane
