/*
 * Keeps named secrets in one encrypted file beside a random key file. Each public operation checks
 * libsodium and the name, takes the process-wide lock, loads the whole store into a Loaded record,
 * then reads it or changes it and writes the whole store back. The sealed file is a magic tag, a
 * nonce and the secretbox output, whose plain text is one JSON object of strings. A store that
 * cannot be opened is carried as a damage text: get reports it, set starts over from an empty map,
 * and remove does nothing.
 */
#include "secret_store/secret_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>
#include <sodium.h>

#include "core/fsutil.h"
#include "core/text.h"

namespace ordvane::secret_store {

namespace fs = std::filesystem;

namespace {

using Secrets = std::map<std::string, std::string, std::less<>>;
using Key = std::string;  // crypto_secretbox_KEYBYTES bytes

constexpr std::string_view kMagic = "ORDVSEC1";

// One store operation at a time within the process.
std::mutex g_mutex;

Outcome<void> ensure_sodium() {
  // The static runs sodium_init once, even with several threads, and keeps its result for the
  // process. It returns 1 when the library was ready already, so only a negative value is a
  // failure.
  static const int rc = sodium_init();
  if (rc < 0) return fail("Secret store unavailable: libsodium could not be initialised");
  return {};
}

// Only ENOENT counts as missing. lstat does not follow links, so a dangling link, or a folder that
// may not be searched, counts as present and goes on to the read instead of passing for a store
// not yet made.
bool missing(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) != 0 && errno == ENOENT;
}

// Wipes secrets from memory once they are no longer needed.
struct Wiped {
  // A reference, so declare the Wiped after its string: locals are destroyed in reverse order, and
  // the wipe must run while the string still exists.
  std::string& s;
  ~Wiped() { sodium_memzero(s.data(), s.size()); }
};

Outcome<Key> read_key(const fs::path& path) {
  auto bytes = read_whole_file(path);
  if (!bytes) return fail("its key file cannot be read: " + bytes.error());
  if (bytes->size() != crypto_secretbox_KEYBYTES) {
    sodium_memzero(bytes->data(), bytes->size());
    return fail("its key file is damaged");
  }
  return std::move(bytes).value();
}

Outcome<Key> new_key(const fs::path& path) {
  Key key(crypto_secretbox_KEYBYTES, '\0');
  randombytes_buf(key.data(), key.size());
  if (auto w = write_file_atomic(path, key, 0600); !w) {
    sodium_memzero(key.data(), key.size());
    return fail("Secret store key file cannot be written: " + w.error());
  }
  return key;
}

Outcome<Secrets> open_sealed(const std::string& sealed, const Key& key) {
  const std::size_t head = kMagic.size() + crypto_secretbox_NONCEBYTES;
  // The lengths are 8 + 24 + 16, so anything under 48 bytes is refused; without this check the
  // subtraction for plain could wrap around. A 50-byte file leaves 2 bytes of text, enough for
  // "{}".
  if (sealed.size() < head + crypto_secretbox_MACBYTES || std::string_view(sealed).substr(0, kMagic.size()) != kMagic)
    return fail("the file is not a sealed store");
  std::string plain(sealed.size() - head - crypto_secretbox_MACBYTES, '\0');
  Wiped wipe{plain};
  const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data() + kMagic.size());
  const auto* box = reinterpret_cast<const unsigned char*>(sealed.data() + head);
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), box, sealed.size() - head, nonce,
                                 reinterpret_cast<const unsigned char*>(key.data())) != 0)
    return fail("its content does not open with the key file");
  auto doc = nlohmann::json::parse(plain, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return fail("its content is not a record of secrets");
  Secrets out;
  for (auto& [name, value] : doc.items()) {
    if (!value.is_string()) return fail("its content is not a record of secrets");
    out.emplace(name, value.get<std::string>());
  }
  return out;
}

std::string seal(const Secrets& secrets, const Key& key) {
  nlohmann::json doc = nlohmann::json::object();
  for (const auto& [name, value] : secrets) doc[name] = value;
  std::string plain = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  Wiped wipe{plain};
  std::string out(kMagic);
  out.resize(kMagic.size() + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
  auto* nonce = reinterpret_cast<unsigned char*>(out.data() + kMagic.size());
  // A fresh nonce for each save: repeating one under the same key would expose relations between
  // the two texts.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), nonce, reinterpret_cast<const unsigned char*>(key.data()));
  return out;
}

std::string damaged(const std::string& why) {
  return "Secret store is damaged (" + why + "); it reads as empty until a secret is saved again";
}

// The stored secrets and the key, or the reason the store reads as empty.
struct Loaded {
  Secrets secrets;
  std::optional<Key> key;      // usable key file, when there is one
  std::optional<std::string> damage;
  ~Loaded() {
    if (key) sodium_memzero(key->data(), key->size());
    for (auto& [n, v] : secrets) sodium_memzero(v.data(), v.size());
  }
};

// Fills out instead of returning it. The key is loaded even when no store exists, so that a later
// save can reuse it, and a bad key counts as damage only once there is a store to open: with
// neither file, the result is simply empty.
void load(const fs::path& key_path, const fs::path& store_path, Loaded& out) {
  auto key = missing(key_path) ? Outcome<Key>(fail("its key file is missing")) : read_key(key_path);
  if (key) out.key = std::move(key).value();
  if (missing(store_path)) return;
  auto sealed = read_whole_file(store_path);
  if (!sealed) {
    out.damage = "it cannot be read: " + sealed.error();
    return;
  }
  if (!out.key) {
    out.damage = key.error();
    return;
  }
  auto opened = open_sealed(*sealed, *out.key);
  if (!opened) {
    out.damage = opened.error();
    return;
  }
  out.secrets = std::move(opened).value();
}

Outcome<void> save(const fs::path& dir, const fs::path& key_path, const fs::path& store_path, Loaded& state) {
  if (auto made = create_folders(dir); !made) return fail("Secret store folder cannot be created: " + made.error());
  // The new key is written out before anything is sealed with it; if that write fails, the store
  // file is left untouched.
  if (!state.key) {
    auto key = new_key(key_path);
    if (!key) return fail(key.error());
    state.key = std::move(key).value();
  }
  std::string sealed = seal(state.secrets, *state.key);
  if (auto w = write_file_atomic(store_path, sealed, 0600); !w) return fail("Secret store cannot be written: " + w.error());
  return {};
}

Outcome<void> check_name(std::string_view name) {
  if (name.empty()) return fail("Secret name must not be empty");
  if (!is_valid_utf8(name)) return fail("Secret name must be UTF-8 text");
  return {};
}

}  // namespace

Outcome<std::optional<std::string>> SecretStore::get(std::string_view name) const {
  if (auto ok = ensure_sodium(); !ok) return fail(ok.error());
  if (auto ok = check_name(name); !ok) return fail(ok.error());
  std::lock_guard lock(g_mutex);
  Loaded state;
  load(key_path(), store_path(), state);
  if (state.damage) return fail(damaged(*state.damage));
  auto it = state.secrets.find(name);
  if (it == state.secrets.end()) return std::optional<std::string>();
  return std::optional<std::string>(it->second);
}

Outcome<void> SecretStore::set(std::string_view name, std::string_view value) const {
  if (auto ok = ensure_sodium(); !ok) return ok;
  if (auto ok = check_name(name); !ok) return ok;
  if (!is_valid_utf8(value)) return fail("Secret value must be UTF-8 text");
  // Held from load to save, or two calls could load the same state and the later save would drop
  // the earlier one's change.
  std::lock_guard lock(g_mutex);
  Loaded state;
  load(key_path(), store_path(), state);
  if (state.damage) state.secrets.clear();
  state.secrets.insert_or_assign(std::string(name), std::string(value));
  return save(dir_, key_path(), store_path(), state);
}

Outcome<void> SecretStore::remove(std::string_view name) const {
  if (auto ok = ensure_sodium(); !ok) return ok;
  if (auto ok = check_name(name); !ok) return ok;
  std::lock_guard lock(g_mutex);
  Loaded state;
  load(key_path(), store_path(), state);
  if (state.damage) return {};
  auto it = state.secrets.find(name);
  if (it == state.secrets.end()) return {};
  // erase would free the value's memory with its bytes intact, so they are overwritten first;
  // ~Loaded no longer reaches an erased entry.
  sodium_memzero(it->second.data(), it->second.size());
  state.secrets.erase(it);
  return save(dir_, key_path(), store_path(), state);
}

}  // namespace ordvane::secret_store
