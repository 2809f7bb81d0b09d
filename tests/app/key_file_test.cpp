/*
 * Checks how the stored key is read, written and kept out of sight. The first tests work on text
 * alone, through parse_key_file and key_file_text. The KeyCommands tests save and load through the
 * commands in a child process, because the configuration folder can be set only once per process.
 * There a failed step ends the child with its own exit code from 10 upwards, and 0 means that
 * every step held.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "core/fsutil.h"
#include "test_app.h"
#include "zuv_config/zuv_config.h"

using namespace ordvane;
namespace fs = std::filesystem;

struct KeyFileCase {
  const char* name;
  std::string text;
  // No value means the text yields no key; the parser gives no reason, so a damaged file and a
  // missing member look alike.
  std::optional<std::string> key;
};

// White space is trimmed after JSON decoding, so escaped line breaks and the Unicode spaces U+3000
// and U+00A0 go too. A key with nothing left counts as none.
TEST(KeyFile, ReadRules) {
  const KeyFileCase cases[] = {
      {"plain", R"({"zuv_api_key":"abc"})", "abc"},
      {"surrounded by spaces and line breaks", "{\"zuv_api_key\":\" \\n abc\\t\\r\\n \"}", "abc"},
      {"unicode spaces", "{\"zuv_api_key\":\"\u3000abc\u00a0\"}", "abc"},
      {"only spaces", R"({"zuv_api_key":"   "})", std::nullopt},
      {"empty", R"({"zuv_api_key":""})", std::nullopt},
      {"a number", R"({"zuv_api_key":42})", std::nullopt},
      {"top level array", R"([{"zuv_api_key":"abc"}])", std::nullopt},
      {"missing member", R"({"other":"abc"})", std::nullopt},
      {"further members", R"({"a":1,"zuv_api_key":"k","b":[1]})", "k"},
      {"not json", "zuv_api_key=abc", std::nullopt},
      {"truncated", R"({"zuv_api_key":"ab)", std::nullopt},
      {"not utf-8", "{\"zuv_api_key\":\"a\xff\"}", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(zuv_config::parse_key_file(c.text), c.key) << c.name;
}

TEST(KeyFile, WrittenTextIsThreeLinesWithoutTrailingNewline) {
  // The quote inside the key must be escaped, or the file could not be read back as JSON.
  EXPECT_EQ(zuv_config::key_file_text("k\"1"), "{\n  \"zuv_api_key\": \"k\\\"1\"\n}");
}

// The set-once folder makes one process one scenario; each runs in a child.
class KeyCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The threadsafe style starts the test binary again for the child, so SetUp runs there too.
    // fresh_dir puts the process id in the name, which gives the child a folder of its own.
    dir_ = ordvane::testing::fresh_dir("key");
    ::setenv("ORDVANE_DATA_DIR", (dir_ / "data").c_str(), 1);
  }
  fs::path dir_;
};

TEST_F(KeyCommands, RoundTripAtomicOwnerOnlyAndNeverInLogsOrErrors) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The log sink is attached, at trace level, before the App exists, so start-up messages are
  // searched for the key as well. The steps build on each other: the blank keys need the file
  // saved before them, and the log is searched last, after the damaged file and the failed save
  // had their chance to leak the key. _Exit skips destructors, so the App is not shut down.
  EXPECT_EXIT(
      {
        std::ostringstream log;
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
        spdlog::default_logger()->sinks().push_back(sink);
        spdlog::set_level(spdlog::level::trace);

        App app(ordvane::testing::test_context());
        zuv_config::set_config_dir(dir_ / "data");
        auto none = ordvane::testing::call(app, "get_zuv_api_key");
        if (!none.ok || !none.value.is_null()) std::_Exit(10);
        // the folder does not exist yet: it is created
        auto saved = ordvane::testing::call(app, "save_zuv_api_key", {{"key", "  SECRET-KEY-123 \n"}});
        if (!saved.ok || !saved.value.is_null()) std::_Exit(11);
        auto got = ordvane::testing::call(app, "get_zuv_api_key");
        if (got.value != "SECRET-KEY-123") std::_Exit(12);
        auto text = read_whole_file(dir_ / "data" / "zuv_config.json");
        if (!text || *text != zuv_config::key_file_text("SECRET-KEY-123")) std::_Exit(13);
        struct stat st {};
        ::stat((dir_ / "data" / "zuv_config.json").c_str(), &st);
        if ((st.st_mode & 0777) != 0600) std::_Exit(14);
        for (auto& e : fs::directory_iterator(dir_ / "data"))  // no temporary left behind
          if (e.path().filename() != "zuv_config.json") std::_Exit(15);
        // blank keys are refused and leave the file as it was
        for (const char* blank : {"", "   ", "\t\n"}) {
          auto r = ordvane::testing::call(app, "save_zuv_api_key", {{"key", blank}});
          // The expected message is Russian for "The key cannot be empty".
          if (r.ok || r.error != "Ключ не может быть пустым") std::_Exit(16);
        }
        if (*read_whole_file(dir_ / "data" / "zuv_config.json") != *text) std::_Exit(17);
        // a damaged file reads as no key
        std::ofstream(dir_ / "data" / "zuv_config.json") << "{\"zuv_api_key\": \"SECRET-KEY-123";
        if (!ordvane::testing::call(app, "get_zuv_api_key").value.is_null()) std::_Exit(18);
        // an unwritable folder: a clear error that does not carry the key
        fs::remove_all(dir_ / "data");
        std::ofstream(dir_ / "data") << "a file where the folder should be";
        auto bad = ordvane::testing::call(app, "save_zuv_api_key", {{"key", "SECRET-KEY-123"}});
        if (bad.ok || bad.error.empty() || bad.error.find("SECRET") != std::string::npos) std::_Exit(19);
        spdlog::default_logger()->flush();
        if (log.str().find("SECRET") != std::string::npos) std::_Exit(20);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(KeyCommands, SaveAfterAnUnresolvedFolderMakesLaterLoadsFindTheKey) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Nothing here calls set_config_dir, and code 10 confirms that building an App does not set the
  // folder either. The save must therefore make it known, since neither of the loads after it is
  // given a path.
  EXPECT_EXIT(
      {
        App app(ordvane::testing::test_context());
        // start-up could not resolve the folder: CONFIG_DIR stays unset
        if (zuv_config::config_dir()) std::_Exit(10);
        auto saved = ordvane::testing::call(app, "save_zuv_api_key", {{"key", "k1"}});
        if (!saved.ok) std::_Exit(11);
        if (ordvane::testing::call(app, "get_zuv_api_key").value != "k1") std::_Exit(12);
        if (zuv_config::load_api_key() != "k1") std::_Exit(13);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}
