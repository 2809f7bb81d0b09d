/*
 * Leaves the command table unchanged: no telegram command is bound here.
 */
#include "lib/commands.h"

namespace ordvane {

void bind_telegram_commands(CommandTable&) {}

}  // namespace ordvane
