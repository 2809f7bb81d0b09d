// Application commands that stand beside the forty of the table.
#include "app/commands.h"
#include "core/settings.h"

namespace ordvane {

std::vector<CommandSpec> app_commands() {
  return {
      // The base address of the update check and of the workspace sync.
      {"account_service_origin", Runs::Dispatch, {}, [](App&, const Args&) -> json { return update_origin(); }, {}},
  };
}

}  // namespace ordvane
