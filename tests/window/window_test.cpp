// The desktop window under a private Xvfb display: the embedded page loads on the
// fixed origin, calls from the page reach the backend and their replies and the
// backend's events reach the page, page storage survives a restart.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include "app/app.h"
#include "shell/assets.h"
#include "shell/context.h"
#include "shell/plugins.h"
#include "shell/window.h"
#include "shell/window_state.h"

namespace fs = std::filesystem;
using namespace ordvane;

namespace {

// Tries the PATH directories from left to right and returns the first joined path that access()
// reports as executable, or an empty string when none matches. Without PATH it looks in /usr/bin
// and /bin.
std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // The bound is inclusive because start may equal the length after a trailing colon. With
  // "/usr/bin:" the length is 9: the first pass ends at 8, the second starts at 9 with an empty
  // directory, and start then becomes 10 and ends the loop.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

// One Xvfb server on a display number it picks itself (-displayfd).
class Xvfb {
 public:
  // Forks the server and blocks until it has written its display number to a pipe, so a true
  // result means that clients can be pointed at display(). On false, why holds the text that
  // becomes the skip reason of the suite.
  bool start(std::string& why) {
    std::string bin = find_program("Xvfb");
    if (bin.empty()) {
      why = "Xvfb is not installed (Debian package xvfb); the desktop window is not tested";
      return false;
    }
    int fds[2];
    // The comma expression sets the reason and then yields false as the return value.
    if (::pipe(fds) != 0) return why = "pipe failed", false;
    pid_ = ::fork();
    if (pid_ == 0) {
      // The server ends with the test process, however that ends.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::close(fds[0]);
      // The server's own output goes to /dev/null to keep it out of the test log. The pipe's write
      // end is a separate descriptor and stays open for the number.
      int devnull = ::open("/dev/null", O_RDWR);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
      // pipe() does not set close-on-exec, so the write end survives execl under the same number
      // and can be named to the server as text.
      std::string fd = std::to_string(fds[1]);
      ::execl(bin.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1200x24", "-nolisten", "tcp",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    // The parent has just closed its own write end. That lets read() return 0 when the child exits
    // without a number, for instance with 127 after a failed execl; with the end still open the
    // loop would wait forever.
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    ::close(fds[0]);
    // An empty number means the pipe closed, or a line ended, before a digit came. pid_ stays set,
    // so the destructor still collects the child.
    if (number.empty()) return why = "Xvfb did not report a display", false;
    // X clients expect the colon form in DISPLAY: a reported 99 becomes ":99".
    display_ = ":" + number;
    return true;
  }
  // Asks the server to end and waits for it, so no zombie remains. The guard matters: pid_ is -1
  // when start() never forked or fork failed, and kill(-1) would signal every process the user may
  // signal.
  ~Xvfb() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Steps run one after another on the main thread, each with the page's control
// and the previous script's result.
struct Script {
  // JavaScript run as the body of an async function: it may use await, and what it returns arrives
  // as JSON text, so a returned string keeps its quotes.
  std::string body;
  // Receives that JSON text on success. It may be null when the result does not matter, as for the
  // waiting script that run_scripts puts first.
  std::function<void(const std::string&)> check;
};

// Shares one Xvfb among its tests but gives each test its own data directory and ShellBuilder, so
// saved window state and page storage pass between two App objects only within one test.
class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    xvfb_ = new Xvfb;
    // On failure the reason is left in skip_reason_ and the environment stays untouched. On
    // success DISPLAY must point at the private server before GTK is initialised, and
    // WAYLAND_DISPLAY goes away so that GTK cannot choose the Wayland session of the desktop
    // instead.
    if (!xvfb_->start(skip_reason_)) return;
    ::setenv("DISPLAY", xvfb_->display().c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
  }
  static void TearDownTestSuite() {
    // The delete is what stops the server, through the destructor.
    delete xvfb_;
    xvfb_ = nullptr;
  }
  void SetUp() override {
    // Skipping here keeps the test body from running. TearDown still runs, which is why it checks
    // for an empty data_dir_.
    if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
    // The process id and the test name together keep parallel runs, and tests within one run, out
    // of each other's directories.
    data_dir_ = fs::temp_directory_path() / ("ordvane-window-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a directory left by an earlier run that ended early may have the
    // same name; its saved state would change the results.
    fs::remove_all(data_dir_);
    fs::create_directories(data_dir_);
    ::setenv("ORDVANE_DATA_DIR", data_dir_.c_str(), 1);
    // Runs before the test body, so a test can still replace an entry of shell_.services before it
    // calls run_scripts.
    register_plugins(shell_);
  }
  void TearDown() override {
    if (!data_dir_.empty()) fs::remove_all(data_dir_);
  }

  // Opens the window, runs the scripts in the page after the first load, then
  // closes it. `before` runs in the page first on every load (test bridge).
  void run_scripts(App& app, std::vector<Script> scripts) {
    // The page installs its own bridge hooks when its module runs; the test's
    // receivers go in after that, once the page's ping has been answered.
    scripts.insert(scripts.begin(),
                   Script{"for (let i = 0; i < 500; ++i) {"
                          "  const s = document.getElementById('backend-status');"
                          "  if (s && s.dataset.state !== 'waiting') break;"
                          "  await new Promise(r => setTimeout(r, 20));"
                          "} return true;",
                          nullptr});
    // Index of the next script to start, and so also the number started so far.
    std::size_t next = 0;
    bool started = false;
    // Starts one script and returns; the script's completion callback calls step again, so two
    // scripts never overlap. The lambdas hold locals by reference, which works because run_window
    // below does not return until the window's main loop has ended.
    std::function<void(WindowControl&)> step = [&](WindowControl& w) {
      // After the last script the window closes itself, which ends run_window.
      if (next == scripts.size()) {
        w.close();
        return;
      }
      Script& s = scripts[next++];
      // The check is copied into the callback so that it stays with its own script while next
      // moves on.
      w.run_script(s.body, [&, &w = w, check = s.check](Outcome<std::string> r) {
        // A script that throws or rejects is recorded as a failure but does not stop the chain;
        // otherwise the window would stay open until the watchdog fires.
        if (!r) {
          ADD_FAILURE() << "script failed: " << r.error();
        } else if (check) {
          // The check runs before the next script starts. Tests rely on this order to act between
          // two scripts, such as answering a dialog or posting an event.
          check(*r);
        }
        step(w);
      });
    };
    WindowHooks hooks;
    hooks.on_page_loaded = [&](WindowControl& w) {
      // A later load of the page must not start a second chain over the same index.
      if (started) return;
      started = true;
      step(w);
    };
    // A guard against a page that never loads or a reply that never comes.
    guint watchdog = g_timeout_add_seconds(
        60, +[](gpointer) -> gboolean {
          // Quitting the main loop turns a hang into a failed test that ends after 60 seconds.
          ADD_FAILURE() << "the window test timed out";
          gtk_main_quit();
          return G_SOURCE_REMOVE;
        },
        nullptr);
    // Blocks while the window is open; the scripts above run inside this call.
    auto ran = run_window(app, shell_, hooks);
    g_source_remove(watchdog);
    // A fatal assertion leaves only run_scripts, so the calling test still goes on to
    // app.shutdown().
    ASSERT_TRUE(ran) << ran.error();
    // Notices a window that went away before the chain was through, for example after the
    // watchdog.
    EXPECT_EQ(next, scripts.size()) << "not every script ran";
  }

  static Xvfb* xvfb_;
  // Empty means that a display is available; any text makes SetUp skip the test.
  static std::string skip_reason_;
  fs::path data_dir_;
  ShellBuilder shell_;
};

Xvfb* WindowTest::xvfb_ = nullptr;
std::string WindowTest::skip_reason_;

// Installs a page-side receiver and posts one call through the handler.
std::string call_script(const std::string& cmd, const std::string& args_json) {
  // The receiver is installed before the message is posted, so a fast reply cannot be missed, and
  // replies with another id are ignored. After 5 seconds the promise resolves to 'no reply', which
  // fails the comparison instead of hanging. cmd is pasted between single quotes and must not
  // contain one; args_json is pasted as a JavaScript expression, which JSON text is.
  return "const got = await new Promise((resolve) => {"
         "  window.__ordvane_bridge = { reply: (id, ok, value) => { if (id === 7) resolve({id, ok, value}); }, event: () => {} };"
         "  window.webkit.messageHandlers.ordvane.postMessage(JSON.stringify({id: 7, cmd: '" +
         cmd + "', args: " + args_json +
         "}));"
         "  setTimeout(() => resolve('no reply'), 5000);"
         "});"
         "return got;";
}

// The same with the message's text as it is (a JavaScript expression giving a
// string), for texts that JSON.stringify would not write; its id must be 7.
std::string raw_call_script(const std::string& message_text) {
  // The expression is pasted without quotes, so the caller must bring them; this allows text
  // computed in the page, such as a bracket repeated 100000 times.
  return "const got = await new Promise((resolve) => {"
         "  window.__ordvane_bridge = { reply: (id, ok, value) => { if (id === 7) resolve({id, ok, value}); }, event: () => {} };"
         "  window.webkit.messageHandlers.ordvane.postMessage(" +
         message_text +
         ");"
         "  setTimeout(() => resolve('no reply'), 5000);"
         "});"
         "return got;";
}

// The scripts share one page, and each call installs a fresh receiver, so id 7 can be used again
// for every call.
TEST_F(WindowTest, PageLoadsOnItsOriginAndCallsRoundTrip) {
  App app(generate_context(embedded_assets()));
  run_scripts(app, {
      {"return [location.href, document.title, window.isSecureContext, "
       "getComputedStyle(document.getElementById('splash') || document.body).backgroundColor, innerWidth, innerHeight];",
       [](const std::string& r) {
         // With an empty data directory the page is as large as the 1920x1200 screen that Xvfb was
         // started with. The true value shows that the custom scheme counts as a secure context.
         EXPECT_EQ(r, R"j(["ordvane://localhost/index.html","Ordvane",true,"rgb(22, 27, 34)",1920,1200])j");
       }},
      {call_script("ping", "{}"), [](const std::string& r) { EXPECT_EQ(r, R"({"id":7,"ok":true,"value":"pong"})"); }},
      {call_script("no_such_command", "{}"),
       [](const std::string& r) {
         // An unknown command is answered with ok false, so the page's promise settles.
         EXPECT_EQ(r, R"({"id":7,"ok":false,"value":"Command no_such_command not found"})");
       }},
      {call_script("plugin:fs|remove", "{}"),
       [](const std::string& r) {
         // The text differs from that of an unknown command: this one is turned away by
         // permission.
         EXPECT_EQ(r, R"({"id":7,"ok":false,"value":"Command plugin:fs|remove not allowed by ACL"})");
       }},
      {call_script("ping", "[1, 2]"),
       [](const std::string& r) {
         EXPECT_EQ(r, R"({"id":7,"ok":false,"value":"command ping expected a JSON object of arguments"})");
       }},
      // Nesting is bounded before anything copies the arguments; the call is still answered.
      {raw_call_script("'{\"id\":7,\"cmd\":\"ping\",\"args\":{\"a\":' + '['.repeat(100000) + ']'.repeat(100000) + '}}'"),
       [](const std::string& r) {
         EXPECT_EQ(r, R"({"id":7,"ok":false,"value":"command ping received arguments nested deeper than 128 levels"})");
       }},
      // A key given twice in the message's text is refused by the argument decoder.
      {raw_call_script("'{\"id\":7,\"cmd\":\"save_zuv_api_key\",\"args\":{\"key\":\"a\",\"key\":\"b\"}}'"),
       [](const std::string& r) {
         // An object literal in the page could hold only one value for the key, so the repeated
         // key has to be written as raw text.
         EXPECT_EQ(r, R"({"id":7,"ok":false,"value":"invalid args `key` for command `save_zuv_api_key`: duplicate field `key`"})");
       }},
      // Another path of the origin answers the entry page.
      {"const r = await fetch('/some/route'); return [r.status, r.headers.get('content-type'), "
       "(await r.text()).includes('<div id=\"root\">')];",
       [](const std::string& r) { EXPECT_EQ(r, R"([200,"text/html",true])"); }},
      // The content-security policy keeps inline scripts out.
      {"const s = document.createElement('script'); s.textContent = 'window.__inline = 1';"
       "document.body.appendChild(s); await new Promise(r => setTimeout(r, 50));"
       "return window.__inline === undefined;",
       [](const std::string& r) { EXPECT_EQ(r, "true"); }},
  });
  app.shutdown();
}

TEST_F(WindowTest, EventsFromPoolThreadsReachThePage) {
  App app(generate_context(embedded_assets()));
  run_scripts(app, {
      {"window.__events = []; window.__ordvane_bridge = { reply: () => {}, "
       "event: (name, payload) => window.__events.push([name, payload]) }; return true;",
       [&](const std::string&) {
         // The check runs once the receiver is in place, so the event cannot come too early. The
         // emit happens on a thread of the app's executor while the window's loop runs on this
         // one. The next script then polls for up to 100 x 20 ms, or 2 seconds.
         boost::asio::post(app.executor(), [&app] { (void)app.emit("fetch-progress", json{{"done", 3}}); });
       }},
      {"for (let i = 0; i < 100 && window.__events.length === 0; ++i) await new Promise(r => setTimeout(r, 20));"
       "return window.__events;",
       [](const std::string& r) { EXPECT_EQ(r, R"([["fetch-progress",{"done":3}]])"); }},
  });
  app.shutdown();
}

// A srcdoc frame inherits the origin of its parent, so the origin alone cannot tell the two apart.
// The test accepts a frame that has no handler, or one whose message gets no answer within 500 ms;
// a reply with id 901 fails it.
TEST_F(WindowTest, FramesCannotReachTheBridge) {
  App app(generate_context(embedded_assets()));
  run_scripts(app, {
      {"const got = await new Promise((resolve) => {"
       "  window.__ordvane_bridge = { reply: (id) => { if (id === 901) resolve('answered'); }, event: () => {} };"
       "  const f = document.createElement('iframe');"
       "  f.srcdoc = '<p>frame</p>';"
       "  f.onload = () => {"
       "    const h = f.contentWindow.webkit && f.contentWindow.webkit.messageHandlers.ordvane;"
       "    if (!h) { resolve('no handler'); return; }"
       "    h.postMessage(JSON.stringify({id: 901, cmd: 'ping', args: {}}));"
       "    setTimeout(() => resolve('ignored'), 500);"
       "  };"
       "  document.body.appendChild(f);"
       "});"
       "return got;",
       [](const std::string& r) { EXPECT_TRUE(r == R"("ignored")" || r == R"("no handler")") << r; }},
  });
  app.shutdown();
}

TEST_F(WindowTest, WindowCommandsAndStateAcrossARestart) {
  {
    // The inner scope destroys this App before the second one opens on the same data directory.
    App app(generate_context(embedded_assets()));
    // The reply to set_size may come before the page sees its new size, so the scripts poll
    // innerWidth for up to 2 seconds. The request for 800x300 also succeeds but leaves 1300x500,
    // both sides raised to the minimum; there a fixed wait of 300 ms is used. The size then goes
    // back to 1400x800, which is what gets saved.
    run_scripts(app, {
        {call_script("plugin:window|set_size", R"({"value": {"Logical": {"width": 1400, "height": 800}}})"),
         [](const std::string& r) { EXPECT_EQ(r, R"({"id":7,"ok":true,"value":null})"); }},
        {"for (let i = 0; i < 100 && innerWidth !== 1400; ++i) await new Promise(r => setTimeout(r, 20));"
         "return [innerWidth, innerHeight];",
         [](const std::string& r) { EXPECT_EQ(r, "[1400,800]"); }},
        // The minimum size holds against the page's own requests.
        {call_script("plugin:window|set_size", R"({"value": {"Logical": {"width": 800, "height": 300}}})"),
         [](const std::string& r) { EXPECT_EQ(r, R"({"id":7,"ok":true,"value":null})"); }},
        {"await new Promise(r => setTimeout(r, 300)); return [innerWidth, innerHeight];",
         [](const std::string& r) { EXPECT_EQ(r, "[1300,500]"); }},
        {call_script("plugin:window|set_size", R"({"value": {"Logical": {"width": 1400, "height": 800}}})"),
         [](const std::string& r) { EXPECT_EQ(r, R"({"id":7,"ok":true,"value":null})"); }},
        {"for (let i = 0; i < 100 && innerWidth !== 1400; ++i) await new Promise(r => setTimeout(r, 20));"
         "return [innerWidth, innerHeight];",
         [](const std::string& r) { EXPECT_EQ(r, "[1400,800]"); }},
        {call_script("plugin:window|set_resizable", R"({"value": false})"),
         [](const std::string& r) { EXPECT_EQ(r, R"({"id":7,"ok":true,"value":null})"); }},
        {call_script("plugin:window|is_resizable", "{}"),
         [](const std::string& r) { EXPECT_EQ(r, R"({"id":7,"ok":true,"value":false})"); }},
        {call_script("plugin:window|close", "{}"),
         [](const std::string& r) {
           // The refusal also keeps the window open for the save that follows.
           EXPECT_EQ(r, R"({"id":7,"ok":false,"value":"Command plugin:window|close not allowed by ACL"})");
         }},
        {call_script("plugin:window-state|save_window_state", R"({"flags": 63})"),
         [](const std::string& r) { EXPECT_EQ(r, R"({"id":7,"ok":true,"value":null})"); }},
    });
    app.shutdown();
  }
  // Reads the state from disk through the same directory, so a wrong size here points at saving
  // and a wrong size below at restoring.
  auto saved = load_window_state(data_dir_, "main");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->width, 1400);
  EXPECT_EQ(saved->height, 800);
  {
    App app(generate_context(embedded_assets()));
    // No script asks for a size here, so 1400x800 can come only from the saved state.
    run_scripts(app, {{"return [innerWidth, innerHeight];", [](const std::string& r) { EXPECT_EQ(r, "[1400,800]"); }}});
    app.shutdown();
  }
}

// Starts a call and leaves its reply in window.__pending.
std::string start_call(const std::string& cmd, const std::string& args_json) {
  // The promise is parked in window instead of being awaited. The script has to finish for its
  // check to run, and the check is what answers the dialog; awaiting the reply here would block
  // both. The 300 ms give the dialog time to appear.
  return "window.__pending = new Promise((resolve) => {"
         "  window.__ordvane_bridge = { reply: (id, ok, value) => { if (id === 9) resolve({id, ok, value}); }, event: () => {} };"
         "  window.webkit.messageHandlers.ordvane.postMessage(JSON.stringify({id: 9, cmd: '" +
         cmd + "', args: " + args_json + "}));"
         "}); await new Promise(r => setTimeout(r, 300)); return true;";
}

// The dialog the window shows, answered as a user would.
GtkWidget* find_dialog() {
  // The caller owns only the list, not the windows in it, so g_list_free is enough. Hidden dialogs
  // are passed over, and with several visible ones the last in the list is returned.
  GList* all = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* l = all; l; l = l->next)
    if (GTK_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) found = GTK_WIDGET(l->data);
  g_list_free(all);
  return found;
}

TEST_F(WindowTest, NativeDialogsAnswerThePage) {
  App app(generate_context(embedded_assets()));
  std::string chosen = (data_dir_ / ".." / "export.json").lexically_normal().string();
  run_scripts(app, {
      {start_call("plugin:dialog|ask", R"({"message": "Delete the workspace?", "title": "Ordvane"})"),
       [](const std::string&) {
         GtkWidget* d = find_dialog();
         // This assertion leaves only the lambda; without a dialog the next script waits for a
         // reply until the watchdog ends the test.
         ASSERT_TRUE(d && GTK_IS_MESSAGE_DIALOG(d));
         gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
       }},
      {"return await window.__pending;",
       [](const std::string& r) { EXPECT_EQ(r, R"({"id":9,"ok":true,"value":true})"); }},
      {start_call("plugin:dialog|save", R"({"filters": [{"name": "JSON", "extensions": ["json"]}], "defaultPath": "export.json"})"),
       [&](const std::string&) {
         GtkWidget* d = find_dialog();
         ASSERT_TRUE(d && GTK_IS_FILE_CHOOSER(d));
         // The file name must be set before the response, which makes the dialog report its
         // current choice.
         gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(d), chosen.c_str());
         gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
       }},
      {"return await window.__pending;",
       [&](const std::string& r) { EXPECT_EQ(r, R"({"id":9,"ok":true,"value":")" + chosen + R"("})"); }},
  });
  app.shutdown();
}

TEST_F(WindowTest, TheTopFrameStaysOnTheProgramsOrigin) {
  std::vector<std::string> opened;
  // Replaces the service before the window opens, so the links are recorded here and no browser is
  // started.
  shell_.services->open_external = [&](const std::string& url) -> Outcome<void> {
    opened.push_back(url);
    return {};
  };
  App app(generate_context(embedded_assets()));
  // One link asks for a new window and the other for the current one. Both must go to
  // open_external, and the 500 ms leave time for a navigation that would change location.href.
  run_scripts(app, {
      {"const a = document.createElement('a'); a.href = 'https://zuv.io/docs'; a.target = '_blank';"
       "document.body.appendChild(a); a.click();"
       "const b = document.createElement('a'); b.href = 'https://zuv.io/same-window';"
       "document.body.appendChild(b); b.click();"
       "await new Promise(r => setTimeout(r, 500)); return location.href;",
       [](const std::string& r) { EXPECT_EQ(r, R"("ordvane://localhost/index.html")"); }},
  });
  // The comparison covers order as well: each link is handed over once, in the order of the
  // clicks.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://zuv.io/docs", "https://zuv.io/same-window"}));
  app.shutdown();
}

TEST_F(WindowTest, StorageSurvivesARestart) {
  // Writes to localStorage and to IndexedDB. The promise resolves on the transaction's oncomplete,
  // not when put succeeds, so the data is committed before the window closes.
  const char* write =
      "localStorage.setItem('ordvaneConfig', 'kept');"
      "await new Promise((resolve, reject) => {"
      "  const open = indexedDB.open('cache', 1);"
      "  open.onupgradeneeded = () => open.result.createObjectStore('points');"
      "  open.onerror = () => reject(open.error);"
      "  open.onsuccess = () => {"
      "    const tx = open.result.transaction('points', 'readwrite');"
      "    tx.objectStore('points').put('stored', 'k');"
      "    tx.oncomplete = () => { open.result.close(); resolve(); };"
      "    tx.onerror = () => reject(tx.error);"
      "  };"
      "});"
      "return true;";
  // The object store is created here too: if the database was lost, the lookup then gives null and
  // a clear mismatch instead of an exception about a missing store.
  const char* read =
      "const idb = await new Promise((resolve, reject) => {"
      "  const open = indexedDB.open('cache', 1);"
      "  open.onupgradeneeded = () => open.result.createObjectStore('points');"
      "  open.onerror = () => reject(open.error);"
      "  open.onsuccess = () => {"
      "    const get = open.result.transaction('points').objectStore('points').get('k');"
      "    get.onsuccess = () => { open.result.close(); resolve(get.result ?? null); };"
      "    get.onerror = () => reject(get.error);"
      "  };"
      "});"
      "return [localStorage.getItem('ordvaneConfig'), idb];";
  {
    App app(generate_context(embedded_assets()));
    run_scripts(app, {{write, [](const std::string& r) { EXPECT_EQ(r, "true"); }}});
    app.shutdown();
  }
  {
    App app(generate_context(embedded_assets()));
    run_scripts(app, {{read, [](const std::string& r) { EXPECT_EQ(r, R"(["kept","stored"])"); }}});
    app.shutdown();
  }
  // Shows that the storage went below the test's own directory.
  EXPECT_TRUE(fs::exists(data_dir_ / "webview" / "data"));
}

// Run in a fresh process of its own (GTK cannot be un-initialised).
TEST(WindowWithoutDisplay, ReportsAFailureText) {
  // The threadsafe style starts the test binary again for the statement below, while the fast
  // style only forks and would keep the GTK state of earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit code 3 sets a reported failure apart from a window that opened (0) and from a crash. The
  // pattern is matched against stderr, where the statement prints the error text.
  EXPECT_EXIT(
      {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        App app(generate_context(embedded_assets()));
        ShellBuilder shell;
        auto ran = run_window(app, shell);
        if (!ran) std::fprintf(stderr, "%s\n", ran.error().c_str());
        std::_Exit(ran ? 0 : 3);
      },
      ::testing::ExitedWithCode(3), "no display .*--serve");
}

}  // namespace
