#include "shell/window.h"

namespace ordvane {

Outcome<void> run_window(App&, const ShellBuilder&) {
  return fail("the desktop window is not available in this build yet; start with --serve");
}

}  // namespace ordvane
