/*
 * Decides which paths and URLs the page may use. A check builds a FileScope afresh from HOME, the
 * user-dirs file, the application data folder and the paths chosen in dialogs, then compares the
 * normalized path with the denied roots first and the allowed ones after. The chosen paths live in
 * one process-wide list under a mutex, loaded from a file in the data folder and written back
 * whole after an addition. Both sides of a comparison go through normal(), as otherwise links and
 * ".." would make equal places look different.
 */
#include "shell/scope.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/fsutil.h"
#include "core/settings.h"
#include "shell/config.h"

namespace fs = std::filesystem;

namespace ordvane {

namespace {

// One value of user-dirs.dirs: XDG_DESKTOP_DIR="$HOME/Desktop".
std::optional<fs::path> user_dir(const fs::path& file, std::string_view key, const fs::path& home) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    // The '=' must follow the key directly, so a longer name that begins with the key does not
    // match. The first matching line decides.
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') continue;
    std::string v = line.substr(key.size() + 1);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // For "$HOME/Desktop" the rest is "/Desktop"; relative_path drops its root, because joining an
    // absolute path would replace the home folder instead of extending it.
    if (v.starts_with("$HOME")) return home / fs::path(v.substr(5)).relative_path();
    if (fs::path(v).is_absolute()) return fs::path(v);
    return std::nullopt;
  }
  return std::nullopt;
}

fs::path normal(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::weakly_canonical(p.lexically_normal(), ec);
  if (ec) c = p.lexically_normal();
  // No trailing separator, so that prefix comparison works on whole components.
  if (c.has_relative_path() && c.filename().empty()) c = c.parent_path();
  return c;
}

// Compares component by component, so /home/user2 is not within /home/user, as a comparison of
// plain text would claim. A path equal to the root counts as within.
bool within(const fs::path& path, const fs::path& root) {
  auto r = root.begin(), p = path.begin();
  for (; r != root.end(); ++r, ++p)
    if (p == path.end() || *p != *r) return false;
  return true;
}

const std::string& app_identifier() {
  static const std::string identifier = build_app_config().identifier;
  return identifier;
}

constexpr const char* kPersistedScopeFile = ".persisted-scope";

// The dialog additions, loaded from the data folder once it is known.
struct Additions {
  std::mutex mutex;
  fs::path loaded_from;
  std::vector<std::pair<fs::path, bool>> paths;  // path, recursive

  // The caller holds the mutex. The folder is noted before the file is read, so a missing or
  // broken file is not tried again. A change of folder drops the entries held so far.
  void load_locked(const fs::path& dir) {
    if (loaded_from == dir) return;
    loaded_from = dir;
    paths.clear();
    auto text = read_whole_file(dir / kPersistedScopeFile);
    if (!text) return;
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (!j.is_object() || !j["allow"].is_array()) return;
    for (const auto& e : j["allow"])
      if (e.is_object() && e["path"].is_string() && fs::path(e["path"].get<std::string>()).is_absolute())
        paths.emplace_back(e["path"].get<std::string>(), e.value("recursive", false));
  }
};

Additions& additions() {
  static Additions a;
  return a;
}

}  // namespace

void allow_in_file_scope(const fs::path& path, bool recursive) {
  auto dir = resolve_app_data_dir(app_identifier());
  auto& a = additions();
  std::lock_guard lock(a.mutex);
  // Loading comes before the append because it clears the list and would otherwise lose the new
  // entry.
  if (dir) a.load_locked(*dir);
  a.paths.emplace_back(normal(path), recursive);
  // Without a data folder the addition holds in memory alone. A failed save is ignored for the
  // same reason: the choice still counts in this process.
  if (!dir) return;
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [p, r] : a.paths) list.push_back({{"path", p.string()}, {"recursive", r}});
  if (create_folders(*dir))
    (void)write_file_atomic(*dir / kPersistedScopeFile, nlohmann::json{{"allow", list}}.dump(), 0600);
}

std::optional<UserFolders> UserFolders::from_environment() {
  const char* h = std::getenv("HOME");
  if (!h || !*h || !fs::path(h).is_absolute()) return std::nullopt;
  UserFolders u;
  u.home = fs::path(h);
  fs::path config_home = u.home / ".config";
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x && fs::path(x).is_absolute()) config_home = x;
  fs::path dirs = config_home / "user-dirs.dirs";
  u.desktop = user_dir(dirs, "XDG_DESKTOP_DIR", u.home).value_or(u.home / "Desktop");
  u.download = user_dir(dirs, "XDG_DOWNLOAD_DIR", u.home).value_or(u.home / "Downloads");
  u.document = user_dir(dirs, "XDG_DOCUMENTS_DIR", u.home).value_or(u.home / "Documents");
  return u;
}

FileScope FileScope::standard() {
  FileScope s;
  // Without a usable HOME no base folder is allowed, which leaves the dialog additions.
  if (auto u = UserFolders::from_environment()) s.allow = {u->home, u->desktop, u->download, u->document};
  auto data = resolve_app_data_dir(app_identifier());
  if (data) s.deny.push_back(*data);
  auto& a = additions();
  std::lock_guard lock(a.mutex);
  if (data) a.load_locked(*data);
  for (const auto& [p, recursive] : a.paths) (recursive ? s.allow : s.allow_files).push_back(p);
  return s;
}

Outcome<fs::path> FileScope::resolve(const fs::path& path) const {
  // The system would end the path at a NUL byte, after the check saw all of it.
  if (path.native().find('\0') != std::string::npos) return fail("forbidden path: the path holds a NUL byte");
  std::error_code ec;
  fs::path abs = path.is_absolute() ? path : fs::absolute(path, ec);
  if (path.empty() || ec) return fail("forbidden path: " + path.string());
  fs::path p = normal(abs);
  // Denied roots come first, so a data folder below the home folder stays closed although the home
  // folder is allowed.
  for (const auto& d : deny)
    if (within(p, normal(d))) return fail("forbidden path: " + path.string());
  for (const auto& a : allow)
    if (within(p, normal(a))) return p;
  for (const auto& f : allow_files)
    if (p == normal(f)) return p;
  return fail("forbidden path: " + path.string());
}

Outcome<void> check_file_scope(const fs::path& path) {
  auto r = FileScope::standard().resolve(path);
  if (!r) return fail(r.error());
  return {};
}

bool url_in_opener_scope(std::string_view url) {
  for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"})
    if (url.size() > prefix.size() && url.substr(0, prefix.size()) == prefix) return true;
  return false;
}

}  // namespace ordvane
