// The .env reader, with a few names defined outside the file.
#include <cstdint>
#include <optional>
#include <string>

#include "core/dotenv.h"

using namespace ordvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // Two names resolve, one of them to 1000 characters so that a substitution can grow the text a
  // lot; every other name is undefined.
  auto lookup = [](const std::string& name) -> std::optional<std::string> {
    if (name == "HOME") return std::string("/home/user");
    if (name == "LONG") return std::string(1000, 'x');
    return std::nullopt;
  };
  DotenvParse parsed = parse_dotenv(text, lookup);
  // Reads the size of every key and value parsed.
  std::size_t total = 0;
  for (const auto& [k, v] : parsed.vars) total += k.size() + v.size();
  (void)total;
  return 0;
}
