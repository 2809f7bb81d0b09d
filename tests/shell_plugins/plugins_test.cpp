// The plugins against the real file system, process and a scripted dialog
// provider, as in serve mode.
#include <sys/stat.h>

#include <fstream>

#include "helpers.h"
#include "core/fsutil.h"
#include "shell/assets.h"
#include "shell/scope.h"

using namespace ordvane;
using namespace ordvane::testing_shell;
namespace fs = std::filesystem;

namespace {

// Runs plugin commands by name through `call` on an App and a ShellBuilder that the fixture builds
// afresh for each test, then checks the returned value or error text and what changed on disk.
// Commands reach dialogs, the system opener and the restart through `shell.services`, so a test
// swaps a member there before its call and the swap ends with the fixture. The tests for a real
// exit and restart build their own App inside a death-test child, because those commands end the
// process.
class PluginsTest : public ::testing::Test {
 protected:
  void SetUp() override { register_plugins(shell); }
  // Shutdown runs while the fixture's members still exist, since they are destroyed only after
  // TearDown returns.
  void TearDown() override { app.shutdown(); }
  // Declared first, so the temporary folders exist before `app` builds its context and are
  // destroyed after `app` and `shell`.
  TempHome home;
  App app{generate_context(embedded_assets())};
  ShellBuilder shell;
};

TEST_F(PluginsTest, TextFilesInsideTheScope) {
  fs::path file = home.home() / "Desktop" / "ordvane-debug.log";
  // The parent has to be there already: a write does not create a missing folder, as the baseDir
  // test below shows with Desktop.
  fs::create_directories(file.parent_path());
  CallResult w = call(app, shell, "plugin:fs|write_text_file", {{"path", file.string()}, {"data", "=== log ==="}});
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_EQ(read_whole_file(file).value(), "=== log ===");
  // With `append` the new text lands after the first 11 characters instead of replacing them. Its
  // leading newline gives the file two lines, which the line reader further down relies on.
  w = call(app, shell, "plugin:fs|write_text_file",
           {{"path", file.string()}, {"data", "\nmore"}, {"options", {{"append", true}}}});
  ASSERT_TRUE(w.ok) << w.error;
  CallResult r = call(app, shell, "plugin:fs|read_text_file", {{"path", file.string()}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, "=== log ===\nmore");
  EXPECT_EQ(call(app, shell, "plugin:fs|exists", {{"path", file.string()}}).value, true);
  EXPECT_EQ(call(app, shell, "plugin:fs|exists", {{"path", (home.home() / "nope").string()}}).value, false);

  // Neither `a` nor `a/b` exists yet, so both levels have to be made by this one call.
  CallResult m = call(app, shell, "plugin:fs|mkdir",
                      {{"path", (home.home() / "a" / "b").string()}, {"options", {{"recursive", true}}}});
  ASSERT_TRUE(m.ok) << m.error;
  CallResult d = call(app, shell, "plugin:fs|read_dir", {{"path", home.home().string()}});
  ASSERT_TRUE(d.ok) << d.error;
  bool saw_a = false;
  // The flag gathers over the whole listing because the order of entries is not relied on, and
  // Desktop is in the same folder. An entry counts only if both its name and its directory flag
  // match.
  for (const auto& e : d.value) saw_a |= e["name"] == "a" && e["isDirectory"] == true;
  EXPECT_TRUE(saw_a) << d.value.dump();

  // Lines, one at a time, through a resource.
  CallResult lines = call(app, shell, "plugin:fs|read_text_file_lines", {{"path", file.string()}});
  ASSERT_TRUE(lines.ok) << lines.error;
  // The rid stands for the open reader and its position. It is passed back as received, so
  // successive calls return successive lines without the line break.
  json rid = lines.value;
  EXPECT_EQ(call(app, shell, "plugin:fs|read_text_file_lines_next", {{"rid", rid}}).value, "=== log ===");
  EXPECT_EQ(call(app, shell, "plugin:fs|read_text_file_lines_next", {{"rid", rid}}).value, "more");
  // Null marks the end of the file, which keeps it distinct from an empty line. After that the
  // same rid is refused, so a caller must stop at the first null.
  EXPECT_TRUE(call(app, shell, "plugin:fs|read_text_file_lines_next", {{"rid", rid}}).value.is_null());
  EXPECT_FALSE(call(app, shell, "plugin:fs|read_text_file_lines_next", {{"rid", rid}}).ok);
}

// The paths cover a system file, a file in the denied data folder, a climb of two levels above the
// home folder, and a relative path that climbs as well. Reading and writing must refuse them
// alike.
TEST_F(PluginsTest, FilesOutsideTheScopeOrInTheDataFolderAreForbidden) {
  fs::create_directories(home.data());
  std::ofstream(home.data() / "zuv_config.json") << R"({"zuv_api_key":"secret"})";
  for (std::string path : {std::string("/etc/hostname"), (home.data() / "zuv_config.json").string(),
                           home.home().string() + "/../../x.txt", std::string("relative/../../../../etc/passwd")}) {
    CallResult r = call(app, shell, "plugin:fs|read_text_file", {{"path", path}});
    EXPECT_FALSE(r.ok) << path;
    // The message quotes the path exactly as the caller gave it, with its dots, not the normalised
    // form.
    EXPECT_EQ(r.error, "forbidden path: " + path);
    r = call(app, shell, "plugin:fs|write_text_file", {{"path", path}, {"data", "x"}});
    EXPECT_EQ(r.error, "forbidden path: " + path);
  }
  // An error text alone would not show that the refused write left the file untouched, so its
  // content is compared too.
  EXPECT_EQ(read_whole_file(home.data() / "zuv_config.json").value(), R"({"zuv_api_key":"secret"})");
  // A path of the wrong type is an argument error and is reported as such, not as a forbidden
  // path.
  EXPECT_EQ(call(app, shell, "plugin:fs|write_text_file", {{"path", 3}}).error,
            "invalid args: expected a text `path`");
}

TEST_F(PluginsTest, BaseDirJoinsAPlainRelativePathToTheUsersFolder) {
  // Only the path and the base folder vary between the calls; the content is fixed so that a
  // successful write can be recognised.
  auto write = [&](const std::string& path, const std::string& base) {
    return call(app, shell, "plugin:fs|write_text_file",
                {{"path", path}, {"data", "log"}, {"options", {{"baseDir", base}}}});
  };
  // No desktop folder: the write fails, and the home folder takes it instead.
  EXPECT_FALSE(write("ordvane-debug.log", "desktop").ok);
  // Falling back to the home folder takes a second call by the caller; the command itself reports
  // the failure and does not pick another folder.
  ASSERT_TRUE(write("ordvane-debug.log", "home").ok);
  EXPECT_EQ(read_whole_file(home.home() / "ordvane-debug.log").value(), "log");
  // Once the folder exists the same call succeeds, which shows that its absence caused the earlier
  // failure.
  fs::create_directories(home.home() / "Desktop");
  ASSERT_TRUE(write("ordvane-debug.log", "desktop").ok);
  EXPECT_EQ(read_whole_file(home.home() / "Desktop" / "ordvane-debug.log").value(), "log");
  EXPECT_EQ(call(app, shell, "plugin:fs|exists", {{"path", "ordvane-debug.log"}, {"options", {{"baseDir", "desktop"}}}})
                .value,
            true);

  // The link lies inside the home folder but its target lies beside it, so the joined path looks
  // allowed until the link is followed.
  fs::create_directories(home.root() / "elsewhere");
  fs::create_symlink(home.root() / "elsewhere", home.home() / "out-link");
  // A path with `..` is refused even when it would end inside the scope: from Desktop,
  // `a/../../escape.log` leads to `escape.log` in the home folder. Such paths are quoted as given.
  // The link case passes the join first, so its error shows the absolute path. An unknown base is
  // an argument error instead.
  struct Case {
    std::string path, base, error;
  } refused[] = {
      {"../escape.log", "home", "forbidden path: ../escape.log"},
      {"a/../../escape.log", "desktop", "forbidden path: a/../../escape.log"},
      {"/tmp/escape.log", "home", "forbidden path: /tmp/escape.log"},
      {"", "home", "forbidden path: "},
      {"out-link/escape.log", "home", "forbidden path: " + (home.home() / "out-link/escape.log").string()},
      {"x.log", "documents", "invalid args: unknown baseDir `documents`"},
  };
  for (const auto& c : refused) EXPECT_EQ(write(c.path, c.base).error, c.error) << c.path;
  // Nothing may have been created through the link, which the error text alone would not prove.
  EXPECT_FALSE(fs::exists(home.root() / "elsewhere" / "escape.log"));
}

TEST_F(PluginsTest, DialogsInServeModeComeFromTheScriptedProvider) {
  // The test keeps its own shared pointer so that it can queue answers and read the recorded
  // requests after handing the provider to the services.
  auto scripted = std::make_shared<ScriptedDialogProvider>();
  shell.services->dialogs = scripted;
  // This path is outside the home folder, so a later write can succeed only because the dialog
  // returned it.
  fs::path chosen = home.root() / "usb" / "workspace.json";
  scripted->push(json(chosen.string()));
  json options = {{"filters", {{{"name", "JSON"}, {"extensions", {"json"}}}}}, {"defaultPath", "ws.json"}};
  CallResult saved = call(app, shell, "plugin:dialog|save", options);
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(saved.value, chosen.string());
  // The size check must stop the test here, because the next lines index the first request.
  ASSERT_EQ(scripted->requests().size(), 1u);
  EXPECT_EQ(scripted->requests()[0].first, "save");
  EXPECT_EQ(scripted->requests()[0].second, options);
  // The chosen file is now reachable by the file commands.
  fs::create_directories(chosen.parent_path());
  // The save dialog added this single path to the scope; without it the write would be forbidden.
  EXPECT_TRUE(call(app, shell, "plugin:fs|write_text_file", {{"path", chosen.string()}, {"data", "{}"}}).ok);
  // Asking the scope directly shows that the permission lives there and is not an exception made
  // by the write command.
  EXPECT_TRUE(check_file_scope(chosen));

  // An empty script cancels: null for files, false for questions.
  EXPECT_TRUE(call(app, shell, "plugin:dialog|open", json::object()).value.is_null());
  EXPECT_EQ(call(app, shell, "plugin:dialog|ask", {{"message", "Sure?"}}).value, false);
  // A queued failure comes back as the command's error, so the caller can tell it from a cancelled
  // dialog, which is a success with null.
  scripted->push(fail("the dialog could not be shown"));
  EXPECT_EQ(call(app, shell, "plugin:dialog|open", json::object()).error, "the dialog could not be shown");
}

TEST_F(PluginsTest, OpenerHandsOnlyTheFourSchemesToTheSystem) {
  std::vector<std::string> opened;
  // Records the addresses instead of starting a program, and reports success for whatever reaches
  // it.
  shell.services->open_external = [&](const std::string& url) -> Outcome<void> {
    opened.push_back(url);
    return {};
  };
  EXPECT_TRUE(call(app, shell, "plugin:opener|open_url", {{"url", "https://zuv.io/"}}).ok);
  EXPECT_TRUE(call(app, shell, "plugin:opener|open_url", {{"url", "mailto:help@zuv.io"}}).ok);
  // The last entry has no scheme at all; it must be refused like the unlisted schemes before it.
  for (const char* url : {"file:///etc/passwd", "ftp://example.com/", "javascript:alert(1)", "--help"}) {
    CallResult r = call(app, shell, "plugin:opener|open_url", {{"url", url}});
    EXPECT_EQ(r.error, std::string("Not allowed to open url ") + url);
  }
  // Comparing the whole list also proves that none of the refused addresses reached the system
  // opener.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://zuv.io/", "mailto:help@zuv.io"}));
  // Revealing opens the folder holding the item, inside the scope only.
  std::ofstream(home.home() / "report.json") << "{}";
  EXPECT_TRUE(call(app, shell, "plugin:opener|reveal_item_in_dir", {{"path", (home.home() / "report.json").string()}}).ok);
  // The opener receives the parent folder as a plain path, not the file: `report.json` in the home
  // folder yields the home folder.
  EXPECT_EQ(opened.back(), home.home().string());
  EXPECT_EQ(call(app, shell, "plugin:opener|reveal_item_in_dir", {{"path", "/etc/hostname"}}).error,
            "forbidden path: /etc/hostname");
}

TEST_F(PluginsTest, EventsAndResources) {
  std::vector<std::pair<std::string, std::string>> heard;
  // The lock allows for events delivered on a thread other than the test's own.
  std::mutex m;
  int id = app.add_listener([&](const std::string& n, const std::string& p) {
    std::lock_guard lock(m);
    heard.emplace_back(n, p);
  });
  CallResult listen = call(app, shell, "plugin:event|listen", {{"event", "fetch-progress"}, {"handler", 3}});
  ASSERT_TRUE(listen.ok) << listen.error;
  // The number identifies this subscription and is handed back to `unlisten` below as `eventId`.
  EXPECT_TRUE(listen.value.is_number());
  EXPECT_TRUE(call(app, shell, "plugin:event|emit", {{"event", "ws-note"}, {"payload", {{"a", 1}}}}).ok);
  // The name is refused, and the count of one event further down confirms that it was not
  // delivered either.
  EXPECT_FALSE(call(app, shell, "plugin:event|emit", {{"event", "bad name!"}}).ok);
  EXPECT_TRUE(call(app, shell, "plugin:event|unlisten", {{"event", "fetch-progress"}, {"eventId", listen.value}}).ok);
  // Removed before `heard` is read without the lock and before the captured locals go out of
  // scope.
  app.remove_listener(id);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].first, "ws-note");
  // Listeners receive the payload as compact JSON text, not as a parsed value.
  EXPECT_EQ(heard[0].second, R"({"a":1})");
  // Closing a rid that names no open resource is a success, so a caller may close without checking
  // first.
  EXPECT_TRUE(call(app, shell, "plugin:resources|close", {{"rid", 999}}).ok);
}

// Three outcomes are kept apart: a window command fails with a message about the mode, the
// window-state commands still answer, and an unsupported command gets the general message.
TEST_F(PluginsTest, WindowCommandsWithoutAWindow) {
  EXPECT_EQ(call(app, shell, "plugin:window|is_maximized").error,
            "window is_maximized: there is no window in this mode");
  EXPECT_TRUE(call(app, shell, "plugin:window-state|save_window_state").ok);
  EXPECT_EQ(call(app, shell, "plugin:window-state|filename").value, ".window-state.json");
  EXPECT_EQ(call(app, shell, "plugin:menu|new").error, "Command plugin:menu|new is not available in this build");
}

TEST_F(PluginsTest, ProcessRestartFailureIsReported) {
  // The replacement keeps the test process alive and shows that the service's error text is passed
  // on unchanged.
  shell.services->restart_process = [] { return Outcome<void>(fail("restart failed: no executable")); };
  EXPECT_EQ(call(app, shell, "plugin:process|restart").error, "restart failed: no executable");
}

// Exit and restart leave the process: each runs in a fresh child process.
TEST(ProcessPlugin, ExitEndsTheProcessWithTheCode) {
  // In this style the child runs the test binary anew instead of continuing from a bare fork, so
  // threads left by earlier tests do not matter.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // If the command returned, the child would end with 0 and the expected 7 would not match. The
  // empty pattern accepts whatever is on stderr.
  EXPECT_EXIT(
      {
        App app(generate_context(embedded_assets()));
        ShellBuilder shell;
        register_plugins(shell);
        call(app, shell, "plugin:process|exit", {{"code", 7}});
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST(ProcessPlugin, RestartStartsTheSameProgramAgain) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The first child finds no variable, sets it and restarts; the copy finds it and ends with 42.
  // That needs both the arguments, to reach this test again, and the environment to survive. If
  // the restart returns, the child prints the error and ends with 3.
  EXPECT_EXIT(
      {
        // The restarted copy runs this same test again and ends here.
        if (std::getenv("ORDVANE_TEST_RESTARTED")) std::_Exit(42);
        ::setenv("ORDVANE_TEST_RESTARTED", "1", 1);
        App app(generate_context(embedded_assets()));
        ShellBuilder shell;
        register_plugins(shell);
        CallResult r = call(app, shell, "plugin:process|restart");
        std::fprintf(stderr, "%s\n", r.error.c_str());
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(42), "");
}

}  // namespace

namespace {

// The application's own file commands honour the same scope.
TEST_F(PluginsTest, AppFileCommandsStayInsideTheScope) {
  fs::path inside = home.home() / "Documents" / "ws.json";
  fs::create_directories(inside.parent_path());
  CallResult w = call(app, shell, "write_file_to_path", {{"path", "file://" + inside.string()}, {"contents", "{}"}});
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_EQ(call(app, shell, "read_file_from_path", {{"path", inside.string()}}).value, "{}");
  fs::create_directories(home.data());
  std::ofstream(home.data() / "zuv_config.json") << R"({"zuv_api_key":"secret"})";
  // The third entry is the denied file again behind the prefix, which must not get it past the
  // scope check.
  for (std::string path : {std::string("/etc/hostname"), (home.data() / "zuv_config.json").string(),
                           "file://" + (home.data() / "zuv_config.json").string()}) {
    CallResult r = call(app, shell, "read_file_from_path", {{"path", path}});
    EXPECT_FALSE(r.ok) << path;
    EXPECT_TRUE(r.error.starts_with("forbidden path: ")) << r.error;
    // A refusal must not carry any of the file's content back to the caller.
    EXPECT_EQ(r.error.find("secret"), std::string::npos);
    EXPECT_FALSE(call(app, shell, "write_file_to_path", {{"path", path}, {"contents", "x"}}).ok) << path;
  }
  EXPECT_EQ(read_whole_file(home.data() / "zuv_config.json").value(), R"({"zuv_api_key":"secret"})");
}

}  // namespace
