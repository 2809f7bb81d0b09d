#include "lib/setup.h"

#include "lib/settings.h"
#include "zuv_config/zuv_config.h"

namespace ordvane {

void setup_app(App& app) {
  // 1. The application data folder; an error leaves the key unset.
  if (auto dir = resolve_app_data_dir(app.context().config.identifier)) zuv_config::set_config_dir(*dir);
}

}  // namespace ordvane
