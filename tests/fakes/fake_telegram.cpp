/*
 * Matches bot sendMessage requests and sets the default success reply for them.
 */
#include "fakes/fake_telegram.h"

namespace ordvane::fakes {

bool is_bot_send_message(std::string_view method, std::string_view path) {
  constexpr std::string_view suffix = "/sendMessage";
  // A size above 16 requires a token: "/botX/sendMessage" has 17.
  return method == "POST" && path.starts_with("/bot") && path.size() > 4 + suffix.size() && path.ends_with(suffix);
}

FakeBotApi::FakeBotApi() : ScriptedServer([](const FakeRequest& r) { return is_bot_send_message(r.method, r.path); }) {
  set_default(FakeReply::json(R"({"ok":true,"result":{"message_id":1}})"));
}

}  // namespace ordvane::fakes
