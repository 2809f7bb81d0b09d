// The command argument decoder over a call's JSON text, as the transports hand
// it over: every argument kind, and the accessors of what was decoded.
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/args.h"
#include "core/json_guard.h"
#include "core/outcome.h"

using namespace ordvane;

// Tries one parsed payload against every spec set below, so the same input meets required,
// optional and list arguments. Text that does not parse is skipped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::vector<ArgSpec>> commands = {
      {{"symbol", ArgType::Text}, {"interval", ArgType::Text}, {"startMs", ArgType::I64}, {"endMs", ArgType::I64},
       {"cacheBust", ArgType::OptU64}, {"exchange", ArgType::OptText}},
      {{"connector", ArgType::Text}, {"levels", ArgType::OptU32}, {"from", ArgType::OptI64}},
      {{"subs", ArgType::StreamSubs}},
      {{"subs", ArgType::IntegritySubs}},
  };
  auto parsed = parse_args_text(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  Payload payload;
  payload.value = std::move(parsed->value);
  payload.repeated = std::move(parsed->repeated);
  for (const auto& specs : commands) {
    // A CommandError is an accepted way to refuse the input, and the next spec set is tried. Any
    // other exception escapes and ends the run as a finding.
    try {
      Args a = decode_args("fuzz", specs, payload);
      for (const auto& s : specs) {
        // Each key is read with the accessor that matches its declared type.
        switch (s.type) {
          case ArgType::Text: (void)a.text(s.key); break;
          case ArgType::OptText: (void)a.opt_text(s.key); break;
          case ArgType::I64: (void)a.i64(s.key); break;
          case ArgType::OptI64: (void)a.opt_i64(s.key); break;
          case ArgType::OptU64: (void)a.opt_u64(s.key); break;
          case ArgType::OptU32: (void)a.opt_u32(s.key); break;
          case ArgType::StreamSubs:
          case ArgType::IntegritySubs:
            // get<std::string>() throws a JSON type error for a non-string, which the catch does
            // not cover. This checks that decoded subscription items hold only string values.
            for (const auto& item : a.list(s.key))
              for (const auto& [k, v] : item.items()) (void)v.get<std::string>();
            break;
        }
      }
    } catch (const CommandError&) {
    }
  }
  return 0;
}
