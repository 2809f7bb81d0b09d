// The run routine: assembles the application and hands control to the shell.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/outcome.h"
#include "shell/context.h"

namespace ordvane {

// What the shell-layer arguments ask for: the window, or the serve transport.
struct LaunchOptions {
  bool serve = false;
  unsigned short port = 0;
};
// Reads "--serve" and "--port N"; anything else is an error text.
Outcome<LaunchOptions> parse_launch_options(const std::vector<std::string>& args);

using ContextBuilder = std::function<Context()>;

// Builds the context on a thread with an 8 MiB stack and joins it. A failure
// there writes one line on standard error and ends the process with status 101.
Context build_context_on_thread(const ContextBuilder& builder);

int run(int argc, char** argv);
// The same with the context builder replaced (tests).
int run_with(int argc, char** argv, const ContextBuilder& builder);

}  // namespace ordvane
