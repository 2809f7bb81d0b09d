/*
 * Tests a loader of KEY=value files at two levels: text handed straight to parse_dotenv, and real
 * files found by find_dotenv and applied by load_dotenv_from. The parse rules sit in one table,
 * while the file tests share a fixture that builds the folders root/a/b before a test and deletes
 * them afterwards. A search starts in one folder and climbs towards the root, so the place and
 * mode of the written files decide which one is expected. Tests that load into the process
 * environment first set or clear the names they look at.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/dotenv.h"
#include "app/test_app.h"

using namespace ordvane;
namespace fs = std::filesystem;

using Vars = std::vector<std::pair<std::string, std::string>>;

TEST(Dotenv, ParseRules) {
  struct Case {
    const char* name;
    std::string text;
    Vars vars;
    bool complete;
  } cases[] = {
      {"plain", "A=1\nB=two\n", {{"A", "1"}, {"B", "two"}}, true},
      {"byte-order mark", "\xEF\xBB\xBF" "A=1", {{"A", "1"}}, true},
      {"comments and blanks", "# c\n\n  \nA=1 # trailing\n", {{"A", "1"}}, true},
      {"export prefix", "export A=1", {{"A", "1"}}, true},
      {"spaces around =", "A = 1  ", {{"A", "1"}}, true},
      {"empty value", "A=\nB=", {{"A", ""}, {"B", ""}}, true},
      {"single quotes are literal", "A='x $B \\n # y'", {{"A", "x $B \\n # y"}}, true},
      {"double quotes with escapes", "A=\"l1\\nl2 \\\"q\\\" # no comment\"", {{"A", "l1\nl2 \"q\" # no comment"}}, true},
      {"multi-line double quotes", "A=\"a\nb\"\nB=1", {{"A", "a\nb"}, {"B", "1"}}, true},
      {"substitution", "A=x\nB=${A}y\nC=\"$A-z\"\nD=$UNSET_ORDVANE_VAR.", {{"A", "x"}, {"B", "xy"}, {"C", "x-z"}, {"D", "."}}, true},
      {"hash inside a word", "A=a#b", {{"A", "a#b"}}, true},
      {"CRLF line ends", "A=1\r\nB=2\r\n", {{"A", "1"}, {"B", "2"}}, true},
      {"malformed line ends the load there", "A=1\nnot a line\nB=2", {{"A", "1"}}, false},
      {"missing =", "A=1\nB\n", {{"A", "1"}}, false},
      {"unterminated quote", "A='x\nB=2", {}, false},
      {"bad key", "A-B=1", {}, false},
      {"text after a quoted value", "A=\"x\" y", {}, false},
  };
  for (const auto& c : cases) {
    auto r = parse_dotenv(c.text, nullptr);
    // Variables read before a bad line stay in the result, so failing cases compare them too:
    // "A=1\nB\n" must give A=1 together with complete being false.
    EXPECT_EQ(r.vars, c.vars) << c.name;
    EXPECT_EQ(r.complete, c.complete) << c.name;
  }
}

class DotenvFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ordvane::testing::fresh_dir("dotenv");
    fs::create_directories(root_ / "a" / "b");
  }
  void TearDown() override { fs::remove_all(root_); }
  // The mode is set after writing because the umask would trim the mode of a newly created file.
  // The unnamed stream is closed at the end of its statement, so the text is on disk before chmod
  // runs.
  void write(const fs::path& p, const std::string& text, mode_t mode = 0600) {
    std::ofstream(p) << text;
    ::chmod(p.c_str(), mode);
  }
  fs::path root_;
};

TEST_F(DotenvFiles, FoundTwoFoldersUpAndKeepsTheEnvironment) {
  write(root_ / ".env", "ORDVANE_T_NEW=from-file\nORDVANE_T_SET=from-file\n");
  ::setenv("ORDVANE_T_SET", "from-env", 1);
  ::unsetenv("ORDVANE_T_NEW");
  load_dotenv_from(root_ / "a" / "b");
  EXPECT_STREQ(std::getenv("ORDVANE_T_NEW"), "from-file");
  EXPECT_STREQ(std::getenv("ORDVANE_T_SET"), "from-env");
}

TEST_F(DotenvFiles, NearestWinsAndNoneIsSilent) {
  write(root_ / ".env", "X=1");
  write(root_ / "a" / ".env", "X=2");
  EXPECT_EQ(find_dotenv(root_ / "a" / "b"), root_ / "a" / ".env");
  EXPECT_EQ(find_dotenv(root_ / "a"), root_ / "a" / ".env");
  auto lonely = ordvane::testing::fresh_dir("dotenv-none");
  auto found = find_dotenv(lonely);
  // The climb continues above this folder, and the machine may have a .env somewhere up there, so
  // the test rules out just a hit inside the folder.
  EXPECT_TRUE(!found || !found->string().starts_with(lonely.string()));
  load_dotenv_from(lonely);  // nothing happens, nothing fails
  fs::remove_all(lonely);
}

TEST_F(DotenvFiles, AFileOthersCanWriteIsSkipped) {
  write(root_ / ".env", "X=outer");
  write(root_ / "a" / ".env", "X=planted", 0666);
  EXPECT_EQ(find_dotenv(root_ / "a" / "b"), root_ / ".env");
  // Write permission for the group alone is enough to disqualify the file, and the search then
  // moves on to the parent instead of ending.
  write(root_ / "a" / ".env", "X=planted", 0620);
  EXPECT_EQ(find_dotenv(root_ / "a" / "b"), root_ / ".env");
  // the starting folder's own file passes the same check
  EXPECT_EQ(find_dotenv(root_ / "a"), root_ / ".env");
  write(root_ / "a" / ".env", "X=mine", 0644);
  EXPECT_EQ(find_dotenv(root_ / "a"), root_ / "a" / ".env");
}

TEST_F(DotenvFiles, ExpansionsThatGrowWithoutBoundSkipTheFile) {
  // Forty lines of A=$A$A double the value each time: 299 bytes of text.
  std::string text = "ORDVANE_T_GROW=xxxxxxxxxxxxxxxx\nORDVANE_T_FIRST=1\n";
  // From 16 characters the value reaches 16 * 2^16 = 1048576 after sixteen lines and would need 16
  // * 2^40 after forty, so expansion has to stop part way.
  for (int i = 0; i < 40; ++i) text += "ORDVANE_T_GROW=$ORDVANE_T_GROW$ORDVANE_T_GROW\n";
  auto parsed = parse_dotenv(text, nullptr);
  EXPECT_TRUE(parsed.too_large);
  EXPECT_FALSE(parsed.complete);
  std::size_t total = 0;
  // The cap is checked against the sum of all values returned, not against the longest one.
  for (const auto& [k, v] : parsed.vars) total += v.size();
  EXPECT_LE(total, kMaxDotenvExpanded);
  // Under the cap the same rule expands as usual.
  EXPECT_FALSE(parse_dotenv("A=ab\nA=$A$A\nA=$A$A", nullptr).too_large);
  // Two doublings turn ab into abab and then abababab; $A and ${A} both read the value set by the
  // line before.
  EXPECT_EQ(parse_dotenv("A=ab\nA=$A$A\nA=${A}$A", nullptr).vars.back().second, "abababab");

  // Loading skips the whole file, with one line on standard error.
  write(root_ / ".env", text);
  ::unsetenv("ORDVANE_T_GROW");
  ::unsetenv("ORDVANE_T_FIRST");
  ::testing::internal::CaptureStderr();
  load_dotenv_from(root_);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::getenv("ORDVANE_T_GROW"), nullptr);
  // This variable is small and comes before the limit is reached, so its absence shows that
  // nothing was set from the part already parsed.
  EXPECT_EQ(std::getenv("ORDVANE_T_FIRST"), nullptr);
  EXPECT_EQ(err, (root_ / ".env").string() + ": skipped, its values expand past 1048576 bytes\n");
}

TEST_F(DotenvFiles, AParentFileOfAnotherOwnerIsSkipped) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  write(root_ / ".env", "X=outer");
  write(root_ / "a" / ".env", "X=planted");
  // The mode is still 0600, so the permission check passes and ownership alone must rule the file
  // out.
  ASSERT_EQ(::chown((root_ / "a" / ".env").c_str(), 65534, 65534), 0);
  EXPECT_EQ(find_dotenv(root_ / "a" / "b"), root_ / ".env");
}
