// A copy of the test build in serve mode installs a signed update from the fake
// feed over its own executable and restarts from the path it started with; the
// shipped program refuses the same update.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include <gtest/gtest.h>

#include "../shell_plugins/helpers.h"
#include "fakes/fake_zuv.h"
#include "fakes/run_sync.h"
#include "core/fsutil.h"
#include "net/http_client.h"

extern char** environ;

namespace ordvane {
namespace {

namespace fs = std::filesystem;

// One line from the descriptor, or what arrived when it closed or 30 s passed.
std::string read_line(int fd) {
  std::string line;
  char c = 0;
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 30000) == 1 && ::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

Outcome<net::HttpResponse> post(const std::string& url, const std::string& token, const std::string& body) {
  net::HttpRequest r;
  r.method = "POST";
  r.url = url;
  r.body = body;
  r.headers = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}};
  return fakes::run_sync(net::http_request(std::move(r)));
}

struct Child {
  pid_t pid = 0;
  ~Child() {
    if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// Offers a release signed with the fake feed's key, which the environment names
// as the update key, to a copy of `build` (an executable in the build folder).
// The test build takes the key, installs and restarts; the shipped program
// trusts only its built-in key and refuses.
void offer_release(const std::string& build, bool trusts_the_setting) {
  testing_shell::TempHome home;
  fs::path program = home.root() / "bin" / "ordvane";
  fs::create_directories(program.parent_path());
  fs::copy_file(fs::path(ORDVANE_BINARY_DIR) / build, program);

  // The release: a small program that says how it was started.
  fakes::FakeZuv fake;
  ASSERT_TRUE(write_file_atomic(home.root() / "package", "#!/bin/sh\necho \"restarted $*\"\n"));
  net::HttpRequest release;
  release.method = "POST";
  release.url = fake.origin() + "/__fake/update";
  release.body = json{{"version", "9.9.9"}, {"package_path", (home.root() / "package").string()}}.dump();
  ASSERT_EQ(fakes::run_sync(net::http_request(release))->status, 200);
  net::HttpRequest pubkey;
  pubkey.url = fake.origin() + "/__fake/update/pubkey";
  std::string key = fakes::run_sync(net::http_request(pubkey))->body;

  ::setenv("ORDVANE_ZUV_ORIGIN", fake.origin().c_str(), 1);
  ::setenv("ORDVANE_UPDATE_ORIGIN", fake.origin().c_str(), 1);
  ::setenv("ORDVANE_UPDATE_PUBKEY", key.c_str(), 1);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addchdir_np(&actions, home.root().c_str());
  std::string path = program.string();
  char* argv[] = {path.data(), const_cast<char*>("--serve"), const_cast<char*>("--port"), const_cast<char*>("0"),
                  nullptr};
  Child child;
  int spawned = ::posix_spawn(&child.pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  for (const char* name : {"ORDVANE_ZUV_ORIGIN", "ORDVANE_UPDATE_ORIGIN", "ORDVANE_UPDATE_PUBKEY"}) ::unsetenv(name);
  ASSERT_EQ(spawned, 0);

  std::smatch m;
  std::string serving = read_line(out[0]);
  ASSERT_TRUE(std::regex_match(serving, m, std::regex(R"(serving (http://127\.0\.0\.1:\d+)/\?token=(\w+))")))
      << serving;
  const std::string base = m[1].str() + "/invoke/", token = m[2].str();
  auto check = post(base + "plugin:updater%7Ccheck", token, "{}");
  ASSERT_TRUE(check && check->status == 200) << (check ? check->body : check.error());
  json offer = json::parse(check->body);
  ASSERT_EQ(offer["version"], "9.9.9");
  if (!trusts_the_setting) {
    auto refused = post(base + "plugin:updater%7Cdownload_and_install", token, json{{"rid", offer["rid"]}}.dump());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_EQ(refused->body, "the update is signed with another key than the configured one");
    EXPECT_EQ(read_whole_file(program).value(), read_whole_file(fs::path(ORDVANE_BINARY_DIR) / build).value());
    ::close(out[0]);
    return;
  }
  auto installed = post(base + "plugin:updater%7Cdownload_and_install", token, json{{"rid", offer["rid"]}}.dump());
  ASSERT_TRUE(installed && installed->status == 200) << (installed ? installed->body : installed.error());
  EXPECT_EQ(read_whole_file(program).value(), "#!/bin/sh\necho \"restarted $*\"\n");

  (void)post(base + "plugin:process%7Crestart", token, "{}");  // the process is replaced: no answer
  EXPECT_EQ(read_line(out[0]), "restarted --serve --port 0");
  ::close(out[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ServeRelaunch, InstallsOverItsExecutableAndRestartsWithTheSameArguments) {
  offer_release("ordvane-testhooks", true);
}

TEST(ServeRelaunch, TheShippedProgramIgnoresAnUpdateKeyFromTheEnvironment) { offer_release("ordvane", false); }

}  // namespace
}  // namespace ordvane
