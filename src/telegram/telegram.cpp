/*
 * Sends one message by a single HTTP POST and turns the result into success or an error text.
 * send_telegram checks the token, builds the address and the JSON body, awaits the reply and sorts
 * it by status. The token is part of the address, so error texts from the URL builder, the network
 * and the server pass through without_token before they are returned.
 */
#include "telegram/telegram.h"

#include <nlohmann/json.hpp>
#include <unicode/ucnv.h>

#include "core/settings.h"
#include "core/text.h"
#include "net/http_client.h"
#include "net/url.h"

namespace ordvane::telegram {

TelegramEnv TelegramEnv::defaults() {
  TelegramEnv env;
  // Stores the function, not its result, so the address is asked for anew at each send.
  env.origin = telegram_origin;
  return env;
}

bool is_valid_token(std::string_view token) {
  for (unsigned char c : token)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' || c == '_' ||
          c == '-'))
      return false;
  return true;
}

std::string send_message_body(std::string_view chat_id, std::string_view text) {
  // nlohmann's object keeps its keys sorted, which is the order wanted here.
  nlohmann::json body = {{"chat_id", std::string(chat_id)},
                         {"disable_web_page_preview", true},
                         {"parse_mode", "HTML"},
                         {"text", std::string(text)}};
  // With the replace handler, invalid UTF-8 in the message becomes U+FFFD; the default handler
  // would throw.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// A peer or a proxy may echo the request line back; the token never leaves in a text.
std::string without_token(std::string text, const std::string& token) {
  // An empty search string matches at every position, so the loop below would never end.
  if (token.empty()) return text;
  for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at))
    text.replace(at, token.size(), "<token>");
  return text;
}

// The reply body as text, undecodable bytes replaced by U+FFFD.
std::string body_as_text(const std::string& body) {
  if (is_valid_utf8(body)) return body;
  // One bad byte becomes at most the three bytes of U+FFFD: 10 bad bytes need 30, and the buffer
  // has 46.
  std::string out(body.size() * 3 + 16, '\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = ucnv_convert("UTF-8", "UTF-8", out.data(), static_cast<int32_t>(out.size()), body.data(),
                           static_cast<int32_t>(body.size()), &status);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace

// The strings are taken by value and live in the coroutine; `env` is a reference and must outlive
// the await.
boost::asio::awaitable<Outcome<void>> send_telegram(const TelegramEnv& env, std::string token, std::string chat_id,
                                                    std::string text) {
  // Must come before the token is joined into the path below.
  if (!is_valid_token(token))
    co_return fail("Invalid bot token: only letters, digits, ':', '_' and '-' are allowed");
  auto url = net::build_url(env.origin(), "/bot" + token + "/sendMessage");
  if (!url) co_return fail("Client error: " + without_token(url.error(), token));

  net::HttpRequest request;
  request.method = "POST";
  request.url = std::move(url).value();
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = send_message_body(chat_id, text);
  request.timeout = env.timeout;

  auto reply = co_await net::http_request(std::move(request));
  if (!reply) co_return fail("Network error: " + without_token(reply.error(), token));
  // The status alone decides success; the body of a 2xx reply is not read.
  if (reply->status >= 200 && reply->status <= 299) co_return Outcome<void>();
  co_return fail(without_token("Telegram API error " + net::status_text(reply->status) + ": " + body_as_text(reply->body), token));
}

}  // namespace ordvane::telegram
