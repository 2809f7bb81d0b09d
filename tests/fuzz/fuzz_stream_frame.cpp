// The stream frame handler: any text a stream server sends is turned into at
// most one event whose payload is valid JSON, or dropped; nothing escapes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lib/app.h"
#include "zuv_ws/frames.h"

using namespace ordvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static App* app = [] {
    auto* a = new App(Context{}, 1);
    a->add_listener([](const std::string&, const std::string& payload) {
      if (nlohmann::json::parse(payload, nullptr, false).is_discarded()) std::abort();
    });
    return a;
  }();
  zuv_ws::handle_ws_text(*app, std::string_view(reinterpret_cast<const char*>(data), size), "zuv");
  return 0;
}
