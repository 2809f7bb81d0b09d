#include "lib/setup.h"

#include "lib/settings.h"
#include "providers/mod.h"
#include "providers/zuv.h"
#include "zuv_config/zuv_config.h"

namespace ordvane {

void setup_app(App& app) {
  // 1. The application data folder; an error leaves the key unset.
  if (auto dir = resolve_app_data_dir(app.context().config.identifier)) zuv_config::set_config_dir(*dir);

  // 3. The connector registry, holding the built-in Zuv connector alone.
  app.manage(std::make_shared<providers::ProviderRegistry>(
      app.executor(), std::vector<providers::SharedProvider>{std::make_shared<const providers::ZuvProvider>()}));
}

}  // namespace ordvane
