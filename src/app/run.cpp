/*
 * Takes the process from its command line to a running application. Options are checked first, so
 * a bad argument ends the run with status 2 before anything is loaded. The environment file comes
 * next, then the plugins, the context and the App, which is set up before the serve transport or
 * the window gets control. Failures in the context build or the main loop end the process with
 * status 101.
 */
#include "app/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>

#include "app/app.h"
#include "app/commands.h"
#include "core/dotenv.h"
#include "app/setup.h"
#include "core/text.h"
#include "shell/plugins.h"
#include "shell/serve.h"
#include "shell/window.h"

namespace ordvane {

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// Lives on the stack of build_context_on_thread, which joins the thread before reading it; that
// join is the only synchronisation it needs.
struct ContextJob {
  const ContextBuilder* builder;
  std::optional<Context> result;
  std::string error;
};

// Catches everything, because an exception leaving a thread's start function would terminate the
// process without the message stored here.
void* context_thread_main(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    job->result = (*job->builder)();
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown failure";
  }
  return nullptr;
}

// _Exit runs no atexit handlers or static destructors and need not flush streams, hence the
// explicit flush.
[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace

Outcome<LaunchOptions> parse_launch_options(const std::vector<std::string>& args) {
  LaunchOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--serve") {
      o.serve = true;
    } else if (args[i] == "--port" && i + 1 < args.size()) {
      const std::string& v = args[++i];
      char* end = nullptr;
      errno = 0;
      unsigned long p = std::strtoul(v.c_str(), &end, 10);
      // Rejects an empty value, trailing text and overflow: "80x" stops at the x, and 70000
      // exceeds 65535.
      if (v.empty() || *end || errno || p > 65535) return fail("invalid port: " + v);
      o.port = static_cast<unsigned short>(p);
    } else {
      return fail("unknown argument: " + args[i] + " (usage: ordvane [--serve [--port N]])");
    }
  }
  return o;
}

// Uses pthreads directly because std::thread offers no way to set the stack size.
Context build_context_on_thread(const ContextBuilder& builder) {
  ContextJob job{&builder, std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, context_thread_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal("unable to create thread with 8MiB stack: " + os_error_text(rc));
  pthread_setname_np(thread, "ctx-creation");
  pthread_join(thread, nullptr);
  // An empty result means that the builder threw, and job.error then holds the reason.
  if (!job.result) fatal("the generated application context panicked during creation: " + job.error);
  return std::move(*job.result);
}

int run_with(int argc, char** argv, const ContextBuilder& builder) {
  record_launch_command(argc, argv);
  std::vector<std::string> args(argv + 1, argv + argc);
  auto options = parse_launch_options(args);
  if (!options) {
    std::fprintf(stderr, "%s\n", options.error().c_str());
    return 2;
  }

  // 1. The environment file.
  load_dotenv();
  // 2.-5. Plugins in their order, the dispatcher and the set-up hook.
  ShellBuilder shell;
  register_plugins(shell);
  // 6. The context, on its own thread.
  Context context = build_context_on_thread(builder);
  // 7. Build the application, run the set-up hook, then the event loop.
  App app(std::move(context));
  setup_app(app);
  Outcome<void> ran = options->serve ? run_serve(app, shell, options->port) : run_window(app, shell);
  if (!ran) fatal("error while running the application: " + ran.error());
  return 0;
}

int run(int argc, char** argv) {
  return run_with(argc, argv, [] { return generate_context(embedded_assets()); });
}

}  // namespace ordvane
