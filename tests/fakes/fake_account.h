// The account service and the update feed that the fake market-data server
// answers on its one origin, with test-only control paths:
//   /api/v1/workspaces[/{id}]   GET, PUT {name, config}, DELETE; Bearer token required
//   GET  /__fake/account/requests  every workspace request so far: [{method, path, body}]
//   POST /__fake/account/fail      {"status": N, "times": K} or {"drop": true, "times": K}
//   /api/v1/updater/{target}/{arch}/{current}   204, or the release set below
//   POST /__fake/update            {version, notes, pub_date, package_path}
//   GET  /__fake/update/package, GET /__fake/update/pubkey
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_update_feed.h"
#include "fakes/http_server.h"

namespace ordvane::fakes {

class FakeAccountService {
 public:
  explicit FakeAccountService(std::string token) : token_(std::move(token)) {}

  // The answer when the request is on one of these paths, else nothing.
  // `origin` is the server's own, for the package address of a release.
  std::optional<FakeReply> handle(const FakeRequest& q, const std::string& origin);

  // Base64 of the minisign public key that releases are signed with.
  std::string pubkey_base64() const { return key_.pubkey_base64(); }

 private:
  FakeReply workspaces(const FakeRequest& q);
  FakeReply set_failure(const FakeRequest& q);
  FakeReply set_release(const FakeRequest& q, const std::string& origin);

  const std::string token_;
  const TestSigningKey key_;  // made at start
  std::mutex mutex_;
  std::map<std::string, nlohmann::json> records_;  // by workspace id
  std::vector<nlohmann::json> requests_;
  std::deque<std::optional<int>> failures_;  // a status, or nothing for a dropped connection
  std::optional<nlohmann::json> release_;
  std::string package_;
};

}  // namespace ordvane::fakes
