#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "app/file_commands.h"
#include "core/text_files.h"
#include "core/fsutil.h"
#include "test_app.h"

using namespace ordvane;
namespace fs = std::filesystem;

TEST(PathFromInput, Rules) {
  struct Case {
    const char* input;
    const char* path;
  } cases[] = {
      {"file:///home/me/x.json", "/home/me/x.json"},
      {"file:///home/me/My%20Workspace.json", "/home/me/My Workspace.json"},
      {"file://localhost/home/x/y.json", "/home/x/y.json"},
      {"file:/home/x/y.json", "/home/x/y.json"},
      {"  file:///home/me/x.json \n", "/home/me/x.json"},  // a URL is trimmed
      {"file:///home/%D0%BF%D1%80.json", "/home/\xD0\xBF\xD1\x80.json"},
      // not converted: used unchanged
      {"FILE:///home/x.json", "FILE:///home/x.json"},
      {"file://server/share/x.json", "file://server/share/x.json"},
      {"file:///home/%FF.json", "file:///home/%FF.json"},   // not UTF-8 once decoded
      {"file:///home/a%00b", "file:///home/a%00b"},
      {"file:x.json", "file:x.json"},
      {" /tmp/plain.json ", " /tmp/plain.json "},  // a plain path keeps its white space
      {"relative/x.json", "relative/x.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(path_from_input(c.input).string(), c.path) << c.input;
}

class FileCommands : public ::testing::Test {
 protected:
  // The file commands reach only the user's folders: the test's home is a fresh
  // folder, the data folder lies beside it.
  void SetUp() override {
    dir_ = ordvane::testing::fresh_dir("files");
    data_ = dir_.string() + "-data";
    ::setenv("HOME", dir_.c_str(), 1);
    ::setenv("ORDVANE_DATA_DIR", data_.c_str(), 1);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    fs::remove_all(data_);
  }
  fs::path data_;
  fs::path dir_;
  App app_{ordvane::testing::test_context()};
};

TEST_F(FileCommands, WriteCreatesFoldersThenReadReturnsTheText) {
  auto target = dir_ / "a" / "b" / "w.json";
  auto url = "file://" + target.string();
  auto w = ordvane::testing::call(app_, "write_file_to_path", {{"path", url}, {"contents", "{\"x\":\"é\"}"}});
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_TRUE(w.value.is_null());
  auto r = ordvane::testing::call(app_, "read_file_from_path", {{"path", target.string()}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, "{\"x\":\"é\"}");
  // replacing keeps the file's mode and leaves no temporary behind
  ::chmod(target.c_str(), 0640);
  ASSERT_TRUE(ordvane::testing::call(app_, "write_file_to_path", {{"path", target.string()}, {"contents", "2"}}).ok);
  struct stat st {};
  ::stat(target.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(FileCommands, WritingThroughALinkReplacesTheLinkTarget) {
  std::ofstream(dir_ / "real.json") << "old";
  fs::create_symlink(dir_ / "real.json", dir_ / "link.json");
  ASSERT_TRUE(write_file_to_path((dir_ / "link.json").string(), "new").ok());
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.json"));
  EXPECT_EQ(*read_whole_file(dir_ / "real.json"), "new");
}

TEST_F(FileCommands, Failures) {
  auto missing = dir_ / "missing.json";
  auto r = ordvane::testing::call(app_, "read_file_from_path", {{"path", missing.string()}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error, missing.string() + ": No such file or directory (os error 2)");

  std::ofstream(dir_ / "bin.dat", std::ios::binary) << "ok\xff\xfe";
  r = ordvane::testing::call(app_, "read_file_from_path", {{"path", (dir_ / "bin.dat").string()}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error, (dir_ / "bin.dat").string() + ": stream did not contain valid UTF-8");

  // a plain path with white space around it is not trimmed
  std::ofstream(dir_ / "x.json") << "1";
  r = ordvane::testing::call(app_, "read_file_from_path", {{"path", " " + (dir_ / "x.json").string()}});
  EXPECT_FALSE(r.ok);

  // write errors carry the system's text alone
  std::ofstream(dir_ / "afile") << "x";
  auto w = ordvane::testing::call(app_, "write_file_to_path",
                                  {{"path", (dir_ / "afile" / "sub" / "y.json").string()}, {"contents", "1"}});
  ASSERT_FALSE(w.ok);
  EXPECT_EQ(w.error, "Not a directory (os error 20)");
  w = ordvane::testing::call(app_, "write_file_to_path", {{"path", dir_.string()}, {"contents", "1"}});
  EXPECT_FALSE(w.ok);
  EXPECT_TRUE(fs::is_directory(dir_));
}

TEST_F(FileCommands, PathsOutsideTheUsersFoldersAndTheDataFolderAreForbidden) {
  auto outside = dir_.string() + "-elsewhere.json";
  auto r = ordvane::testing::call(app_, "write_file_to_path", {{"path", outside}, {"contents", "1"}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error, "forbidden path: " + outside);
  EXPECT_FALSE(fs::exists(outside));
  r = ordvane::testing::call(app_, "read_file_from_path", {{"path", "file://" + (dir_ / ".." / "x").string()}});
  EXPECT_EQ(r.error.rfind("forbidden path: ", 0), 0u) << r.error;
  // the key file's folder stays out of reach, also through a link in the home folder
  fs::create_directories(data_);
  std::ofstream(data_ / "zuv_config.json") << "{}";
  fs::create_directory_symlink(data_, dir_ / "data-link");
  for (auto p : {data_ / "zuv_config.json", dir_ / "data-link" / "zuv_config.json"}) {
    r = ordvane::testing::call(app_, "read_file_from_path", {{"path", p.string()}});
    EXPECT_EQ(r.error, "forbidden path: " + p.string());
  }
}

TEST_F(FileCommands, APathHoldingANulByteIsRefused) {
  // The scope check saw the whole text; the system would stop at the NUL.
  fs::create_directories(data_);
  std::ofstream(data_ / "zuv_config.json") << "{\"apiKey\":\"secret\"}";
  const std::string tail = std::string("\0/../../../../", 14) + (dir_ / "x.json").string().substr(1);
  for (const std::string& path : {(data_ / "zuv_config.json").string() + tail, (dir_ / "a").string() + tail}) {
    auto r = ordvane::testing::call(app_, "read_file_from_path", {{"path", path}});
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error, "forbidden path: the path holds a NUL byte");
    auto w = ordvane::testing::call(app_, "write_file_to_path", {{"path", path}, {"contents", "1"}});
    ASSERT_FALSE(w.ok);
    EXPECT_EQ(w.error, "forbidden path: the path holds a NUL byte");
  }
  EXPECT_FALSE(fs::exists(dir_ / "a"));
}

TEST_F(FileCommands, ALinkSwappedInAfterTheCheckLeadsNowhere) {
  // What the scope check resolved is opened component by component without
  // following links: a folder on the way that is now a link fails the call.
  auto outside = ordvane::testing::fresh_dir("files-outside");
  std::ofstream(outside / "x.json") << "outside";
  fs::create_directories(dir_ / "sub");
  const fs::path checked = dir_ / "sub" / "x.json";  // as resolved while "sub" was a folder
  fs::remove(dir_ / "sub");
  fs::create_directory_symlink(outside, dir_ / "sub");
  auto r = read_file_nofollow(checked, 1 << 20);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Too many levels of symbolic links (os error 40)");
  auto w = write_file_nofollow(dir_ / "sub" / "new" / "y.json", "1");
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error(), "Too many levels of symbolic links (os error 40)");
  EXPECT_FALSE(fs::exists(outside / "new"));
  // a link at the file itself is not followed either: reading fails, writing replaces the link
  fs::create_symlink(outside / "x.json", dir_ / "file-link.json");
  EXPECT_EQ(read_file_nofollow(dir_ / "file-link.json", 1 << 20).error(), "Too many levels of symbolic links (os error 40)");
  ASSERT_TRUE(write_file_nofollow(dir_ / "file-link.json", "mine"));
  EXPECT_FALSE(fs::is_symlink(dir_ / "file-link.json"));
  EXPECT_EQ(*read_whole_file(outside / "x.json"), "outside");
  fs::remove_all(outside);
}

TEST_F(FileCommands, OnlyRegularFilesUpToTheCapAreRead) {
  // A pipe is refused at once instead of holding the call until someone writes.
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  auto r = ordvane::testing::call(app_, "read_file_from_path", {{"path", (dir_ / "pipe").string()}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error, (dir_ / "pipe").string() + ": not a regular file");
  auto w = ordvane::testing::call(app_, "write_file_to_path", {{"path", (dir_ / "pipe").string()}, {"contents", "1"}});
  ASSERT_FALSE(w.ok);
  EXPECT_EQ(w.error, "not a regular file");

  // One byte past the cap (a sparse file: nothing is written to the disk).
  const auto big = dir_ / "big.json";
  std::ofstream(big) << "";
  fs::resize_file(big, kMaxFileCommandBytes + 1);
  r = ordvane::testing::call(app_, "read_file_from_path", {{"path", big.string()}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error, big.string() + ": the file is larger than 64 MiB");
  fs::resize_file(big, 3);
  r = ordvane::testing::call(app_, "read_file_from_path", {{"path", big.string()}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, std::string(3, '\0'));
}
