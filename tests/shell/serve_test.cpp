/*
 * Runs a real ServeServer on a loopback port and checks, over real sockets, its command calls,
 * page files, event WebSocket and limits. The fixture starts a server for each test; request, raw
 * and invoke are blocking clients that open a new connection per call and take the port, token and
 * host_ from the server running at that moment. Tests that need other settings change an
 * environment variable or pass ServeOptions and then call restart_server. The
 * content_security_policy tests call that function directly and need no server.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "../app/test_app.h"
#include "../shell_plugins/helpers.h"
#include "../zuv_ws/helpers.h"
#include "core/fsutil.h"
#include "shell/csp.h"
#include "shell/serve.h"

using namespace ordvane;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

namespace {

// The outcome of one HTTP exchange. A status of 0 means the response could not be read; body then
// holds the error text, and the default for csp lets that case leave it out.
struct Reply {
  int status;
  std::string type;
  std::string body;
  std::string csp = {};
};

class ServeTest : public ::testing::Test {
 protected:
  // The plugins go into shell_ before the server starts its thread, so the first request already
  // finds their commands.
  void SetUp() override {
    register_plugins(shell_);
    restart_server();
  }
  // A new server reads the settings afresh.
  void restart_server(ServeOptions options = {}) {
    // Resetting first ends the old server before the new one is built; a plain assignment would
    // build the second while the first still runs on the same app_ and shell_.
    server_.reset();
    server_ = std::make_unique<ServeServer>(app_, shell_, 0, std::string(), options);
    server_->start_thread();
    // Port 0 lets the system choose, so the address is known only now and can change with each
    // restart. Requests send it as their Host header, which the server checks.
    host_ = "127.0.0.1:" + std::to_string(server_->port());
  }
  void TearDown() override { server_.reset(); }

  // Opens one connection per call and closes it on return. An empty `host` means host_. Connecting
  // and writing throw on failure; only a failed read turns into a Reply.
  Reply request(http::verb verb, const std::string& target, const std::string& body = {},
                std::vector<std::pair<std::string, std::string>> headers = {}, bool with_token = true,
                std::string host = {}) {
    boost::asio::io_context ioc;
    tcp::socket sock(ioc);
    sock.connect({boost::asio::ip::make_address("127.0.0.1"), server_->port()});
    http::request<http::string_body> req{verb, target, 11};
    req.set(http::field::host, host.empty() ? host_ : host);
    if (with_token) req.set(http::field::authorization, "Bearer " + server_->token());
    // set() replaces a field of the same name, so a caller's header wins over the Host and
    // Authorization values set above.
    for (auto& [k, v] : headers) req.set(k, v);
    req.body() = body;
    // Computes Content-Length from the body, so it has to come after the body is assigned.
    req.prepare_payload();
    http::write(sock, req);
    beast::flat_buffer buf;
    http::response_parser<http::string_body> parser;
    // Beast stops at 8 MB for a response body by default; 1 << 30 raises that to 1 GiB so a large
    // page file can be read whole.
    parser.body_limit(1 << 30);
    boost::system::error_code ec;
    http::read(sock, buf, parser, ec);
    if (ec) return {0, "", ec.message()};
    auto res = parser.release();
    return {static_cast<int>(res.result_int()), std::string(res[http::field::content_type]), res.body(),
            std::string(res["Content-Security-Policy"])};
  }
  // Sends `text` as it is on a new connection; the response's status, or 0
  // when the server closed the connection without one.
  int raw(const std::string& text) {
    boost::asio::io_context ioc;
    tcp::socket sock(ioc);
    sock.connect({boost::asio::ip::make_address("127.0.0.1"), server_->port()});
    // The bytes bypass Beast's request type, whose set() would fold a repeated header into one;
    // the duplicate header test depends on this.
    boost::asio::write(sock, boost::asio::buffer(text));
    beast::flat_buffer buf;
    http::response<http::string_body> res;
    boost::system::error_code ec;
    http::read(sock, buf, res, ec);
    return ec ? 0 : static_cast<int>(res.result_int());
  }
  // `cmd` goes into the path as given, so a plugin command must arrive already encoded, such as
  // plugin:dialog%7Csave for plugin:dialog|save.
  Reply invoke(const std::string& cmd, const std::string& body = "{}") {
    return request(http::verb::post, "/invoke/" + cmd, body, {{"Content-Type", "application/json"}});
  }

  App app_{ordvane::testing::test_context()};
  ShellBuilder shell_;
  // Declared after app_ and shell_, which it is built on, so it is also destroyed before them.
  std::unique_ptr<ServeServer> server_;
  std::string host_;
};

}  // namespace

// A result comes back with status 200 as JSON text, which is why pong keeps its quotes, and a
// failure comes back with 400 as plain text.
TEST_F(ServeTest, CommandsAnswerThroughTheDispatcher) {
  auto r = invoke("ping");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.type, "application/json");
  EXPECT_EQ(r.body, "\"pong\"");
  EXPECT_EQ(invoke("ping", "").body, "\"pong\"");  // an empty body is no arguments

  r = invoke("nope");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.type, "text/plain; charset=utf-8");
  EXPECT_EQ(r.body, "Command nope not found");

  r = invoke("update_zuv_stream_subs");  // a task command, rejected inside its task
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, "command update_zuv_stream_subs missing required key subs");

  r = invoke("save_zuv_api_key", R"({"key": 1})");
  EXPECT_EQ(r.body, "invalid args `key` for command `save_zuv_api_key`: invalid type: integer `1`, expected a string");
}

TEST_F(ServeTest, WindowCommandsReachTheStandInWindow) {
  // the page sends the command name percent-encoded, as one path segment
  auto win = [this](const std::string& cmd, const std::string& body = "{}") { return invoke("plugin:window%7C" + cmd, body); };
  EXPECT_EQ(win("is_maximized").body, "false");
  EXPECT_EQ(win("set_min_size", R"({"value": {"Logical": {"width": 1354, "height": 500}}})").status, 200);
  EXPECT_EQ(win("set_size", R"({"value": {"Logical": {"width": 1000, "height": 400}}})").status, 200);
  // The minimum of 1354 x 500 is larger than the requested 1000 x 400 in both directions, so the
  // window stays at the minimum.
  EXPECT_EQ(win("outer_size").body, R"({"height":500,"width":1354})");
  EXPECT_EQ(win("maximize").status, 200);
  EXPECT_EQ(win("is_maximized").body, "true");
  EXPECT_EQ(win("set_resizable", R"({"value": false})").status, 200);
  EXPECT_EQ(win("is_resizable").body, "false");
  auto monitor = json::parse(win("current_monitor").body);
  EXPECT_EQ(monitor["size"], (json{{"width", 1920}, {"height", 1080}}));
  // the window table still decides what the page may call
  EXPECT_EQ(win("close").body, "Command plugin:window|close not allowed by ACL");
  // the process plugin still ends the process itself: the stand-in is no window
  EXPECT_EQ(shell_.services->window_ops(), nullptr);
}

// A missing or wrong token gives 401, while a foreign Host or Origin gives 403 even when the token
// is right.
TEST_F(ServeTest, GuardsTokenHostAndOrigin) {
  EXPECT_EQ(request(http::verb::post, "/invoke/ping", "{}", {}, /*with_token=*/false).status, 401);
  EXPECT_EQ(request(http::verb::post, "/invoke/ping", "{}", {{"Authorization", "Bearer wrong"}}, false).status, 401);
  // The right token with one character added must fail, so a matching beginning is not enough.
  EXPECT_EQ(request(http::verb::post, "/invoke/ping", "{}", {{"Authorization", "Bearer " + server_->token() + "x"}},
                    false)
                .status,
            401);
  EXPECT_EQ(request(http::verb::post, "/invoke/ping", "{}", {{"Origin", "http://evil.example"}}).status, 403);
  // The host is right and only the port differs: an origin has to match in both.
  EXPECT_EQ(request(http::verb::post, "/invoke/ping", "{}", {{"Origin", "http://127.0.0.1:1"}}).status, 403);
  EXPECT_EQ(request(http::verb::post, "/invoke/ping", "{}", {{"Origin", "http://" + host_}}).status, 200);
  // a rebinding page names its own host
  EXPECT_EQ(request(http::verb::post, "/invoke/ping", "{}", {}, true, "evil.example:" + std::to_string(server_->port()))
                .status,
            403);
  // The page needs no token, but the Host check still applies to it.
  EXPECT_EQ(request(http::verb::get, "/", {}, {}, false, "evil.example").status, 403);
  // localhost with the server's port is accepted as a second name for 127.0.0.1.
  EXPECT_EQ(request(http::verb::post, "/invoke/ping", "{}", {}, true, "localhost:" + std::to_string(server_->port()))
                .status,
            200);
}

TEST_F(ServeTest, BadBodiesGetClearTexts) {
  auto r = invoke("ping", "{not json");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, "command ping received a body that is not valid JSON");
  r = invoke("ping", "[1,2]");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, "command ping expected a JSON object of arguments");
  // The two bytes are not valid UTF-8, so the text cannot be accepted as JSON although its
  // brackets and quotes are complete.
  r = invoke("read_file_from_path", "{\"path\": \"\xff\xfe\"}");
  EXPECT_EQ(r.status, 400);
  // The content type makes this a bytes payload that is not parsed as JSON, so the call fails
  // later, when the command looks for its path argument.
  r = request(http::verb::post, "/invoke/read_file_from_path", "raw", {{"Content-Type", "application/octet-stream"}});
  EXPECT_EQ(r.body, "command read_file_from_path expected a value for key path but the IPC call used a bytes payload");
  {
    // an announced body over the limit is refused before it is read
    boost::asio::io_context ioc;
    tcp::socket sock(ioc);
    sock.connect({boost::asio::ip::make_address("127.0.0.1"), server_->port()});
    std::string head = "POST /invoke/write_file_to_path HTTP/1.1\r\nHost: " + host_ +
                       "\r\nAuthorization: Bearer " + server_->token() +
                       "\r\nContent-Length: " + std::to_string(ServeServer::kMaxBody + 1) + "\r\n\r\n";
    // Only the head is sent, announcing one byte more than kMaxBody. A server that waited for the
    // body would not answer here.
    boost::asio::write(sock, boost::asio::buffer(head));
    beast::flat_buffer buf;
    http::response<http::string_body> res;
    http::read(sock, buf, res);
    EXPECT_EQ(res.result_int(), 413u);
    EXPECT_EQ(res.body(), "request body too large");
  }
  EXPECT_EQ(invoke("ping").status, 200);  // the server goes on
}

TEST_F(ServeTest, AssetsAnswerFromTheEmbeddedSet) {
  // The browser's first load carries no Authorization header, and the query is not part of the
  // file's name: /?token=x still gives /index.html.
  auto r = request(http::verb::get, "/?token=x", {}, {}, false);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.type, "text/html");
  EXPECT_EQ(r.body, *embedded_assets().get("/index.html"));
  // An unknown path gets the index page with status 200 instead of a 404.
  auto missing = request(http::verb::get, "/assets/not-there-123.js", {}, {}, false);
  EXPECT_EQ(missing.status, 200);
  EXPECT_EQ(missing.body, r.body);
}

TEST_F(ServeTest, EventsArriveAsOneTextFrameEach) {
  boost::asio::io_context ioc;
  beast::websocket::stream<tcp::socket> ws(ioc);
  ws.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), server_->port()});
  boost::system::error_code ec;
  // A WebSocket request carries its token in the query. The overload with an error code reports
  // the refusal in ec instead of throwing.
  ws.handshake(host_, "/events?token=wrong", ec);
  EXPECT_TRUE(ec);  // refused without the token

  beast::websocket::stream<tcp::socket> ws2(ioc);
  ws2.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), server_->port()});
  ws2.handshake(host_, "/events?token=" + server_->token());
  // the listener registers right after the handshake; emit until it is there
  std::atomic<bool> got{false};
  // A second thread emits because the read below blocks this one. It tries for about two seconds:
  // 400 rounds of 5 ms.
  std::thread emitter([&] {
    for (int i = 0; i < 400 && !got; ++i) {
      app_.emit("zuv-ws-status", json{{"status", "connected"}, {"source", "zuv"}});
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  beast::flat_buffer buf;
  ws2.read(buf);
  // Set before the join, otherwise the join would wait for the remaining rounds.
  got = true;
  emitter.join();
  EXPECT_TRUE(ws2.got_text());
  // The payload was built with status first and arrives with source first, since the keys are
  // written in sorted order.
  EXPECT_EQ(beast::buffers_to_string(buf.data()),
            R"({"event":"zuv-ws-status","payload":{"source":"zuv","status":"connected"}})");
  // emit itself rejects this name, which holds a space and an exclamation mark, and says so in its
  // result.
  EXPECT_FALSE(app_.emit("bad name!", json::object()).ok());
  ws2.close(beast::websocket::close_code::normal);
}

TEST_F(ServeTest, QueuedEventsKeepTheirOrderAndFramesAndPingsAreAnswered) {
  boost::asio::io_context ioc;
  beast::websocket::stream<tcp::socket> ws(ioc);
  ws.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), server_->port()});
  ws.handshake(host_, "/events?token=" + server_->token());
  std::string pong;
  // Beast calls this from inside a read on the same thread, so `pong` needs no lock, but it also
  // stays empty until a later read meets the pong frame.
  ws.control_callback([&](beast::websocket::frame_type kind, beast::string_view payload) {
    if (kind == beast::websocket::frame_type::pong) pong = std::string(payload);
  });
  // Wait until the listener is there: a first event comes through.
  std::atomic<bool> got{false};
  std::thread first([&] {
    for (int i = 0; i < 400 && !got; ++i) {
      app_.emit("first", json(-1));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  beast::flat_buffer buf;
  ws.read(buf);
  got = true;
  first.join();
  // Many events at once, of every frame length form, go out as one frame each, in order.
  const std::size_t sizes[] = {1, 100, 200, 70000};
  // A WebSocket frame stores its length in 7 bits up to 125, in 16 bits up to 65535 and in 64 bits
  // above that. The JSON around the letters takes 26 bytes, so the four sizes give frames of 27,
  // 126, 226 and 70026 bytes, which covers all three forms. Length and letter both follow from i,
  // which shows a swapped or lost event: number 5 is 100 times the letter f.
  for (int i = 0; i < 300; ++i) (void)app_.emit_json_text("e", "\"" + std::string(sizes[i % 4], 'a' + i % 26) + "\"");
  ws.ping("abc");
  int next = 0;
  while (next < 300) {
    // read() appends to the buffer, so the previous message has to be dropped first.
    buf.consume(buf.size());
    ws.read(buf);
    const std::string text = beast::buffers_to_string(buf.data());
    // The thread above may have emitted several "first" events before it saw `got`; the extra ones
    // arrive ahead of the numbered events.
    if (text.rfind("{\"event\":\"first\"", 0) == 0) continue;
    ASSERT_TRUE(ws.got_text());
    ASSERT_EQ(text, "{\"event\":\"e\",\"payload\":\"" + std::string(sizes[next % 4], 'a' + next % 26) + "\"}");
    ++next;
  }
  // The pong goes out before the events queued after the ping arrived.
  for (int i = 0; i < 50 && pong.empty(); ++i) {
    (void)app_.emit("last", json(i));
    buf.consume(buf.size());
    // The event just emitted gives this read something to return with; a pong that has arrived is
    // handled on the way.
    ws.read(buf);
  }
  EXPECT_EQ(pong, "abc");
  ws.close(beast::websocket::close_code::normal);  // answered: no error
}

TEST(ContentSecurityPolicy, APlainHttpUpdateOriginMayBeFetched) {
  const std::string fixed = "connect-src 'self' https: wss:";
  struct Case {
    std::string origin, connect;
  } cases[] = {
      {"https://updates.zuv.io", fixed},  // https: covers it
      {"http://127.0.0.1:4567", fixed + " http://127.0.0.1:4567"},
      {"http://localhost:8080/base/", fixed + " http://localhost:8080"},
      {"http://me:pw@updates.local", fixed + " http://updates.local"},
      {"http://a;script-src *", fixed},  // nothing that ends a source
      {"ftp://files.example", fixed},
      {"not an address", fixed},
  };
  for (const auto& c : cases) {
    std::string policy = content_security_policy(c.origin);
    EXPECT_TRUE(policy.starts_with("default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; object-src 'none';")) << policy;
    // connect-src is the last directive, so comparing the end also proves that nothing follows the
    // expected sources.
    EXPECT_TRUE(policy.ends_with("; " + c.connect)) << c.origin << " -> " << policy;
  }
}

TEST_F(ServeTest, PagesCarryThePolicyOfTheUpdateOrigin) {
  EXPECT_EQ(request(http::verb::get, "/", {}, {}, false).csp, content_security_policy("https://updates.zuv.io"));
  ::setenv("ORDVANE_UPDATE_ORIGIN", "http://127.0.0.1:4567/", 1);
  // The policy's origin is read while the server is built, so the variable can be unset again
  // right after this and the page still carries it.
  restart_server();
  ::unsetenv("ORDVANE_UPDATE_ORIGIN");
  std::string csp = request(http::verb::get, "/index.html", {}, {}, false).csp;
  EXPECT_TRUE(csp.ends_with("connect-src 'self' https: wss: http://127.0.0.1:4567")) << csp;
  // The same origin is the account service's base address.
  EXPECT_EQ(invoke("account_service_origin").body, "\"https://updates.zuv.io\"");
  ::setenv("ORDVANE_UPDATE_ORIGIN", "http://127.0.0.1:4567/", 1);
  // Unlike the page policy, this command reads the variable on each call: the new value appears
  // without a restart, with its trailing slash removed.
  EXPECT_EQ(invoke("account_service_origin").body, "\"http://127.0.0.1:4567\"");
  ::unsetenv("ORDVANE_UPDATE_ORIGIN");
}

TEST(ContentSecurityPolicy, FramesShowHttpsPagesAndThePlainHttpMapSites) {
  struct Case {
    std::vector<std::string> sites;
    std::string frames;
  } cases[] = {
      {{}, "frame-src https:;"},
      {{"https://www.coinglass.com", "https://kuvrel.com"}, "frame-src https:;"},
      {{"http://127.0.0.1:4100", "http://127.0.0.1:4100/x", "https://a.b"}, "frame-src https: http://127.0.0.1:4100;"},
      {{"http://a;script-src *", "javascript:alert(1)"}, "frame-src https:;"},
  };
  for (const auto& c : cases) {
    std::string policy = content_security_policy("https://updates.zuv.io", c.sites);
    // The expected text ends in a semicolon, so an extra source would make the search fail. In the
    // third case two addresses on port 4100 share one origin, which is listed once, and the https
    // site is already covered by https:.
    EXPECT_NE(policy.find(c.frames), std::string::npos) << policy;
  }
}

TEST_F(ServeTest, TheMapSitesAreSettingsOfTheDeployment) {
  EXPECT_EQ(invoke("liquidation_map_sites").body,
            R"({"coinglass":"https://www.coinglass.com","coinperps":"https://www.coinperps.com",)"
            R"("counterflow":"https://www.bitcoincounterflow.com","kuvrel":"https://kuvrel.com"})");
  ::setenv("ORDVANE_LIQMAP_COINPERPS_ORIGIN", "http://127.0.0.1:4100/", 1);
  // The page's policy takes the sites from the settings read here. The variable stays set until
  // the end because the command is asked again below.
  restart_server();
  std::string csp = request(http::verb::get, "/", {}, {}, false).csp;
  EXPECT_NE(csp.find("frame-src https: http://127.0.0.1:4100;"), std::string::npos) << csp;
  EXPECT_NE(invoke("liquidation_map_sites").body.find(R"("coinperps":"http://127.0.0.1:4100")"), std::string::npos);
  ::unsetenv("ORDVANE_LIQMAP_COINPERPS_ORIGIN");
}

TEST_F(ServeTest, AScriptFileAnswersTheDialogsInOrder) {
  testing_shell::TempHome home;
  std::filesystem::path script = home.root() / "dialogs.json";
  std::filesystem::path chosen = home.root() / "usb" / "workspace.json";
  // Sends one dialog command and returns the answer as JSON text: a quoted path, true or false, or
  // null when nothing was chosen.
  auto dialog = [&](const std::string& kind) {
    auto r = invoke("plugin:dialog%7C" + kind, R"({"message":"Sure?"})");
    EXPECT_EQ(r.status, 200) << r.body;
    return r.body;
  };
  // The shipped program scripts no dialog, whatever the environment says (the
  // test build, ordvane-testhooks, installs the script's provider from it).
  ASSERT_TRUE(write_file_atomic(script, json{chosen.string()}.dump()));
  ::setenv("ORDVANE_DIALOG_SCRIPT", script.c_str(), 1);
  restart_server();
  ::unsetenv("ORDVANE_DIALOG_SCRIPT");
  // The script holds a path at this point, yet the answer is null, which shows that the variable
  // has no effect.
  EXPECT_EQ(dialog("save"), "null");
  std::filesystem::remove(script);
  {
    // The running server's thread can use the provider as well, so it is exchanged under the
    // services' mutex.
    std::lock_guard lock(shell_.services->mutex);
    // The provider gets a path where no file exists yet. The file written later takes effect
    // without a new provider, so it is looked up at each dialog.
    shell_.services->dialogs = std::make_shared<FileScriptedDialogProvider>(script);
  }
  // No file yet: cancelled.
  EXPECT_EQ(dialog("open"), "null");
  EXPECT_EQ(dialog("confirm"), "false");

  ASSERT_TRUE(write_file_atomic(script, json{chosen.string(), nullptr, true, false}.dump()));
  EXPECT_EQ(dialog("save"), json(chosen.string()).dump());
  // Each dialog takes the first entry and writes the rest back to the file, so the four answers
  // have shrunk to three here.
  EXPECT_EQ(read_whole_file(script).value(), "[null,true,false]");
  EXPECT_EQ(dialog("open"), "null");
  EXPECT_EQ(dialog("ask"), "true");
  EXPECT_EQ(dialog("confirm"), "false");
  EXPECT_EQ(read_whole_file(script).value(), "[]");
  EXPECT_EQ(dialog("ask"), "false");  // an empty script cancels
  ASSERT_TRUE(write_file_atomic(script, "[\"/tmp/x\""));  // not JSON
  EXPECT_EQ(dialog("open"), "null");

  // The chosen path joined the file scope, as a picked file does.
  std::filesystem::create_directories(chosen.parent_path());
  auto w = invoke("plugin:fs%7Cwrite_text_file", json{{"path", chosen.string()}, {"data", "{}"}}.dump());
  EXPECT_EQ(w.status, 200) << w.body;
}

namespace {

// Builds arrays inside each other with nothing in the innermost: depth 3 gives [[[]]].
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Blocks until the server ends the connection; true when it did (read gives end of file).
bool ended_by_server(tcp::socket& sock) {
  char byte;
  boost::system::error_code ec;
  sock.read_some(boost::asio::buffer(&byte, 1), ec);
  // A reset counts as an end too, since the system sends one when a socket is closed with unread
  // data. A byte that arrives gives false.
  return ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset;
}

}  // namespace

TEST_F(ServeTest, DeepBodiesAreRefusedAndTheServerGoesOn) {
  const std::string deep = "{\"payload\":" + nested(100000) + ",\"event\":\"x\"}";
  // The commands come from different plugins and from the application, and the refusal is the
  // same, so the depth is checked before any command sees its arguments.
  for (const char* command : {"ping", "plugin:event%7Cemit", "plugin:fs%7Cread_text_file", "plugin:dialog%7Cmessage"}) {
    auto r = invoke(command, deep);
    EXPECT_EQ(r.status, 400) << command;
    EXPECT_TRUE(r.body.ends_with("received a body nested deeper than 128 levels")) << command << ": " << r.body;
  }
  // The outer object is one level and the arrays are 127, which makes exactly the 128 levels still
  // allowed.
  EXPECT_EQ(invoke("plugin:event%7Cemit", "{\"event\":\"x\",\"payload\":" + nested(127) + "}").status, 200);
  EXPECT_EQ(invoke("ping").body, "\"pong\"");
}

TEST_F(ServeTest, KeysGivenTwiceAreRefusedByTheArgumentDecoder) {
  // An ordinary parse into a map would keep one of the two values and hide the repetition. A
  // repeated key inside `subs` is reported under that argument; one at the top level, as below,
  // names the argument itself.
  auto r = invoke("update_zuv_stream_subs", R"({"subs":[{"symbol":"X","symbol":"Y","interval":"1m"}]})");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, "invalid args `subs` for command `update_zuv_stream_subs`: duplicate field `symbol`");
  r = invoke("save_zuv_api_key", R"({"key":"a","key":"b"})");
  EXPECT_EQ(r.body, "invalid args `key` for command `save_zuv_api_key`: duplicate field `key`");
}

TEST_F(ServeTest, ASecondHostOrOriginHeaderIsRefused) {
  // The head stops before its blank line so that each case can append its own Host and Origin
  // lines. The length of 2 is that of the body {}.
  const std::string head = "POST /invoke/ping HTTP/1.1\r\nAuthorization: Bearer " + server_->token() +
                           "\r\nContent-Length: 2\r\nConnection: close\r\n";
  const std::string good_origin = "Origin: http://" + host_ + "\r\n";
  EXPECT_EQ(raw(head + "Host: " + host_ + "\r\n\r\n{}"), 200);
  EXPECT_EQ(raw(head + "Host: " + host_ + "\r\n" + good_origin + "\r\n{}"), 200);
  EXPECT_EQ(raw(head + "Host: " + host_ + "\r\nHost: evil.example\r\n\r\n{}"), 403);
  // Both Host lines are correct here and the request is still refused: the repetition decides, not
  // the value.
  EXPECT_EQ(raw(head + "Host: " + host_ + "\r\nHost: " + host_ + "\r\n\r\n{}"), 403);
  EXPECT_EQ(raw(head + "Host: " + host_ + "\r\n" + good_origin + "Origin: http://evil.example\r\n\r\n{}"), 403);
}

TEST_F(ServeTest, ConnectionsPastTheCapAreRefusedAndSlowRequestsEnd) {
  ServeOptions o;
  o.max_connections = 2;
  o.header_timeout = std::chrono::milliseconds(300);
  o.body_timeout = std::chrono::milliseconds(300);
  restart_server(o);
  boost::asio::io_context ioc;
  auto open = [&] {
    auto sock = std::make_unique<tcp::socket>(ioc);
    sock->connect({boost::asio::ip::make_address("127.0.0.1"), server_->port()});
    return sock;
  };
  // Two idle connections fill the server; a third is told so.
  auto idle1 = open(), idle2 = open();
  bool refused = false;
  for (int i = 0; i < 200 && !refused; ++i) {  // until the server has counted both
    // A connection may be open for the client before the server has counted it, so early tries can
    // still be answered with 200.
    auto r = invoke("ping");
    refused = r.status == 503;
    if (refused) EXPECT_EQ(r.body, "too many connections");
  }
  EXPECT_TRUE(refused);
  // Connections whose header does not come are ended, which frees the slots.
  EXPECT_TRUE(ended_by_server(*idle1));
  EXPECT_TRUE(ended_by_server(*idle2));
  // This request gets through only if the ended connections gave their slots back.
  EXPECT_EQ(invoke("ping").body, "\"pong\"");
  // A body that stops halfway ends the same way.
  auto slow = open();
  // The header is complete and announces 10 bytes, but only the 2 of {} follow, so it is the
  // body's time limit that ends this connection.
  const std::string head = "POST /invoke/ping HTTP/1.1\r\nHost: " + host_ + "\r\nAuthorization: Bearer " +
                           server_->token() + "\r\nContent-Length: 10\r\n\r\n{}";
  boost::asio::write(*slow, boost::asio::buffer(head));
  EXPECT_TRUE(ended_by_server(*slow));
  EXPECT_EQ(invoke("ping").status, 200);
}

TEST_F(ServeTest, APageThatFallsBehindOnEventsIsDisconnected) {
  ServeOptions o;
  o.event_queue = 4;
  restart_server(o);
  ordvane::testing::LogCapture log(*logs::module_logger("app_lib::serve"));
  boost::asio::io_context ioc;
  beast::websocket::stream<tcp::socket> ws(ioc);
  ws.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), server_->port()});
  ws.handshake(host_, "/events?token=" + server_->token());
  // The page reads nothing while events pour in: the queue fills, the server hangs up.
  const json payload = {{"text", std::string(4096, 'x')}};
  // With no reader the socket buffers fill first, then the server's queue of 4. Payloads of 4 KB
  // reach that point quickly, and 20000 rounds bound the loop at about 80 MB.
  for (int i = 0; i < 20000 && !log.has("disconnecting it"); ++i) (void)app_.emit("zuv-trade", payload);
  EXPECT_TRUE(log.has("warning [serve] a page fell 4 events behind on /events: disconnecting it"));
  beast::flat_buffer buf;
  boost::system::error_code ec;
  std::size_t frames = 0;
  // Frames sent before the disconnect can still be in the buffers, so the reads go on until one
  // fails.
  while (!ec) {
    ws.read(buf, ec);
    buf.consume(buf.size());
    if (!ec) ++frames;
  }
  EXPECT_TRUE(ec);  // the stream ended instead of going on with holes
  EXPECT_LT(frames, 20000u);
  EXPECT_EQ(invoke("ping").status, 200);
}

TEST_F(ServeTest, AcceptFailuresBackOffAndTheServerRecovers) {
  ordvane::testing::LogCapture log(*logs::module_logger("app_lib::serve"));
  const tcp::endpoint ep{boost::asio::ip::make_address("127.0.0.1"), server_->port()};
  boost::asio::io_context ioc;
  std::vector<std::unique_ptr<tcp::socket>> held;
  auto connect_one = [&] {
    auto sock = std::make_unique<tcp::socket>(ioc);
    boost::system::error_code ec;
    // The error code overloads report a lack of descriptors as a false result, which the loops
    // below rely on, instead of throwing.
    sock->open(tcp::v4(), ec);
    if (!ec) sock->connect(ep, ec);
    if (!ec) held.push_back(std::move(sock));
    return !ec;
  };
  // Few descriptors left for the whole process: the clients take them all,
  // then one is freed and taken again by a client, so the server's accept of
  // that connection finds none.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  // dup() returns the lowest free descriptor number, and the limit applies to the number, not to a
  // count. If it returns 20, the limit becomes 26 and leaves at most the six numbers 20 to 25.
  const int lowest_free = ::dup(0);
  ::close(lowest_free);
  rlimit tight = old;
  tight.rlim_cur = static_cast<rlim_t>(lowest_free + 6);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  // Connects until a descriptor is missing. The system completes a connection before the server
  // accepts it, so a client can succeed although the server has no descriptor left for its own
  // end.
  for (int i = 0; i < 16 && connect_one(); ++i) {
  }
  bool failed = false;
  for (int i = 0; i < 50 && !failed; ++i) {
    if (!held.empty()) held.erase(held.begin());
    connect_one();
    // Whether the client or the server gets the freed descriptor is a race, so each round waits up
    // to 100 ms for the log line and then tries again.
    failed = ordvane::testing::eventually([&] { return log.has("accepting a connection failed"); },
                                          std::chrono::milliseconds(100));
  }
  held.clear();
  // Restored before the checks, since the request at the end needs descriptors for both of its
  // ends.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
  EXPECT_TRUE(failed);
  EXPECT_TRUE(log.has("warning [serve] accepting a connection failed: Too many open files; retrying with back-off"));
  // The server accepts again only after its back-off delay, so the request is repeated until it
  // works.
  EXPECT_TRUE(ordvane::testing::eventually([&] { return invoke("ping").status == 200; }));
}
