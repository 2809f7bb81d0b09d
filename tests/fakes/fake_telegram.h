// A fake Telegram Bot API for tests: POST /bot{token}/sendMessage on
// 127.0.0.1 (port 0), scripted and recording like the calendar fakes.
#pragma once

#include "fakes/fake_calendar.h"

namespace ordvane::fakes {

class FakeBotApi : public ScriptedServer {
 public:
  FakeBotApi();  // answers {"ok":true,...} by default
};

}  // namespace ordvane::fakes
