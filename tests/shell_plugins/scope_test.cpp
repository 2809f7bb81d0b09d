// The file scope: the four folders, matched on the normalised absolute path with
// the links of its existing part resolved; the data folder is denied.
#include <fstream>

#include "helpers.h"
#include "core/fsutil.h"
#include "shell/scope.h"

using namespace ordvane;
using namespace ordvane::testing_shell;
namespace fs = std::filesystem;

namespace {

TEST(FileScope, PathCases) {
  TempHome t;
  fs::path outside = t.root() / "elsewhere";
  fs::create_directories(outside);
  fs::create_directories(t.home() / "Desktop");
  fs::create_directories(t.home() / "inner");
  fs::create_directories(t.data());
  fs::create_symlink(outside, t.home() / "out-link");
  fs::create_symlink(t.home() / "inner", t.home() / "in-link");
  fs::create_symlink(t.data(), t.home() / "data-link");
  fs::create_directories(t.root() / "home" / "me2");
  std::string h = t.home().string();
  struct Case {
    std::string path;
    bool allowed;
  } cases[] = {
      {h + "/notes.txt", true},
      {h + "/Desktop/ordvane-debug.log", true},
      {h + "/a/b/c/new.json", true},  // below the home folder, not existing yet
      {h, true},
      {h + "/./inner/../x.json", true},
      {h + "/in-link/x.json", true},
      {"/etc/passwd", false},
      {h + "/../me2/x.json", false},          // ".." out of the home folder
      {h + "/inner/../../../etc/passwd", false},
      {t.root().string() + "/home/me2/x", false},  // a neighbour whose name starts like the home folder
      {h + "/out-link/x.json", false},        // a link pointing out of the home folder
      {h + "/out-link", false},
      {t.data().string() + "/zuv_config.json", false},  // the data folder is denied
      {h + "/data-link/zuv_config.json", false},
      {h + "/.local/share/io.zuv.ordvane/../io.zuv.ordvane/x", false},
      {"", false},
  };
  FileScope scope = FileScope::standard();
  for (const auto& c : cases) {
    auto r = scope.resolve(c.path);
    EXPECT_EQ(bool(r), c.allowed) << c.path;
    if (!c.allowed && !r) {
      EXPECT_EQ(r.error(), "forbidden path: " + c.path);
    }
    EXPECT_EQ(bool(check_file_scope(c.path)), c.allowed) << c.path;
  }
  // The resolved path is what the command uses: links followed, dots gone.
  EXPECT_EQ(scope.resolve(h + "/in-link/./x.json").value(), t.home() / "inner" / "x.json");
}

TEST(FileScope, UserFoldersComeFromTheUserDirsFile) {
  TempHome t;
  fs::path desk = t.root() / "desk";
  fs::create_directories(t.home() / ".config");
  std::ofstream(t.home() / ".config" / "user-dirs.dirs")
      << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"" << desk.string()
      << "\"\nXDG_DOWNLOAD_DIR=\"$HOME/Telechargements\"\n";
  auto u = UserFolders::from_environment();
  ASSERT_TRUE(u);
  EXPECT_EQ(u->desktop, desk);
  EXPECT_EQ(u->download, t.home() / "Telechargements");
  EXPECT_EQ(u->document, t.home() / "Documents");
  EXPECT_TRUE(check_file_scope(desk / "ordvane-debug.log"));
  EXPECT_FALSE(check_file_scope(t.root() / "other" / "x"));
}

TEST(FileScope, ChosenPathsJoinTheScopeAndAreKept) {
  TempHome t;
  fs::path chosen = t.root() / "usb" / "workspace.json";
  EXPECT_FALSE(check_file_scope(chosen));
  allow_in_file_scope(chosen, false);
  EXPECT_TRUE(check_file_scope(chosen));
  EXPECT_FALSE(check_file_scope(t.root() / "usb" / "other.json"));
  auto saved = read_whole_file(t.data() / ".persisted-scope");
  ASSERT_TRUE(saved);
  EXPECT_NE(saved->find(chosen.string()), std::string::npos);
  // A choice inside the data folder still gives no access to it.
  allow_in_file_scope(t.data() / "zuv_config.json", false);
  EXPECT_FALSE(check_file_scope(t.data() / "zuv_config.json"));
}

TEST(OpenerScope, OnlyTheFourSchemes) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://zuv.io/docs", true}, {"http://example.com", true}, {"mailto:help@zuv.io", true},
      {"tel:+123", true},            {"file:///etc/passwd", false}, {"ftp://example.com/x", false},
      {"javascript:alert(1)", false}, {"HTTPS://x", false},          {"https://", false},
      {"", false},                    {"-https://x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(url_in_opener_scope(c.url), c.allowed) << c.url;
}

}  // namespace
