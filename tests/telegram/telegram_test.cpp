// Telegram delivery against the fake Bot API.
#include "telegram/telegram.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "fakes/fake_telegram.h"
#include "fakes/fake_zuv.h"
#include "fakes/run_sync.h"
#include "net/http_client.h"
#include "app/test_app.h"

namespace ordvane::telegram {
namespace {

using namespace std::chrono_literals;
using fakes::FakeReply;
using fakes::ScriptedServer;
using ordvane::testing::call;

// Sends the Telegram commands through an App to a local fake Bot API and compares the exact
// request bodies and error texts. `TelegramHarness` points the App at the fake; a test queues a
// reply, sends, and then reads what the fake received. The token has a distinctive middle part so
// that error texts and stderr can be searched for it, even where just a piece of it might appear.
constexpr const char* kToken = "987654321:AAF-recognisable_Token";

// The fake is declared before the App, so its origin is known when the constructor registers the
// environment. That must happen before the first command, as an App without a registered
// environment uses the defaults.
struct TelegramHarness {
  fakes::FakeBotApi api;
  App app{ordvane::testing::test_context()};
  TelegramHarness() {
    auto env = std::make_shared<TelegramEnv>();
    // The lambda holds its own copy of the origin, so it does not refer back to the harness.
    env->origin = [o = api.origin()] { return o; };
    // Keeps the tests with a hanging server short; the default is 10 seconds.
    env->timeout = 300ms;
    app.manage(env);
  }
  ordvane::testing::TestResult send(std::string token, std::string chat, std::string text) {
    return call(app, "send_telegram_message", {{"token", token}, {"chatId", chat}, {"text", text}});
  }
};

TEST(Telegram, PostsTheExactBodyToTheTokensPath) {
  TelegramHarness h;
  // The text mixes HTML, quotes, a line break, a control character and a non-ASCII letter, each of
  // which the JSON encoding has to carry.
  auto r = h.send(kToken, "-1001234567890", "<b>BTC</b> \"up\"\n\x01 é");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.value.is_null());
  auto seen = h.api.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  // The token goes into the path unchanged, which is why its characters are restricted, as a later
  // test checks.
  EXPECT_EQ(seen[0].target, std::string("/bot") + kToken + "/sendMessage");
  EXPECT_EQ(seen[0].header("Content-Type").value_or(""), "application/json");
  EXPECT_EQ(seen[0].body,
            R"({"chat_id":"-1001234567890","disable_web_page_preview":true,"parse_mode":"HTML",)"
            R"("text":"<b>BTC</b> \"up\"\n\u0001 é"})");
}

TEST(Telegram, ConnectionTestSendsTheFixedTextAndAnswersOk) {
  TelegramHarness h;
  // Success depends on the status alone: a body that is not JSON still gives "ok".
  h.api.push(FakeReply::text(200, "not json at all", "text/plain"));
  auto r = call(h.app, "test_telegram_connection", {{"token", kToken}, {"chatId", "42"}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, "ok");
  EXPECT_EQ(h.api.requests().at(0).body,
            R"({"chat_id":"42","disable_web_page_preview":true,"parse_mode":"HTML","text":"✅ <b>Ordvane</b> подключён к Telegram!"})");
}

TEST(Telegram, StatusesAsOneTable) {
  struct Case {
    FakeReply reply;
    bool ok;
    std::string error;
  };
  const std::string body403 = R"({"ok":false,"error_code":403,"description":"Forbidden: bot was blocked by the user"})";
  // A status of 2xx is a success whatever the body. Otherwise the error is the code, its standard
  // phrase and the body, so an empty body leaves a trailing colon and space. 599 has no phrase,
  // and the invalid byte `ff` becomes the replacement character `ef bf bd`.
  const std::vector<Case> cases = {
      {FakeReply::text(204, ""), true, ""},
      {FakeReply::text(299, "<html>"), true, ""},
      {ScriptedServer::status(403, body403), false, "Telegram API error 403 Forbidden: " + body403},
      {ScriptedServer::status(400, R"({"description":"Bad Request: message text is empty"})"), false,
       R"(Telegram API error 400 Bad Request: {"description":"Bad Request: message text is empty"})"},
      {ScriptedServer::status(429, ""), false, "Telegram API error 429 Too Many Requests: "},
      {ScriptedServer::status(599, "x"), false, "Telegram API error 599 <unknown status code>: x"},
      {ScriptedServer::status(500, "bad \xff byte"), false, "Telegram API error 500 Internal Server Error: bad \xef\xbf\xbd byte"},
  };
  for (const auto& c : cases) {
    // A new harness for each case starts the request count at zero.
    TelegramHarness h;
    h.api.push(c.reply);
    // The empty text is sent as it is; refusing it is left to the server, as in the 400 case.
    auto r = h.send(kToken, "1", "");
    EXPECT_EQ(r.ok, c.ok) << r.error;
    if (!c.ok) {
      EXPECT_EQ(r.error, c.error);
    }
    EXPECT_EQ(h.api.request_count(), 1u);  // never retried
  }
}

TEST(Telegram, TransportFailuresAreNetworkErrorsWithoutTheToken) {
  // The first reply runs into the 300 ms timeout, the second breaks the connection; both must be
  // reported under the same prefix.
  for (auto reply : {ScriptedServer::hang(), ScriptedServer::close_without_answer()}) {
    TelegramHarness h;
    h.api.push(reply);
    ::testing::internal::CaptureStderr();
    // Only this call runs under the stderr capture, so whatever is found there was printed while
    // sending.
    auto r = h.send(kToken, "1", "hi");
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(r.ok);
    // A match at position 0 means that the message starts with the prefix.
    EXPECT_EQ(r.error.rfind("Network error: ", 0), 0u) << r.error;
    EXPECT_EQ(r.error.find(kToken), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find("AAF-recognisable"), std::string::npos) << r.error;
    // Searching for a fragment also finds a token that was printed in part.
    EXPECT_EQ(err.find("recognisable"), std::string::npos);
  }
  TelegramHarness hung;
  hung.api.push(ScriptedServer::hang());
  // The timeout is checked apart from the loop because the closed connection need not mention one.
  EXPECT_NE(hung.send(kToken, "1", "hi").error.find("timed out"), std::string::npos);
}

TEST(Telegram, AnEchoedTokenIsRemovedFromTheErrorText) {
  TelegramHarness h;
  // The server quotes the request path in its body, and the body becomes part of the error text,
  // which would carry the token to the caller.
  h.api.push(ScriptedServer::status(404, std::string(R"({"description":"Not Found: /bot)") + kToken + R"("})"));
  auto r = h.send(kToken, "1", "hi");
  ASSERT_FALSE(r.ok);
  // The token alone is replaced by `<token>`; the text around it, including `/bot`, is kept.
  EXPECT_EQ(r.error, R"(Telegram API error 404 Not Found: {"description":"Not Found: /bot<token>"})");
}

TEST(Telegram, TokensOutsideTheAlphabetAreRefusedBeforeAnyRequest) {
  TelegramHarness h;
  // Placed in the path, these characters could change the folder, start a query or fragment, break
  // the request line, add a header or be decoded to something else. The last token has a letter
  // outside ASCII.
  for (const char* token : {"1:abc/../../x", "1:abc?x=1", "1:abc#f", "1:abc def", "1:abc\r\nHost: evil", "1:abc%2F",
                            "1:ábc"}) {
    auto r = h.send(token, "1", "hi");
    ASSERT_FALSE(r.ok) << token;
    // The message names the allowed characters but does not repeat the token.
    EXPECT_EQ(r.error, "Invalid bot token: only letters, digits, ':', '_' and '-' are allowed");
  }
  EXPECT_EQ(h.api.request_count(), 0u);
}

TEST(Telegram, MissingOrWrongArgumentsSendNothing) {
  TelegramHarness h;
  // The calls lack the chat id, give it as a number, and lack the token. The number -100 is
  // refused although the string "-100" is accepted elsewhere.
  const json calls[] = {
      {{"token", kToken}, {"text", "hi"}},
      {{"token", kToken}, {"chatId", -100}, {"text", "hi"}},
      {{"chatId", "1"}, {"text", "hi"}},
  };
  for (const auto& args : calls) EXPECT_FALSE(call(h.app, "send_telegram_message", args).ok) << args;
  EXPECT_FALSE(call(h.app, "test_telegram_connection", {{"token", kToken}}).ok);
  // The arguments are checked before anything is sent, so the count stays at zero over all the
  // calls.
  EXPECT_EQ(h.api.request_count(), 0u);
}

TEST(Telegram, DefaultsFollowTheSetting) {
  fakes::FakeBotApi api;
  ::setenv("ORDVANE_TELEGRAM_ORIGIN", api.origin().c_str(), 1);
  // No environment is registered here, so the command falls back to the defaults, which take the
  // origin from the variable set above.
  App app(ordvane::testing::test_context());
  auto r = call(app, "test_telegram_connection", {{"token", kToken}, {"chatId", "7"}});
  ::unsetenv("ORDVANE_TELEGRAM_ORIGIN");
  ASSERT_TRUE(r.ok) << r.error;
  // The request arriving at the fake proves that the variable was used.
  EXPECT_EQ(api.request_count(), 1u);
  EXPECT_EQ(TelegramEnv::defaults().timeout, 10s);
}

// The fake market-data server's origin stands in for the Bot API in the
// interface's end-to-end tests: it takes sendMessage without the market key,
// lists what it took, and answers a scripted refusal once.
TEST(Telegram, TheFakeMarketServerStandsInForTheBotApi) {
  fakes::FakeZuvOptions options;
  // The market requests need this key but the Telegram commands do not send it, so an accepted
  // message shows that the path is exempt.
  options.required_key = "market-key";
  fakes::FakeZuv fake(options);
  App app(ordvane::testing::test_context());
  auto env = std::make_shared<TelegramEnv>();
  env->origin = [o = fake.origin()] { return o; };
  app.manage(env);
  const std::string path = std::string("/bot") + kToken + "/sendMessage";
  // The scripted reply is bound to the exact path and used up by the first request, so the second
  // one gets the normal answer.
  fake.script(path, ScriptedServer::status(401, R"({"ok":false,"error_code":401,"description":"Unauthorized"})"));

  auto refused = call(app, "test_telegram_connection", {{"token", kToken}, {"chatId", "7"}});
  EXPECT_EQ(refused.error, R"(Telegram API error 401 Unauthorized: {"ok":false,"error_code":401,"description":"Unauthorized"})");
  auto sent = call(app, "send_telegram_message", {{"token", kToken}, {"chatId", "-100"}, {"text", "<b>x</b>"}});
  ASSERT_TRUE(sent.ok) << sent.error;

  net::HttpRequest list;
  list.url = fake.origin() + "/__fake/telegram/messages";
  list.timeout = 5s;
  // Runs the asynchronous request to its end, so the reply can be examined on the next line.
  auto reply = fakes::run_sync(net::http_request(std::move(list)));
  ASSERT_TRUE(reply && reply->status == 200);
  const json seen = json::parse(reply->body);
  // The refused message is listed too, so there are two entries and the accepted one is at index
  // 1.
  ASSERT_EQ(seen.size(), 2u);
  // The body is listed as text, not as parsed JSON, so the comparison covers the exact bytes that
  // were sent.
  EXPECT_EQ(seen[1], json({{"path", path},
                           {"contentType", "application/json"},
                           {"body", R"({"chat_id":"-100","disable_web_page_preview":true,"parse_mode":"HTML","text":"<b>x</b>"})"}}));
}

}  // namespace
}  // namespace ordvane::telegram
