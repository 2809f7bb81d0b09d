/*
 * Supplies the calendar commands' default surroundings and the HTTP pieces they share. A reply's
 * body is decoded in steps: the lower-cased content type yields a charset label, and the label
 * picks between a plain copy, an ICU conversion and a lossy UTF-8 pass. Callers thus parse text
 * that is valid UTF-8 or empty.
 */
#include "economic_calendar/feed_http.h"

#include <cstdio>
#include <memory>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <unicode/ucnv.h>

#include "economic_calendar/events.h"
#include "core/settings.h"
#include "core/text.h"
#include "net/url.h"

namespace ordvane::economic_calendar {

boost::asio::awaitable<void> runtime_pause(std::chrono::milliseconds duration) {
  // The timer sits in the coroutine frame and so lives through the wait. A cancelled wait surfaces
  // as an exception from the await.
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  timer.expires_after(duration);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

void stderr_line(const std::string& line) {
  // Text and newline go out in one write so that lines from two threads do not mix.
  std::string out = line + "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

CalendarEnv CalendarEnv::defaults() {
  CalendarEnv env;
  env.now_ms = system_now_ms;
  env.feed_origin = calendar_feed_origin;
  env.range_origin = calendar_range_origin;
  // Gives an ordinary failure until the caller sets a folder; an empty std::function would throw
  // when called.
  env.data_dir = [] { return Outcome<std::filesystem::path>(fail("no data folder was given")); };
  return env;
}

Outcome<net::HttpRequest> feed_request(const CalendarEnv& env) {
  auto url = net::build_url(env.feed_origin(), kFeedPath);
  if (!url) return fail(url.error());
  net::HttpRequest req;
  req.url = std::move(url).value();
  req.headers.push_back({"User-Agent", kBrowserUserAgent});
  req.timeout = env.timeout;
  return req;
}

std::string content_type_of(const net::HttpResponse& response) {
  auto value = response.header("Content-Type");
  if (!value) return {};
  std::string out;
  for (unsigned char c : *value) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return {};
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  }
  return out;
}

bool is_html(const net::HttpResponse& response) {
  // Searches instead of comparing, since parameters such as a charset may follow the type.
  return content_type_of(response).find("text/html") != std::string::npos;
}

namespace {

// The charset parameter of a lower-cased content type, unquoted, or empty.
std::string charset_of(const std::string& content_type) {
  auto at = content_type.find("charset=");
  if (at == std::string::npos) return {};
  // Skips the eight characters of "charset=". The value `"iso-8859-1"; x=y` ends up as iso-8859-1.
  std::string v = content_type.substr(at + 8);
  v = v.substr(0, v.find(';'));
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return v;
}

bool is_utf8_label(const std::string& charset) {
  return charset.empty() || charset == "utf-8" || charset == "utf8" || charset == "unicode-1-1-utf-8";
}

// Converts with ICU, substituting what cannot be decoded; nothing when ICU
// does not know the charset.
std::optional<std::string> convert_to_utf8(const std::string& bytes, const char* charset) {
  UErrorCode status = U_ZERO_ERROR;
  // Opened just to learn whether ICU knows the name, then closed again.
  std::unique_ptr<UConverter, void (*)(UConverter*)> probe(ucnv_open(charset, &status), ucnv_close);
  if (U_FAILURE(status)) return std::nullopt;
  probe.reset();
  // Three output bytes per input byte plus 16 is a first guess: 10 bytes get 46.
  std::string out(bytes.size() * 3 + 16, '\0');
  for (int round = 0; round < 2; ++round) {
    status = U_ZERO_ERROR;
    int32_t n = ucnv_convert("UTF-8", charset, out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                             static_cast<int32_t>(bytes.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU reports the full length needed, so the second round fits; the extra byte
      // leaves room for a terminator.
      out.assign(static_cast<std::size_t>(n) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  return std::nullopt;
}

}  // namespace

std::string body_text(const net::HttpResponse& response) {
  std::string charset = charset_of(content_type_of(response));
  if (is_utf8_label(charset) && is_valid_utf8(response.body)) return response.body;
  if (!is_utf8_label(charset))
    if (auto converted = convert_to_utf8(response.body, charset.c_str())) return *converted;
  // Reached by malformed UTF-8 and by charsets that could not be converted.
  return convert_to_utf8(response.body, "UTF-8").value_or(std::string());
}

}  // namespace ordvane::economic_calendar
