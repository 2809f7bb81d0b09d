// Commands that stand beside the forty of the command table: the secret
// store's get_secret, set_secret and delete_secret. The dispatcher looks here
// for a name the table does not hold.
#pragma once

#include <string_view>

#include "lib/commands.h"

namespace ordvane {

// The extra command of that name, or nothing.
const CommandSpec* find_extra_command(std::string_view name);

}  // namespace ordvane
