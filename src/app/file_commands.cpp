#include "app/file_commands.h"

#include "core/fsutil.h"
#include "core/text.h"
#include "core/text_files.h"
#include "shell/scope.h"

namespace ordvane {

// The path checked once against the file scope; the file commands then open
// exactly what the check resolved, following no link on the way.
Outcome<std::filesystem::path> scoped(const std::filesystem::path& path) { return FileScope::standard().resolve(path); }

Outcome<std::string> read_file_from_path(std::string_view input) {
  auto path = path_from_input(input);
  auto resolved = scoped(path);
  if (!resolved) return fail(resolved.error());
  auto text = read_file_nofollow(*resolved, kMaxFileCommandBytes);
  if (!text) return fail(path.string() + ": " + text.error());
  if (!is_valid_utf8(*text)) return fail(path.string() + ": stream did not contain valid UTF-8");
  return std::move(text).value();
}

Outcome<void> write_file_to_path(std::string_view input, std::string_view contents) {
  // The check resolved a link to an existing file into its target, which is
  // then replaced, keeping its mode; missing folders are made on the way.
  auto resolved = scoped(path_from_input(input));
  if (!resolved) return fail(resolved.error());
  return write_file_nofollow(*resolved, contents);
}

}  // namespace ordvane
