// The set-up hook: runs once before the first call is handled.
#pragma once

#include "app/app.h"

namespace ordvane {

// Remembers the data folder of the key file and registers the shared state.
// Never fails.
void setup_app(App& app);

}  // namespace ordvane
