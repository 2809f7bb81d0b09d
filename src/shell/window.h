// The desktop transport: a GTK window with a WebKitGTK web view on the embedded
// interface.
#pragma once

#include <functional>
#include <string>

#include "shell/dispatcher.h"
#include "shell/plugins.h"

namespace ordvane {

// The fixed origin of the embedded interface in the window. Local storage and
// IndexedDB belong to this origin: changing it would wipe users' data.
inline constexpr const char* kAppScheme = "ordvane";
inline constexpr const char* kAppOrigin = "ordvane://localhost";

// Opens window "main" and runs the GTK main loop until the window closes.
// Fails when no display can be opened.
Outcome<void> run_window(Dispatcher& app, const ShellBuilder& shell);

// What a running window offers to code on the GTK main thread (tests drive the
// page through it).
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  // Runs `body` as the body of an async function in the page's top frame; `done`
  // gets the resolved value as text (JSON.stringify of it), or the error.
  virtual void run_script(const std::string& body, std::function<void(Outcome<std::string>)> done) = 0;
  virtual void close() = 0;
};

struct WindowHooks {
  // Called on the main thread each time the page has finished loading.
  std::function<void(WindowControl&)> on_page_loaded;
};

Outcome<void> run_window(Dispatcher& app, const ShellBuilder& shell, const WindowHooks& hooks);

}  // namespace ordvane
