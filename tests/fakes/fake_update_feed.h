// A fake update feed on 127.0.0.1 (port 0): answers the updater's check with a
// scripted status and record, and serves the package; plus a minisign key pair
// made at test time to sign packages with.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ordvane::fakes {

class FakeUpdateFeed {
 public:
  FakeUpdateFeed();  // listens at once
  ~FakeUpdateFeed();
  FakeUpdateFeed(const FakeUpdateFeed&) = delete;
  FakeUpdateFeed& operator=(const FakeUpdateFeed&) = delete;

  std::string origin() const;  // http://127.0.0.1:PORT
  // The check under /api/v1/updater/... answers `status` with `body`.
  void set_check(unsigned status, std::string body);
  // GET /package answers these bytes.
  void set_package(std::string bytes);
  // The targets asked for so far.
  std::vector<std::string> requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// An Ed25519 key pair in minisign's formats.
class TestSigningKey {
 public:
  TestSigningKey();
  // Base64 of the public key file, as the updater's `pubkey` setting holds it.
  std::string pubkey_base64() const;
  // Base64 of a signature file for `data` ("ED": over its BLAKE2b-512 hash).
  std::string sign_base64(const std::string& data, bool prehashed = true) const;

 private:
  std::array<unsigned char, 8> key_id_{};
  std::array<unsigned char, 32> pk_{};
  std::array<unsigned char, 64> sk_{};
};

}  // namespace ordvane::fakes
