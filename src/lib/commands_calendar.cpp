/*
 * Leaves the command table unchanged: no calendar command is bound here.
 */
#include "lib/commands.h"

namespace ordvane {

// The table parameter is unnamed because the body never touches it.
void bind_calendar_commands(CommandTable&) {}

}  // namespace ordvane
