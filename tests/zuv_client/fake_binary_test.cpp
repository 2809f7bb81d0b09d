// The fake service as a program: first line is its origin, then it serves.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fakes/run_sync.h"
#include "net/http_client.h"

extern char** environ;

namespace ordvane {
namespace {

// Starts the real executable with its standard output on a pipe, learns the address from the first
// line, sends three requests and then stops it. The replies are checked only after waitpid, so a
// failure in those checks leaves no child behind.
TEST(FakeZuvBinary, PrintsItsOriginAndServesTheMarketsAndAccount) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string path = std::string(ORDVANE_BINARY_DIR) + "/fake_zuv";
  // Port 0 lets the system pick a free port, so the printed origin is the only way to find the
  // server.
  char* argv[] = {path.data(), const_cast<char*>("--port"), const_cast<char*>("0"),
                  const_cast<char*>("--account-token"), const_cast<char*>("bin-token"), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must close its copy of the write end, or the read loop would never see end of file
  // if the child died without printing a line.
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(out[0]);
  ASSERT_EQ(line.rfind("http://127.0.0.1:", 0), 0u) << line;

  net::HttpRequest r;
  r.url = line + "/api/v1/markets";
  auto res = fakes::run_sync(net::http_request(r));
  auto workspaces = [&](const std::string& token) {
    net::HttpRequest w;
    w.url = line + "/api/v1/workspaces";
    w.headers.push_back({"Authorization", "Bearer " + token});
    auto reply = fakes::run_sync(net::http_request(w));
    return reply ? reply->status : 0;
  };
  int with_flag = workspaces("bin-token"), with_default = workspaces("e2e-account-token");
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(res.ok()) << res.error();
  EXPECT_EQ(res->status, 200);
  EXPECT_NE(res->body.find("binancef"), std::string::npos);
  EXPECT_EQ(with_flag, 200);  // the account token is the flag's
  EXPECT_EQ(with_default, 401);
  // The program must handle SIGTERM and exit with 0; being killed by the signal would make
  // WIFEXITED false.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace ordvane
