// Bodies of the Telegram delivery commands.
#include "app/commands.h"
#include "telegram/telegram.h"

namespace ordvane {

namespace {

// An environment registered on the app wins over the defaults. It is returned by value, so each
// command keeps its own copy in its coroutine frame across the co_await.
telegram::TelegramEnv telegram_env(App& app) {
  if (auto custom = app.state<telegram::TelegramEnv>()) return *custom;
  return telegram::TelegramEnv::defaults();
}

}  // namespace

void bind_telegram_commands(CommandTable& t) {
  t.bind("send_telegram_message", TaskBody([](App& app, Args a) -> boost::asio::awaitable<json> {
           const auto env = telegram_env(app);
           (co_await telegram::send_telegram(env, a.text("token"), a.text("chatId"), a.text("text"))).take();
           co_return nullptr;
         }));

  // Takes the same route as send_telegram_message with a fixed text, and replies "ok" instead of
  // null once the outcome is unwrapped.
  t.bind("test_telegram_connection", TaskBody([](App& app, Args a) -> boost::asio::awaitable<json> {
           const auto env = telegram_env(app);
           (co_await telegram::send_telegram(env, a.text("token"), a.text("chatId"), telegram::kTestMessage)).take();
           co_return "ok";
         }));
}

}  // namespace ordvane
