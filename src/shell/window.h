// The desktop transport: a GTK window with a WebKitGTK web view on the embedded
// interface.
#pragma once

#include "lib/app.h"
#include "shell/plugins.h"

namespace ordvane {

// The fixed origin of the embedded interface in the window. Local storage and
// IndexedDB belong to this origin: changing it would wipe users' data.
inline constexpr const char* kAppScheme = "ordvane";
inline constexpr const char* kAppOrigin = "ordvane://localhost";

// Opens window "main" and runs the GTK main loop until the window closes.
// Fails when no display can be opened.
Outcome<void> run_window(App& app, const ShellBuilder& shell);

}  // namespace ordvane
