/*
 * Checks process start-up: the exit code when the context cannot be built, the stack of the thread
 * that builds it, the launch options and the plugin order.
 */
#include <gtest/gtest.h>

#include "app/run.h"
#include "shell/plugins.h"

using namespace ordvane;

TEST(Run, AFailureBuildingTheContextExits101WithOneLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* argv[] = {"ordvane", "--serve"};
  EXPECT_EXIT(run_with(2, const_cast<char**>(argv), []() -> Context { throw std::runtime_error("boom"); }),
              ::testing::ExitedWithCode(101), "generated application context panicked during creation: boom\n");
}

TEST(Run, ContextThreadHasAnEightMebibyteStack) {
  // Written on the context thread and read here afterwards, so build_context_on_thread must not
  // return before the callback is done.
  std::size_t seen = 0;
  build_context_on_thread([&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &seen);
    pthread_attr_destroy(&attr);
    return generate_context(embedded_assets());
  });
  // At least, not exactly: the system may give a thread more stack than was asked for.
  EXPECT_GE(seen, 8u * 1024 * 1024);
}

TEST(Run, LaunchOptions) {
  EXPECT_FALSE(parse_launch_options({})->serve);
  auto o = parse_launch_options({"--serve", "--port", "8123"});
  ASSERT_TRUE(o.ok());
  EXPECT_TRUE(o->serve);
  EXPECT_EQ(o->port, 8123);
  // Ports end at 65535, so 70000 is refused rather than cut to 16 bits.
  EXPECT_FALSE(parse_launch_options({"--port", "70000"}).ok());
  EXPECT_FALSE(parse_launch_options({"--port"}).ok());
  EXPECT_FALSE(parse_launch_options({"--bogus"}).ok());
}

TEST(Run, PluginsRegisterInTheirOrder) {
  ShellBuilder shell;
  register_plugins(shell);
  EXPECT_EQ(shell.plugins, (std::vector<std::string>{"window-state", "persisted-scope", "fs", "dialog", "process",
                                                     "opener", "updater"}));
}
