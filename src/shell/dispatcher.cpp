#include "shell/dispatcher.h"

#include <string_view>

namespace ordvane {

namespace {
// The one key of a raw result's holder object. A byte that never occurs in
// UTF-8 leads it, so no result decoded from JSON text can look like one.
constexpr std::string_view kRawJsonKey = "\xC0raw-json";
}

json raw_json(std::string text) {
  // The text is moved into the value, not copied: big row arrays stay one buffer
  // from their writer to the transport.
  json holder = json::object();
  holder.get_ref<json::object_t&>().emplace(std::string(kRawJsonKey), json(std::move(text)));
  return holder;
}

bool is_raw_json(const json& value) {
  if (!value.is_object()) return false;
  const auto& obj = value.get_ref<const json::object_t&>();
  if (obj.size() != 1) return false;
  const auto& [key, text] = *obj.begin();
  return key == kRawJsonKey && text.is_string();
}

std::string result_json_text(const json& value) {
  if (is_raw_json(value)) return value.begin()->get_ref<const std::string&>();
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string result_json_text(json&& value) {
  if (is_raw_json(value)) return std::move(value.begin()->get_ref<std::string&>());
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

json result_value(const json& value) {
  if (!is_raw_json(value)) return value;
  return json::parse(value.begin()->get_ref<const std::string&>());
}

}  // namespace ordvane
