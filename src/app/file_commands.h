// The file commands: whole text files named by a plain path or a file: URL,
// checked against the file scope.
#pragma once

#include <string>
#include <string_view>

#include "core/outcome.h"
#include "core/text_files.h"

namespace ordvane {

// Both check the path against the file scope once ("forbidden path: {}") and
// then open exactly what the check resolved, following no link: a path holding
// a NUL byte, or a link swapped in after the check, cannot lead out of the
// scope. Only regular files are read (a pipe is refused at once), and only up
// to the size cap.
Outcome<std::string> read_file_from_path(std::string_view input);
Outcome<void> write_file_to_path(std::string_view input, std::string_view contents);

}  // namespace ordvane
