// A fake Telegram Bot API for tests: POST /bot{token}/sendMessage on
// 127.0.0.1 (port 0), scripted and recording like the calendar fakes.
#pragma once

#include <string_view>

#include "fakes/fake_calendar.h"

namespace ordvane::fakes {

// POST /bot{token}/sendMessage, with a token of at least one character.
bool is_bot_send_message(std::string_view method, std::string_view path);

class FakeBotApi : public ScriptedServer {
 public:
  FakeBotApi();  // answers {"ok":true,...} by default
};

}  // namespace ordvane::fakes
