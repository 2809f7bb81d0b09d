/*
 * Plays an account service with stored workspaces and a signed update feed, all in memory, and
 * lets tests steer both over HTTP. handle picks the route; workspaces logs each request, then
 * plays a queued failure if there is one, and only then checks the token and touches the records.
 * set_release reads and signs a package file, and the updater and package paths serve it until
 * another release replaces it. One mutex guards the log, records, failures and release.
 */
#include "fakes/fake_account.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "core/fsutil.h"

namespace ordvane::fakes {

using json = nlohmann::json;

namespace {

constexpr std::string_view kWorkspaces = "/api/v1/workspaces";

// Now as 2026-01-02T03:04:05.678Z.
std::string now_iso_millis() {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  // Uses UTC, as the trailing Z promises, and fills a local struct instead of the static one that
  // gmtime shares between threads.
  gmtime_r(&secs, &tm);
  char text[64];  // room for any int the format could print
  // tm_year counts from 1900 and tm_mon from 0, hence the additions. The milliseconds are the
  // remainder: a count ending in 5678 prints 678 after the dot.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
  return text;
}

FakeReply status_only(int status) {
  FakeReply r;
  r.status = status;
  return r;
}

FakeReply error_json(int status, const std::string& message) {
  return FakeReply::json(json{{"error", message}}.dump(), status);
}

// The next path segment after `prefix` ("" for the prefix itself), or nothing
// for a path outside it.
std::optional<std::string> tail_of(std::string_view path, std::string_view prefix) {
  if (path == prefix) return std::string();
  // The size check comes first, so that the index stays inside the path. "/api/v1/workspaces/"
  // with nothing after the slash is refused, as is "/api/v1/workspacesX".
  if (!path.starts_with(prefix) || path.size() <= prefix.size() + 1 || path[prefix.size()] != '/')
    return std::nullopt;
  // Returns all that follows the slash, so "a/b" can come back; workspaces answers that with 404.
  return std::string(path.substr(prefix.size() + 1));
}

}  // namespace

std::optional<FakeReply> FakeAccountService::handle(const FakeRequest& q, const std::string& origin) {
  // Tests whether there is a tail, not its text: the bare prefix gives an empty string and still
  // matches. The method isn't checked here, so workspaces can log every request and answer 405
  // itself.
  if (tail_of(q.path, kWorkspaces)) return workspaces(q);
  if (q.path == "/__fake/account/requests" && q.method == "GET") {
    // Locked per branch, because workspaces, set_failure and set_release take the same
    // non-recursive mutex themselves; holding it across those calls would deadlock.
    std::lock_guard lock(mutex_);
    return FakeReply::json(json(requests_).dump());
  }
  if (q.path == "/__fake/account/fail" && q.method == "POST") return set_failure(q);
  if (q.path == "/__fake/update" && q.method == "POST") return set_release(q, origin);
  // Needs no lock, as the key is const and made with the object.
  if (q.path == "/__fake/update/pubkey" && q.method == "GET") return FakeReply::text(200, pubkey_base64());
  if (q.path == "/__fake/update/package" && q.method == "GET") {
    std::lock_guard lock(mutex_);
    if (!release_) return status_only(404);
    return FakeReply::text(200, package_, "application/octet-stream");
  }
  if (q.path.starts_with("/api/v1/updater/") && q.method == "GET") {
    std::lock_guard lock(mutex_);
    // The target, architecture and version in the path are not looked at: once a release is set,
    // every caller is offered it.
    return release_ ? FakeReply::json(release_->dump()) : status_only(204);
  }
  return std::nullopt;
}

FakeReply FakeAccountService::workspaces(const FakeRequest& q) {
  std::lock_guard lock(mutex_);
  // Logged before the failure and token checks, so dropped and refused requests are listed too.
  requests_.push_back({{"method", q.method}, {"path", q.path}, {"body", q.body}});
  // Each request uses up one entry. After {"status": 503, "times": 2} the next two requests get
  // 503, even with a wrong token, and the third is handled normally.
  if (!failures_.empty()) {
    auto failure = failures_.front();
    failures_.pop_front();
    if (!failure) {
      FakeReply drop;
      drop.mode = FakeReply::Mode::Drop;
      return drop;
    }
    return error_json(*failure, "scripted failure");
  }
  if (q.header("authorization") != "Bearer " + token_) return error_json(401, "missing or wrong account token");

  // Safe to dereference because handle calls this only for paths that tail_of accepts.
  std::string id = *tail_of(q.path, kWorkspaces);
  if (id.find('/') != std::string::npos) return error_json(404, "no such path");
  if (id.empty()) {
    if (q.method != "GET") return error_json(405, "method not allowed");
    json list = json::array();
    for (const auto& [_, record] : records_) list.push_back(record);
    return FakeReply::json(json{{"workspaces", list}}.dump());
  }
  auto found = records_.find(id);
  if (q.method == "GET") {
    if (found == records_.end()) return error_json(404, "no such workspace");
    return FakeReply::json(found->second.dump());
  }
  if (q.method == "DELETE") {
    if (found == records_.end()) return error_json(404, "no such workspace");
    records_.erase(found);
    return status_only(204);
  }
  if (q.method == "PUT") {
    // With exceptions off, broken JSON gives a discarded value, which is_object() then refuses, so
    // it ends as a 400.
    json body = json::parse(q.body, nullptr, false);
    if (!body.is_object() || !body.contains("name") || !body["name"].is_string() || !body.contains("config"))
      return error_json(400, "expected {name, config}");
    json record = {{"workspace_id", id}, {"name", body["name"]}, {"config", body["config"]},
                   {"updated_at", now_iso_millis()}};
    // Creates or replaces the whole record and answers 200 in both cases. The id comes from the
    // path, and other fields of the body are not kept.
    records_[id] = record;
    return FakeReply::json(record.dump());
  }
  return error_json(405, "method not allowed");
}

FakeReply FakeAccountService::set_failure(const FakeRequest& q) {
  json body = json::parse(q.body, nullptr, false);
  if (!body.is_object()) return error_json(400, "expected {status, times} or {drop, times}");
  json times = body.value("times", json(1));
  bool drop = body.value("drop", false);
  if (!times.is_number_integer() || times.get<int>() < 0 ||
      (!drop && !(body.contains("status") && body["status"].is_number_integer())))
    return error_json(400, "expected {status, times} or {drop, times}");
  std::optional<int> failure;
  if (!drop) failure = body["status"].get<int>();
  // Reached only after the checks, so a refused body queues nothing. New failures line up behind
  // those still waiting, and a times of 0 adds none.
  std::lock_guard lock(mutex_);
  for (int i = 0; i < times.get<int>(); ++i) failures_.push_back(failure);
  return status_only(204);
}

FakeReply FakeAccountService::set_release(const FakeRequest& q, const std::string& origin) {
  json body = json::parse(q.body, nullptr, false);
  if (!body.is_object() || !body.contains("version") || !body["version"].is_string() ||
      !body.contains("package_path") || !body["package_path"].is_string())
    return error_json(400, "expected {version, notes, pub_date, package_path}");
  auto package = read_whole_file(body["package_path"].get<std::string>());
  if (!package) return error_json(400, "the package cannot be read: " + package.error());
  // Signs the bytes before they are moved into package_ below.
  json release = {{"version", body["version"]},
                  {"notes", body.value("notes", "")},
                  {"pub_date", body.value("pub_date", "")},
                  {"url", origin + "/__fake/update/package"},
                  {"signature", key_.sign_base64(*package)}};
  // Package and release change under one lock, so each served package has its matching signature.
  // A failed read has returned earlier and leaves the previous release in place.
  std::lock_guard lock(mutex_);
  package_ = std::move(*package);
  release_ = release;
  return FakeReply::json(release.dump());
}

}  // namespace ordvane::fakes
