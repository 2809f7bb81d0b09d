// Minisign signatures (Ed25519): the public key and signature files as the
// updater carries them, each the base64 of the file's text.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/outcome.h"

namespace ordvane {

struct MinisignKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> public_key{};
};

// From the base64 of the public key file ("untrusted comment: ..." then the key
// line), or from the key line itself.
Outcome<MinisignKey> parse_minisign_key(std::string_view text);

// Checks `data` against a signature file (its base64, or its text): the key id
// must match, the signature over the data (or over its BLAKE2b-512 hash for
// "ED" signatures) and the global signature over the trusted comment must hold.
Outcome<void> verify_minisign(const MinisignKey& key, std::string_view signature_file, std::string_view data);

// Standard base64 with padding; nothing on a malformed text.
std::optional<std::string> base64_decode(std::string_view text);
std::string base64_encode(std::string_view bytes);

}  // namespace ordvane
