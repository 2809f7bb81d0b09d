// Delivery of one message to one Telegram chat through the Bot API's
// sendMessage. No state: each call builds its request, sends it once and
// reports the outcome.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/outcome.h"

namespace ordvane::telegram {

inline constexpr const char* kTestMessage = "✅ <b>Ordvane</b> подключён к Telegram!";

struct TelegramEnv {
  std::function<std::string()> origin;  // the Bot API's origin, no trailing slash
  std::chrono::milliseconds timeout{std::chrono::seconds(10)};

  static TelegramEnv defaults();  // the setting's address, 10 s
};

// Bot tokens are digits, a colon and a key of letters, digits, '_' and '-';
// anything else could change the request's path, query or request line.
bool is_valid_token(std::string_view token);

// The JSON body, keys in order: chat_id, disable_web_page_preview, parse_mode, text.
std::string send_message_body(std::string_view chat_id, std::string_view text);

// Success, or "Network error: {}" / "Telegram API error {}: {}". No error text
// carries the token.
boost::asio::awaitable<Outcome<void>> send_telegram(const TelegramEnv& env, std::string token, std::string chat_id,
                                                    std::string text);

}  // namespace ordvane::telegram
