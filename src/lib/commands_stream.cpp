/*
 * Leaves the command table unchanged: no stream command is bound here.
 */
#include "lib/commands.h"

namespace ordvane {

void bind_stream_commands(CommandTable&) {}

}  // namespace ordvane
