/*
 * Tests the layer table parser and the include check on small in-memory trees, then applies both
 * to the real source tree. The cases share one table and one set of files without problems; each
 * case overlays its own files on a fresh copy, so a reported problem comes from that change alone.
 * Expected problems are compared as whole texts in order, so a change of wording or report order
 * in the check must be matched here. The last test reads the files under src/ from disk and fails
 * when the repository itself breaks its table.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "layers.h"

using namespace ordvane::layers;

namespace {

std::string lines_of(const std::vector<std::string>& problems) {
  std::string out;
  for (const auto& p : problems) out += "\n  " + p;
  return out;
}

// The comment line, the trailing comment and the blank line exercise the parser. market and
// calendar don't name each other, which the sideways case relies on.
constexpr const char* kTable = R"(# a small stack
core:
net: core      # the client
market: core net
calendar: core net

app: core net market calendar
)";

// A tree that keeps to kTable; each case changes or adds files.
Sources clean_tree() {
  // The includes also cover forms the check must cope with: spaces around '#', an angle-bracket
  // include it ignores, and main.cpp reaching into two folders.
  return {
      {"core/outcome.h", "#pragma once\n"},
      {"core/text.h", "#pragma once\n#include \"core/outcome.h\"\n"},
      {"core/text.cpp", "#include \"core/text.h\"\n#include <string>\n"},
      {"net/client.h", "#pragma once\n#include \"core/outcome.h\"\n"},
      {"market/api.h", "#pragma once\n#include \"net/client.h\"\n#include \"core/text.h\"\n"},
      {"calendar/feed.h", "#pragma once\n  #  include \"net/client.h\"\n"},
      {"app/run.h", "#pragma once\n"},
      {"app/run.cpp", "#include \"app/run.h\"\n#include \"market/api.h\"\n#include \"calendar/feed.h\"\n"},
      {"main.cpp", "#include \"app/run.h\"\n#include \"core/text.h\"\n"},
  };
}

struct TreeCase {
  const char* name;
  Sources changed;  // replaces or adds files of the clean tree
  std::vector<std::string> problems;
};

}  // namespace

TEST(Layers, TableLines) {
  std::vector<std::string> problems;
  Table table = parse_table(kTable, problems);
  EXPECT_TRUE(problems.empty()) << lines_of(problems);
  ASSERT_EQ(table.size(), 5u);
  EXPECT_EQ(table[0].folder, "core");
  EXPECT_TRUE(table[0].deps.empty());
  EXPECT_EQ(table[4].folder, "app");
  EXPECT_EQ(table[4].deps, (std::vector<std::string>{"core", "net", "market", "calendar"}));

  // In the second row net names itself, which fails because a layer is added only after its own
  // line is read.
  const struct {
    const char* text;
    std::vector<std::string> problems;
  } bad[] = {
      {"net: core\ncore:\n", {"layers.txt:1: net names core, which is not a folder on a line above"}},
      {"core:\nnet: net\n", {"layers.txt:2: net names net, which is not a folder on a line above"}},
      {"core:\ncore:\n", {"layers.txt:2: core is named twice"}},
      {"core:\nnet core\n", {"layers.txt:2: expected \"folder: dependencies\""}},
  };
  for (const auto& c : bad) {
    std::vector<std::string> found;
    parse_table(c.text, found);
    EXPECT_EQ(found, c.problems) << c.text;
  }
}

TEST(Layers, IncludeChecks) {
  std::vector<std::string> table_problems;
  const Table table = parse_table(kTable, table_problems);
  ASSERT_TRUE(table_problems.empty());

  // market stands before calendar in the table, so the sideways case gets "is not a dependency of"
  // and not "sits above". The cycle case stays inside core, where the layer rules allow the
  // include, so only the cycle is reported.
  const TreeCase cases[] = {
      {"the clean tree", {}, {}},
      {"an include up the stack",
       {{"net/client.h", "#pragma once\n#include \"app/run.h\"\n"}},
       {"src/net/client.h:2: includes \"app/run.h\": app sits above net in the layer table (net may include core)"}},
      {"an include sideways",
       {{"calendar/feed.h", "#pragma once\n#include \"market/api.h\"\n"}},
       {"src/calendar/feed.h:2: includes \"market/api.h\": market is not a dependency of calendar in the layer "
        "table (calendar may include core net)"}},
      {"the ground floor including anything",
       {{"core/text.cpp", "#include \"net/client.h\"\n"}},
       {"src/core/text.cpp:1: includes \"net/client.h\": net sits above core in the layer table (core may include "
        "nothing)"}},
      {"a folder the table does not name",
       {{"tools/gen.h", "#include \"core/text.h\"\n"}},
       {"src/tools/gen.h: the folder tools is not in the layer table"}},
      {"an include of no file",
       {{"market/api.h", "#include \"net/clients.h\"\n#include \"api_local.h\"\n"}},
       {"src/market/api.h:1: includes \"net/clients.h\", which names no file under src/",
        "src/market/api.h:2: includes \"api_local.h\", which names no file under src/"}},
      {"a folder including the process entry",
       {{"main.h", "#pragma once\n"}, {"app/run.h", "#include \"main.h\"\n"}},
       {"src/app/run.h:1: includes \"main.h\": a folder's file includes the process entry's"}},
      {"a cycle of files in one folder",
       {{"core/outcome.h", "#pragma once\n#include \"core/text.h\"\n"}},
       {"include cycle: core/outcome.h -> core/text.h -> core/outcome.h"}},
  };
  for (const auto& c : cases) {
    Sources tree = clean_tree();
    for (const auto& [path, text] : c.changed) tree[path] = text;
    EXPECT_EQ(check(table, tree), c.problems) << c.name << lines_of(check(table, tree));
  }

  // Cases can only add or replace files, so a removed one is tested apart.
  Sources without_calendar = clean_tree();
  without_calendar.erase("calendar/feed.h");
  // The clean app/run.cpp includes the erased feed, which would add a second problem, so it is
  // replaced as well.
  without_calendar["app/run.cpp"] = "#include \"app/run.h\"\n";
  EXPECT_EQ(check(table, without_calendar),
            (std::vector<std::string>{"src/calendar is in the layer table but holds no source file"}));
}

TEST(Layers, TheSourceTreeKeepsToTheTable) {
  // The macro must be a string literal, since it is joined to the path at compile time.
  std::ifstream in(ORDVANE_SOURCE_DIR "/src/layers.txt");
  ASSERT_TRUE(in) << "src/layers.txt is missing";
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> problems;
  const Table table = parse_table(text.str(), problems);
  ASSERT_TRUE(problems.empty()) << lines_of(problems);
  // front() on an empty table is undefined, so the test stops here first.
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(table.front().folder, "core");
  EXPECT_TRUE(table.front().deps.empty());

  problems = check(table, read_sources(ORDVANE_SOURCE_DIR "/src"));
  EXPECT_TRUE(problems.empty()) << lines_of(problems);
}
