// Commands that stand beside the forty of the command table: the secret
// store's get_secret, set_secret and delete_secret. They join the list
// find_extra_command (app/commands.h) looks in.
#pragma once

#include <vector>

#include "app/commands.h"

namespace ordvane {

std::vector<CommandSpec> secret_commands();

}  // namespace ordvane
