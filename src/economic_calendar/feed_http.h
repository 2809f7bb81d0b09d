// The HTTP side shared by both calendar commands: the weekly feed request and
// the reading of a reply's content type and text.
#pragma once

#include <string>

#include "economic_calendar/calendar_env.h"
#include "core/outcome.h"
#include "net/http_client.h"

namespace ordvane::economic_calendar {

inline constexpr const char* kFeedPath = "/ff_calendar_thisweek.json";
inline constexpr const char* kBrowserUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 "
    "Safari/537.36";

// GET of the weekly feed with the browser User-Agent and the env's time limit;
// fails when no request can be made for the configured address.
Outcome<net::HttpRequest> feed_request(const CalendarEnv& env);

// The Content-Type value lower-cased; empty when absent or when it holds a byte
// other than a tab or visible ASCII.
std::string content_type_of(const net::HttpResponse& response);
bool is_html(const net::HttpResponse& response);

// The body as UTF-8 text: decoded from the charset the reply names (UTF-8
// otherwise), undecodable bytes replaced by U+FFFD.
std::string body_text(const net::HttpResponse& response);

inline bool is_success(int status) { return status >= 200 && status <= 299; }

}  // namespace ordvane::economic_calendar
