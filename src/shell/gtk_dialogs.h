// Native dialogs of the desktop window: GTK file choosers and message boxes,
// shown without blocking the main loop.
#pragma once

#include <memory>

#include "shell/plugins.h"

typedef struct _GtkWindow GtkWindow;

namespace ordvane {

// Dialogs over `parent`; the provider may be called from any thread and shows
// them on the GTK main thread.
std::shared_ptr<DialogProvider> make_gtk_dialog_provider(GtkWindow* parent);

}  // namespace ordvane
