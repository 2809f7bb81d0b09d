/*
 * Builds the preload URL, sends it as one HTTP request and turns the reply into JSON, with a
 * progress event at the start and at each outcome. The request's fields stay in the coroutine
 * while it waits, since every event repeats the exchange and symbol.
 */
#include "providers/preload.h"

#include <algorithm>
#include <chrono>

#include "core/json_guard.h"
#include "net/http_client.h"
#include "net/url.h"

namespace ordvane::providers {

using json = nlohmann::json;

std::string preload_url(const PreloadRequest& r) {
  std::string_view base = r.server_url;
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  // 30 days become 7, while 3 stay 3.
  const std::int64_t days = std::min<std::int64_t>(r.days, 7);
  std::string url(base);
  url += "/api/v1/preload?exchange=" + net::encode_component(r.exchange);
  url += "&symbol=" + net::encode_component(r.symbol);
  url += "&tf=" + net::encode_component(r.tf);
  url += "&days=" + std::to_string(days);
  return url;
}

boost::asio::awaitable<Outcome<json>> preload_symbol(PreloadRequest r, EventSink& events) {
  // The result of emit is dropped, so an event that is not delivered does not change the answer.
  auto report = [&](const char* status) {
    (void)events.emit("preload-progress", json{{"exchange", r.exchange}, {"symbol", r.symbol}, {"status", status}});
  };
  net::HttpRequest req;
  req.url = preload_url(r);
  req.timeout = std::chrono::seconds(120);
  report("loading");
  auto reply = co_await net::http_request(std::move(req));
  if (!reply) {
    report("error");
    co_return fail("Preload request error: " + reply.error());
  }
  if (reply->status < 200 || reply->status > 299) {
    report("error");
    co_return fail("Preload failed: HTTP " + std::to_string(reply->status));
  }
  // The reply goes on to the interface as it is; nesting is bounded first.
  if (json_too_deep(reply->body)) {
    report("error");
    co_return fail("Preload failed: the reply is " + too_deep_text());
  }
  // Parsing without exceptions yields a discarded value for bad text; that becomes null and still
  // counts as "done".
  json value = json::parse(reply->body, nullptr, false);
  if (value.is_discarded()) value = nullptr;
  report("done");
  co_return value;
}

}  // namespace ordvane::providers
