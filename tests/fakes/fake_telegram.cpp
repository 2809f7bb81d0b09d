#include "fakes/fake_telegram.h"

namespace ordvane::fakes {

FakeBotApi::FakeBotApi()
    : ScriptedServer([](const FakeRequest& r) {
        const std::string_view p = r.path, suffix = "/sendMessage";
        return r.method == "POST" && p.starts_with("/bot") && p.size() > 4 + suffix.size() && p.ends_with(suffix);
      }) {
  set_default(FakeReply::json(R"({"ok":true,"result":{"message_id":1}})"));
}

}  // namespace ordvane::fakes
