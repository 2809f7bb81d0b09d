#include "providers/preload.h"

#include <algorithm>
#include <chrono>

#include "net/http_client.h"

namespace ordvane::providers {

using json = nlohmann::json;

std::string percent_encode_strict(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

std::string preload_url(const PreloadRequest& r) {
  std::string_view base = r.server_url;
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  const std::int64_t days = std::min<std::int64_t>(r.days, 7);
  std::string url(base);
  url += "/api/v1/preload?exchange=" + percent_encode_strict(r.exchange);
  url += "&symbol=" + percent_encode_strict(r.symbol);
  url += "&tf=" + percent_encode_strict(r.tf);
  url += "&days=" + std::to_string(days);
  return url;
}

boost::asio::awaitable<Outcome<json>> preload_symbol(PreloadRequest r, PreloadSink progress) {
  auto report = [&](const char* status) {
    progress(json{{"exchange", r.exchange}, {"symbol", r.symbol}, {"status", status}});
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
  json value = json::parse(reply->body, nullptr, false);
  if (value.is_discarded()) value = nullptr;
  report("done");
  co_return value;
}

}  // namespace ordvane::providers
