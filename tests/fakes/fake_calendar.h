// Fake calendar sources for tests: the weekly feed and the range service, each
// a real HTTP server on 127.0.0.1 (port 0) answering from a script and
// recording every request. ScriptedServer is the shared engine (the fake Bot
// API uses it too).
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/http_server.h"

namespace ordvane::fakes {

class ScriptedServer {
 public:
  // Requests that `accepts` refuses get 404; the others take the next queued
  // reply, or the default reply once the queue is empty.
  explicit ScriptedServer(std::function<bool(const FakeRequest&)> accepts);
  virtual ~ScriptedServer() = default;

  void push(FakeReply reply);
  void set_default(FakeReply reply);

  std::string origin() const { return server_->origin(); }
  std::vector<FakeRequest> requests() const { return server_->requests(); }
  std::size_t request_count() const { return server_->request_count(); }

  // Replies of the kinds the scripts need.
  static FakeReply status(int code, std::string body = {}, std::string content_type = "application/json");
  static FakeReply html(int code = 200);
  static FakeReply hang();                  // accepts and never answers
  static FakeReply close_without_answer();  // closes the connection at once

 private:
  FakeReply next(const FakeRequest& request);

  std::function<bool(const FakeRequest&)> accepts_;
  std::mutex mutex_;
  std::deque<FakeReply> queue_;
  FakeReply default_ = FakeReply::json("[]");
  std::unique_ptr<HttpServer> server_;  // last: stopped before the script goes away
};

// GET /ff_calendar_thisweek.json
class FakeCalendarFeed : public ScriptedServer {
 public:
  FakeCalendarFeed();
};

// GET /news/api/forex-factory/calendar/range/
class FakeRangeService : public ScriptedServer {
 public:
  FakeRangeService();
};

}  // namespace ordvane::fakes
