// The minisign reader: public keys, signature files and base64, as an update
// feed or a setting may hand them over.
#include <cstdint>
#include <string_view>

#include "shell/minisign.h"

using namespace ordvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)parse_minisign_key(text);
  (void)base64_decode(text);
  static const MinisignKey key = [] {
    MinisignKey k;
    k.key_id = {1, 2, 3, 4, 5, 6, 7, 8};
    for (unsigned i = 0; i < k.public_key.size(); ++i) k.public_key[i] = static_cast<unsigned char>(i);
    return k;
  }();
  (void)verify_minisign(key, text, "the package");
  return 0;
}
