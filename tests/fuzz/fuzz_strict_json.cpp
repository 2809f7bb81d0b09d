// The strict JSON readers (repeated keys refused) and the nesting guards: what
// a guard lets through is never deeper than the bound, and the JSON guard
// refuses exactly the documents that are deeper.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "economic_calendar/strict_json.h"
#include "core/json_guard.h"
#include "zuv_client/strict_json.h"

using namespace ordvane;
using json = nlohmann::json;

namespace {

// Without recursion: the documents may be deep.
std::size_t depth_of(const json& root) {
  std::size_t deepest = 0;
  std::vector<std::pair<const json*, std::size_t>> todo{{&root, 0}};
  while (!todo.empty()) {
    auto [v, d] = todo.back();
    todo.pop_back();
    if (!v->is_structured()) continue;
    deepest = std::max(deepest, d + 1);
    for (const auto& child : *v) todo.push_back({&child, d + 1});
  }
  return deepest;
}

void check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  json plain = json::parse(text, nullptr, false);
  if (!plain.is_discarded()) check(json_too_deep(text) == (depth_of(plain) > kMaxJsonDepth));

  if (auto v = parse_json_bounded(text)) check(depth_of(*v) <= kMaxJsonDepth);
  if (auto a = parse_args_text(text)) {
    check(depth_of(a->value) <= kMaxJsonDepth);
    check(a->value == plain);
  }
  if (auto s = zuv_client::parse_json_strict(text)) check(depth_of(*s) <= kMaxJsonDepth);
  if (auto m = parse_msgpack_bounded(text)) check(depth_of(*m) <= kMaxJsonDepth);

  economic_calendar::strict::Document doc;
  if (auto root = doc.parse(text); root && root->is_object())
    (void)economic_calendar::strict::each_member(economic_calendar::strict::as_object(*root),
                                                 [](std::string_view, auto) { return Outcome<void>{}; });
  return 0;
}
