// The sealed secret store and its commands.
#include "secret_store/secret_store.h"

#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "core/fsutil.h"
#include "app/test_app.h"
#include "app/secret_commands.h"

namespace ordvane::secret_store {
namespace {

using ordvane::testing::call;

// Contains "plain-secret" so that a test can search the sealed file for a recognisable piece of
// it.
constexpr const char* kToken = "987654321:AAF-plain-secret-token";

// Gives each test its own store. `dir` must stay declared before `store`, which is initialised
// from it, and it names a subfolder not created here, so a test can tell whether the store made
// it.
struct StoreDir {
  std::filesystem::path dir = ordvane::testing::fresh_dir("secrets") / "data";
  SecretStore store{dir};
  ~StoreDir() { std::filesystem::remove_all(dir.parent_path()); }
};

// Keeps only the permission bits, without the file type. If stat fails, the zeroed struct yields
// 0, which cannot pass for 0600.
mode_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(SecretStore, SetGetDeleteRoundTrip) {
  StoreDir s;
  auto none = s.store.get("telegramBotToken");
  ASSERT_TRUE(none) << none.error();
  // The result has two layers: the outer one tells whether reading worked, the inner one whether
  // the name has a value. A store that does not exist yet is a success without a value.
  EXPECT_FALSE(none.value());
  EXPECT_FALSE(std::filesystem::exists(s.dir));  // reading creates nothing

  ASSERT_TRUE(s.store.set("telegramBotToken", kToken));
  ASSERT_TRUE(s.store.set("jblankedApiKey", "range-key"));
  ASSERT_TRUE(s.store.set("jblankedApiKey", "range-key-2"));
  EXPECT_EQ(s.store.get("telegramBotToken").value().value_or(""), kToken);
  EXPECT_EQ(s.store.get("jblankedApiKey").value().value_or(""), "range-key-2");

  ASSERT_TRUE(s.store.remove("jblankedApiKey"));
  // Removing a name that was never stored succeeds, so callers need not look first.
  ASSERT_TRUE(s.store.remove("never-stored"));
  EXPECT_FALSE(s.store.get("jblankedApiKey").value());
  EXPECT_EQ(s.store.get("telegramBotToken").value().value_or(""), kToken);

  // A second store on the same folder (a later start) reads the same secrets.
  EXPECT_EQ(SecretStore(s.dir).get("telegramBotToken").value().value_or(""), kToken);
  // An empty name is an error for reading and writing alike, not merely a missing value.
  EXPECT_FALSE(s.store.get(""));
  EXPECT_FALSE(s.store.set("", "x"));
}

TEST(SecretStore, FilesAreOwnerOnlySealedAndReplacedWhole) {
  StoreDir s;
  ASSERT_TRUE(s.store.set("telegramBotToken", kToken));
  EXPECT_EQ(mode_of(s.store.key_path()), 0600u);
  EXPECT_EQ(mode_of(s.store.store_path()), 0600u);
  auto key = read_whole_file(s.store.key_path());
  ASSERT_TRUE(key);
  EXPECT_EQ(key->size(), 32u);
  auto sealed = read_whole_file(s.store.store_path());
  ASSERT_TRUE(sealed);
  // Neither the values nor the names of the secrets may be readable in the file.
  EXPECT_EQ(sealed->find("plain-secret"), std::string::npos);
  EXPECT_EQ(sealed->find("telegramBotToken"), std::string::npos);
  // Each write seals afresh (a new nonce), and leaves no temporary file behind.
  ASSERT_TRUE(s.store.set("telegramBotToken", kToken));
  EXPECT_NE(read_whole_file(s.store.store_path()).value(), sealed.value());
  std::size_t files = 0;
  // Adds 1 for each regular file; the expected two are the key and the store, so a leftover
  // temporary file would make it three.
  for (auto& entry : std::filesystem::directory_iterator(s.dir)) files += entry.is_regular_file();
  EXPECT_EQ(files, 2u);
}

TEST(SecretStore, DamagedStoreReadsAsEmptyWithAClearError) {
  struct Case {
    const char* name;
    // An ASSERT inside one of these functions leaves only that function, not the test that called
    // it.
    std::function<void(const SecretStore&)> damage;
  };
  const std::vector<Case> cases = {
      {"truncated", [](const SecretStore& st) { ASSERT_TRUE(write_file_atomic(st.store_path(), "ORDVSEC1abc")); }},
      {"empty", [](const SecretStore& st) { ASSERT_TRUE(write_file_atomic(st.store_path(), "")); }},
      {"one byte flipped",
       [](const SecretStore& st) {
         auto b = read_whole_file(st.store_path()).value();
         // XOR with a nonzero mask always changes the byte, so the file is sure to differ while
         // its length stays the same.
         b[b.size() - 3] ^= 0x20;
         ASSERT_TRUE(write_file_atomic(st.store_path(), b));
       }},
      {"plain JSON in its place",
       [](const SecretStore& st) { ASSERT_TRUE(write_file_atomic(st.store_path(), R"({"telegramBotToken":"x"})")); }},
      {"key file of the wrong size", [](const SecretStore& st) { ASSERT_TRUE(write_file_atomic(st.key_path(), "short")); }},
      {"another key", [](const SecretStore& st) { ASSERT_TRUE(write_file_atomic(st.key_path(), std::string(32, 'k'))); }},
      {"key file gone", [](const SecretStore& st) { std::filesystem::remove(st.key_path()); }},
      {"store is a folder",
       [](const SecretStore& st) {
         // The file has to go first, because a folder cannot be created at a path that is already
         // taken.
         std::filesystem::remove(st.store_path());
         std::filesystem::create_directory(st.store_path());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new store for each case keeps one kind of damage from reaching the next.
    StoreDir s;
    ASSERT_TRUE(s.store.set("telegramBotToken", kToken));
    c.damage(s.store);
    auto got = s.store.get("telegramBotToken");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().rfind("Secret store is damaged (", 0), 0u) << got.error();
    // The error text must not carry the secret, since such messages may be shown or logged.
    EXPECT_EQ(got.error().find(kToken), std::string::npos);
    EXPECT_TRUE(s.store.remove("telegramBotToken"));  // nothing readable to remove
    // This case ends here; the saving checks below cover the cases where the store path still
    // holds a file.
    if (std::string(c.name) == "store is a folder") continue;
    // Saving again starts a new store holding only the new secret.
    ASSERT_TRUE(s.store.set("jblankedApiKey", "fresh")) << c.name;
    EXPECT_EQ(s.store.get("jblankedApiKey").value().value_or(""), "fresh");
    // The old secret stays gone even where only the key file was damaged and the sealed data
    // itself was intact.
    EXPECT_FALSE(s.store.get("telegramBotToken").value());
  }
}

TEST(SecretCommands, StandBesideTheTableAndReachTheStoreInTheDataFolder) {
  auto base = ordvane::testing::fresh_dir("secret-commands");
  ::setenv("ORDVANE_DATA_DIR", (base / "data").c_str(), 1);
  // The data folder variable is set before the App is built; the file check further down confirms
  // that the store landed there.
  App app(ordvane::testing::test_context());
  // The secret commands are found through a separate lookup and are absent from the main table,
  // yet call() reaches them in the same way.
  EXPECT_EQ(command_table().find("set_secret"), nullptr);
  ASSERT_NE(find_extra_command("set_secret"), nullptr);

  auto set = call(app, "set_secret", {{"name", "telegramBotToken"}, {"value", kToken}});
  ASSERT_TRUE(set.ok) << set.error;
  EXPECT_TRUE(set.value.is_null());
  EXPECT_EQ(call(app, "get_secret", {{"name", "telegramBotToken"}}).value, kToken);
  // A secret that was never stored comes back as null, not as an error.
  EXPECT_TRUE(call(app, "get_secret", {{"name", "jblankedApiKey"}}).value.is_null());
  EXPECT_TRUE(call(app, "delete_secret", {{"name", "telegramBotToken"}}).ok);
  EXPECT_TRUE(call(app, "get_secret", {{"name", "telegramBotToken"}}).value.is_null());
  EXPECT_TRUE(std::filesystem::exists(base / "data" / kStoreFileName));

  auto missing = call(app, "set_secret", {{"name", "telegramBotToken"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, "command set_secret missing required key value");
  // A name that is not a string is refused, not converted to "5".
  EXPECT_FALSE(call(app, "get_secret", {{"name", 5}}).ok);
  EXPECT_EQ(call(app, "no_such_command").error, "Command no_such_command not found");
  ::unsetenv("ORDVANE_DATA_DIR");
  std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace ordvane::secret_store
