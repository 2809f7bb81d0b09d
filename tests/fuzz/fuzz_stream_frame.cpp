// The stream frame handler: any text a stream server sends is turned into at
// most one event whose payload is valid JSON, or dropped; nothing escapes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/events.h"
#include "zuv_ws/frames.h"

using namespace ordvane;

namespace {

// Every event the handler emits must carry a payload that parses.
struct CheckingSink final : EventSink {
  Outcome<void> emit_json_text(std::string_view, std::string payload) override {
    if (nlohmann::json::parse(payload, nullptr, false).is_discarded()) std::abort();
    return {};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static CheckingSink sink;
  zuv_ws::handle_ws_text(sink, std::string_view(reinterpret_cast<const char*>(data), size), "zuv");
  return 0;
}
