#include "lib/commands.h"

namespace ordvane {

void bind_zuv_commands(CommandTable&) {}

}  // namespace ordvane
