/*
 * Builds TLS client contexts, either a fresh one for callers with their own certificates or a
 * default one created on first use and then shared under a lock.
 */
#include "net/tls.h"

#include <mutex>

#include <openssl/ssl.h>

#include <boost/asio/buffer.hpp>

namespace ordvane::net {

namespace asio = boost::asio;
namespace ssl = asio::ssl;

Outcome<std::shared_ptr<ssl::context>> make_tls_context(const std::string& extra_pem, const std::string& extra_file) {
  auto ctx = std::make_shared<ssl::context>(ssl::context::tls_client);
  boost::system::error_code ec;
  SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
  // Loaded into the same store as the extras below, which therefore add to the system's
  // authorities rather than replace them.
  ctx->set_default_verify_paths(ec);
  if (ec) return fail("TLS set-up failed: cannot load the system certificate store: " + ec.message());
  if (!extra_pem.empty()) {
    ctx->add_certificate_authority(asio::buffer(extra_pem), ec);
    if (ec) return fail("TLS set-up failed: extra certificate unreadable: " + ec.message());
  }
  if (!extra_file.empty()) {
    ctx->load_verify_file(extra_file, ec);
    if (ec) return fail("TLS set-up failed: extra certificate file unreadable: " + ec.message());
  }
  ctx->set_verify_mode(ssl::verify_peer);
  return ctx;
}

Outcome<std::shared_ptr<ssl::context>> tls_context(const std::string& extra_pem, const std::string& extra_file) {
  // A separate context keeps one caller's certificates from becoming trusted on connections that
  // use the shared one.
  if (!extra_pem.empty() || !extra_file.empty()) return make_tls_context(extra_pem, extra_file);
  static std::mutex mutex;
  static std::shared_ptr<ssl::context> shared;
  // Held while the context is made, so simultaneous first callers cannot create two.
  std::lock_guard lock(mutex);
  if (!shared) {
    auto made = make_tls_context({}, {});
    if (!made) return made;
    shared = made.value();
  }
  return shared;
}

}  // namespace ordvane::net
