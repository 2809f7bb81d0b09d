/*
 * Reads minisign keys and signature files and checks data against them with libsodium. Key and
 * signature texts both pass through file_text, which undoes an outer base64 layer, and then
 * through lines_of and base64_decode for the lines inside. verify_minisign checks layout,
 * algorithm and key id first, then the signature over the data, and last the second signature that
 * ties the trusted comment to the first.
 */
#include "shell/minisign.h"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

namespace ordvane {

namespace {

bool sodium_ready() {
  // The static makes initialisation happen once, even with several threads. sodium_init returns 1
  // when the library was already set up, hence the test for >= 0.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    // A last line without a newline is kept, and a final newline adds no empty line: "a\n" gives
    // one line, "a\n\nb" gives three.
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
    start = end + 1;
  }
  return out;
}

// The text itself when it already has the file's comment line, else its base64 decoding.
std::string file_text(std::string_view text) {
  if (text.starts_with("untrusted comment:")) return std::string(text);
  std::string compact;
  // The decoder is told to ignore no characters, so line breaks and spaces in wrapped base64 must
  // go first.
  for (char c : text)
    if (c != '\n' && c != '\r' && c != ' ') compact.push_back(c);
  auto decoded = base64_decode(compact);
  return decoded ? *decoded : std::string(text);
}

}  // namespace

std::optional<std::string> base64_decode(std::string_view text) {
  if (!sodium_ready()) return std::nullopt;
  // Four characters give three bytes; the extra 3 leave room for an incomplete group. 56
  // characters reserve 45 bytes, and `len` then cuts the result to the 42 decoded.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  // With no end pointer passed, leftover characters after the base64 make the call fail instead of
  // being ignored.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

std::string base64_encode(std::string_view bytes) {
  sodium_ready();
  // The computed length includes the terminating zero: 3 bytes need 5 characters here, and the
  // resize below leaves 4.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

Outcome<MinisignKey> parse_minisign_key(std::string_view text) {
  std::string whole = file_text(text);
  std::string key_line;
  for (const auto& line : lines_of(whole))
    if (!line.empty() && !line.starts_with("untrusted comment:")) {
      key_line = line;
      break;
    }
  auto raw = base64_decode(key_line);
  // The 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key. This check must
  // come before the copies, which rely on those offsets.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd')
    return fail("the update public key is not a minisign Ed25519 key");
  MinisignKey k;
  std::memcpy(k.key_id.data(), raw->data() + 2, 8);
  std::memcpy(k.public_key.data(), raw->data() + 10, 32);
  return k;
}

Outcome<void> verify_minisign(const MinisignKey& key, std::string_view signature_file, std::string_view data) {
  if (!sodium_ready()) return fail("the signature library cannot start");
  auto lines = lines_of(file_text(signature_file));
  // The order is fixed: comment, signature, trusted comment, global signature. Lines after the
  // fourth are ignored.
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with("trusted comment: "))
    return fail("the update signature is malformed");
  auto sig = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature; the global
  // signature has no such prefix.
  if (!sig || sig->size() != 74 || !global || global->size() != 64) return fail("the update signature is malformed");
  bool hashed;
  if (sig->compare(0, 2, "Ed") == 0) hashed = false;
  else if (sig->compare(0, 2, "ED") == 0) hashed = true;
  else return fail("the update signature uses an unknown algorithm");
  // Comparing ids first gives a wrong key its own message instead of a plain mismatch.
  if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0)
    return fail("the update is signed with another key than the configured one");
  const auto* signature = reinterpret_cast<const unsigned char*>(sig->data() + 10);
  int bad;
  if (hashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    bad = crypto_sign_verify_detached(signature, digest, sizeof digest, key.public_key.data());
  } else {
    bad = crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                      key.public_key.data());
  }
  if (bad) return fail("the update signature does not match the package");
  std::string trusted = lines[2].substr(std::strlen("trusted comment: "));
  // The global signature covers the 64 signature bytes followed by the comment without its prefix,
  // so changing only the comment fails here although the data still matches.
  std::string signed_part = sig->substr(10, 64) + trusted;
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size(),
                                  key.public_key.data()))
    return fail("the update signature's trusted comment does not match");
  return {};
}

}  // namespace ordvane
