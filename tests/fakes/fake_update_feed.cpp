/*
 * Serves a scripted update check and package over HTTP on loopback, and creates random keys that
 * sign data in minisign's format. One thread takes connections in turn, one request each; the test
 * thread changes the replies and reads the request log under a shared mutex. On the signing side,
 * the key id made with the key pair goes into both the public key and the signatures, which ties
 * them together.
 */
#include "fakes/fake_update_feed.h"

#include <sodium.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "shell/minisign.h"

namespace ordvane::fakes {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

struct FakeUpdateFeed::Impl {
  asio::io_context ioc;
  // Bound during construction, so origin() knows the port before the serving thread starts.
  tcp::acceptor acceptor{ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  mutable std::mutex mutex;
  unsigned check_status = 204;
  std::string check_body;
  std::string package;
  std::vector<std::string> requests;
  std::atomic<bool> stopping{false};
  std::thread thread;

  void serve() {
    while (!stopping) {
      boost::system::error_code ec;
      tcp::socket socket(ioc);
      acceptor.accept(socket, ec);
      // The connection that wakes the accept during shutdown ends here, unread and unrecorded.
      if (ec || stopping) return;
      boost::beast::flat_buffer buffer;
      http::request<http::string_body> req;
      http::read(socket, buffer, req, ec);
      if (ec) continue;
      http::response<http::string_body> res;
      res.version(11);
      res.keep_alive(false);
      std::string target(req.target());
      {
        // Held only while the response is built, so a slow client does not block the test thread's
        // setters.
        std::lock_guard lock(mutex);
        requests.push_back(target);
        if (target.starts_with("/api/v1/updater/")) {
          res.result(check_status);
          res.body() = check_body;
          res.set(http::field::content_type, "application/json");
        } else if (target == "/package") {
          res.result(http::status::ok);
          res.body() = package;
          res.set(http::field::content_type, "application/octet-stream");
        } else {
          res.result(http::status::not_found);
        }
      }
      res.prepare_payload();
      http::write(socket, res, ec);
      socket.shutdown(tcp::socket::shutdown_both, ec);
    }
  }
};

FakeUpdateFeed::FakeUpdateFeed() : impl_(std::make_unique<Impl>()) {
  impl_->thread = std::thread([this] { impl_->serve(); });
}

FakeUpdateFeed::~FakeUpdateFeed() {
  // Must be set before the poke below, or the thread would treat that connection as a request and
  // wait for data.
  impl_->stopping = true;
  boost::system::error_code ec;
  // Wake the blocking accept with one last connection.
  tcp::socket poke(impl_->ioc);
  poke.connect(impl_->acceptor.local_endpoint(), ec);
  impl_->thread.join();
}

std::string FakeUpdateFeed::origin() const {
  return "http://127.0.0.1:" + std::to_string(impl_->acceptor.local_endpoint().port());
}

void FakeUpdateFeed::set_check(unsigned status, std::string body) {
  std::lock_guard lock(impl_->mutex);
  impl_->check_status = status;
  impl_->check_body = std::move(body);
}

void FakeUpdateFeed::set_package(std::string bytes) {
  std::lock_guard lock(impl_->mutex);
  impl_->package = std::move(bytes);
}

std::vector<std::string> FakeUpdateFeed::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

TestSigningKey::TestSigningKey() {
  // Only a negative result is a failure; libsodium returns 1 when it was already initialised.
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
  crypto_sign_keypair(pk_.data(), sk_.data());
  randombytes_buf(key_id_.data(), key_id_.size());
}

// Joins algorithm tag, key id and public key, encodes them as the second line of a key file, then
// encodes the whole file once more.
std::string TestSigningKey::pubkey_base64() const {
  std::string raw = "Ed";
  raw.append(reinterpret_cast<const char*>(key_id_.data()), key_id_.size());
  raw.append(reinterpret_cast<const char*>(pk_.data()), pk_.size());
  std::string file = "untrusted comment: minisign public key test\n" + base64_encode(raw) + "\n";
  return base64_encode(file);
}

// Prehashed mode signs a 64-byte BLAKE2b digest and is tagged "ED"; otherwise the data itself is
// signed, with the tag "Ed".
std::string TestSigningKey::sign_base64(const std::string& data, bool prehashed) const {
  unsigned char sig[64];
  if (prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    crypto_sign_detached(sig, nullptr, digest, sizeof digest, sk_.data());
  } else {
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(data.data()), data.size(), sk_.data());
  }
  std::string raw = prehashed ? "ED" : "Ed";
  raw.append(reinterpret_cast<const char*>(key_id_.data()), key_id_.size());
  raw.append(reinterpret_cast<const char*>(sig), sizeof sig);
  std::string trusted = "timestamp:1700000000\tfile:ordvane";
  // The second signature covers the first one plus the trusted comment, so a change to the comment
  // alone breaks verification.
  std::string global_msg = std::string(reinterpret_cast<const char*>(sig), sizeof sig) + trusted;
  unsigned char global[64];
  crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_msg.data()), global_msg.size(),
                       sk_.data());
  std::string file = "untrusted comment: signature from minisign secret key\n" + base64_encode(raw) +
                     "\ntrusted comment: " + trusted + "\n" +
                     base64_encode(std::string(reinterpret_cast<const char*>(global), sizeof global)) + "\n";
  return base64_encode(file);
}

}  // namespace ordvane::fakes
