/*
 * Answers HTTP requests from a queue of scripted replies. Both calendar sources share this engine
 * and differ only in the requests they accept. The server calls next for each request, under the
 * same mutex that push and set_default take, so a script can be changed while the server runs.
 */
#include "fakes/fake_calendar.h"

namespace ordvane::fakes {

ScriptedServer::ScriptedServer(std::function<bool(const FakeRequest&)> accepts) : accepts_(std::move(accepts)) {
  server_ = std::make_unique<HttpServer>([this](const FakeRequest& r) { return next(r); });
}

void ScriptedServer::push(FakeReply reply) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(reply));
}

void ScriptedServer::set_default(FakeReply reply) {
  std::lock_guard lock(mutex_);
  default_ = std::move(reply);
}

FakeReply ScriptedServer::next(const FakeRequest& request) {
  // A refused request leaves the queue alone, so a stray path can't use up a reply.
  if (!accepts_(request)) return FakeReply::text(404, "no such path");
  std::lock_guard lock(mutex_);
  // Copied, not moved, so the default can answer again and again.
  if (queue_.empty()) return default_;
  FakeReply r = std::move(queue_.front());
  queue_.pop_front();
  return r;
}

FakeReply ScriptedServer::status(int code, std::string body, std::string content_type) {
  return FakeReply::text(code, std::move(body), std::move(content_type));
}

FakeReply ScriptedServer::html(int code) {
  return FakeReply::text(code, "<!DOCTYPE html><html><body>Just a moment...</body></html>", "text/html; charset=UTF-8");
}

FakeReply ScriptedServer::hang() {
  FakeReply r = FakeReply::json("[]");
  r.delay = std::chrono::hours(1);
  return r;
}

FakeReply ScriptedServer::close_without_answer() {
  FakeReply r;
  r.mode = FakeReply::Mode::Drop;
  return r;
}

FakeCalendarFeed::FakeCalendarFeed()
    : ScriptedServer([](const FakeRequest& r) { return r.method == "GET" && r.path == "/ff_calendar_thisweek.json"; }) {}

FakeRangeService::FakeRangeService()
    : ScriptedServer([](const FakeRequest& r) {
        return r.method == "GET" && r.path == "/news/api/forex-factory/calendar/range/";
      }) {}

}  // namespace ordvane::fakes
