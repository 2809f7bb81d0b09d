// The file-system and URL scopes of the page: which paths the file commands may
// touch and which addresses the opener may hand to the system.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/outcome.h"

namespace ordvane {

// The user's folders as the scope's path variables name them.
struct UserFolders {
  std::filesystem::path home, desktop, download, document;
  // From HOME and the XDG user-dirs file ($XDG_CONFIG_HOME/user-dirs.dirs),
  // each folder defaulting to its English name below the home folder.
  static std::optional<UserFolders> from_environment();
};

struct FileScope {
  std::vector<std::filesystem::path> allow;        // each folder and everything below it
  std::vector<std::filesystem::path> allow_files;  // exactly these paths
  std::vector<std::filesystem::path> deny;

  // The four folders of the capability and what the user chose in a dialog
  // since (kept across runs); the application data folder (key file, secrets,
  // window state) is denied whatever else allows it.
  static FileScope standard();

  // The path as the file command must use it: absolute, "." and ".." collapsed
  // and the links of its existing part resolved, or "forbidden path: {}" (a
  // path holding a NUL byte is refused whole).
  Outcome<std::filesystem::path> resolve(const std::filesystem::path& path) const;
};

// Adds a path the user chose in a native dialog (a folder with everything
// below it when `recursive`), and saves the additions to .persisted-scope in the
// application data folder.
void allow_in_file_scope(const std::filesystem::path& path, bool recursive);

// The standard scope, read afresh from the environment each call.
Outcome<void> check_file_scope(const std::filesystem::path& path);

// The opener's URL scope: "mailto:*", "tel:*", "http://*", "https://*".
bool url_in_opener_scope(std::string_view url);

}  // namespace ordvane
