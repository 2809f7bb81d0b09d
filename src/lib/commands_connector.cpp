/*
 * Leaves the command table unchanged: no connector command is bound here.
 */
#include "lib/commands.h"

namespace ordvane {

void bind_connector_commands(CommandTable&) {}

}  // namespace ordvane
