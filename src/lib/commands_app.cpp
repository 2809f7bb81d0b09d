// Application commands that stand beside the forty of the table.
#include "lib/commands.h"
#include "lib/settings.h"

namespace ordvane {

const CommandSpec* find_app_command(std::string_view name) {
  // The base address of the update check and of the workspace sync.
  static const CommandSpec account_service_origin{
      "account_service_origin", Runs::Dispatch, {}, [](App&, const Args&) -> json { return update_origin(); }, {}};
  return name == account_service_origin.name ? &account_service_origin : nullptr;
}

}  // namespace ordvane
