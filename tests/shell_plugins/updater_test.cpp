// The updater against a fake feed on 127.0.0.1: a package installs only with a
// good signature from the configured key, and only a newer version is offered.
#include <sys/stat.h>

#include <fstream>

#include "fakes/fake_update_feed.h"
#include "helpers.h"
#include "core/fsutil.h"
#include "shell/assets.h"
#include "shell/minisign.h"
#include "shell/updater.h"

using namespace ordvane;
using namespace ordvane::testing_shell;
using ordvane::fakes::FakeUpdateFeed;
using ordvane::fakes::TestSigningKey;
namespace fs = std::filesystem;

namespace {

// Walks the updater through a local fake feed, a generated signing key and a throwaway target file
// that starts as "old program". `offer` publishes a version record, `plugin:updater|check` turns
// it into a rid, and `download_and_install` takes that rid, verifies the package and replaces the
// target. The key and the target are fields of `shell.services`, which a test changes before it
// calls. The tests of version reading and signatures after the fixture call the functions
// directly.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_plugins(shell);
    ::setenv("ORDVANE_UPDATE_ORIGIN", feed.origin().c_str(), 1);
    // The matching half of the key that signs the offers, so a package signed with `key` passes
    // unless a test changes something.
    shell.services->update_pubkey = key.pubkey_base64();
    target = home.root() / "bin" / "ordvane";
    fs::create_directories(target.parent_path());
    // The known content shows later whether an install took place, and the mode lets a test check
    // that the new file is executable too.
    ASSERT_TRUE(write_file_atomic(target, "old program", 0755));
    // Directs the install to the temporary file instead of the running test program.
    shell.services->update_target = target;
  }
  void TearDown() override {
    app.shutdown();
    ::unsetenv("ORDVANE_UPDATE_ORIGIN");
  }
  // Replaces the feed's answer with one version record; the package bytes are set separately with
  // `set_package`.
  void offer(const std::string& version, const std::string& signature) {
    json record = {{"version", version},
                   {"notes", "Faster charts"},
                   {"pub_date", "2026-12-01T00:00:00Z"},
                   {"url", feed.origin() + "/package"}};
    // An empty argument leaves the field out of the record altogether, which is how the case
    // without a signature is made.
    if (!signature.empty()) record["signature"] = signature;
    feed.set_check(200, record.dump());
  }
  // Returns the first result that ends the sequence, so an error may come from either step. A null
  // value with `ok` set means that no update was offered, so `ok` alone does not prove an install.
  CallResult check_and_install() {
    CallResult c = call(app, shell, "plugin:updater|check");
    if (!c.ok || c.value.is_null()) return c;
    return call(app, shell, "plugin:updater|download_and_install", {{"rid", c.value["rid"]}, {"onEvent", 5}});
  }

  TempHome home;
  // Declared before `app`, so the feed is destroyed after the App that sends requests to it.
  FakeUpdateFeed feed;
  TestSigningKey key;
  App app{generate_context(embedded_assets())};
  ShellBuilder shell;
  fs::path target;
};

TEST_F(UpdaterTest, AGoodSignatureInstallsTheNewExecutable) {
  std::vector<std::string> progress;
  std::mutex m;
  int listener = app.add_listener([&](const std::string& name, const std::string& payload) {
    std::lock_guard lock(m);
    // The listener hears other events too, so the name is tested before the payload is parsed.
    if (name == "updater-progress") progress.push_back(json::parse(payload)["event"]);
  });
  // The package is 12 + 100000 = 100012 bytes, and the installed file must equal it byte for byte.
  const std::string package = "new program " + std::string(100000, 'x');
  feed.set_package(package);
  offer("0.4.0", key.sign_base64(package));
  CallResult c = call(app, shell, "plugin:updater|check");
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(c.value["version"], "0.4.0");
  EXPECT_EQ(c.value["currentVersion"], "0.3.6");
  EXPECT_EQ(c.value["body"], "Faster charts");
  CallResult done = call(app, shell, "plugin:updater|download_and_install", {{"rid", c.value["rid"]}, {"onEvent", 5}});
  ASSERT_TRUE(done.ok) << done.error;
  app.remove_listener(listener);
  EXPECT_EQ(read_whole_file(target).value(), package);
  struct stat st{};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask drops the file-type bits, leaving the permissions to compare with those of the old
  // program.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // Started, at least one Progress and Finished make three. The number of Progress events is left
  // open because it depends on how the data arrives.
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.front(), "Started");
  EXPECT_EQ(progress[1], "Progress");
  EXPECT_EQ(progress.back(), "Finished");
  auto requests = feed.requests();
  ASSERT_FALSE(requests.empty());
  // The check puts the platform first and the running version last in the request path.
  EXPECT_TRUE(requests.front().starts_with("/api/v1/updater/linux/")) << requests.front();
  EXPECT_TRUE(requests.front().ends_with("/0.3.6")) << requests.front();

  // The relaunch that follows is the process plugin's restart.
  bool restarted = false;
  // Without this replacement the call below would restart the test program itself.
  shell.services->restart_process = [&]() -> Outcome<void> {
    restarted = true;
    return {};
  };
  call(app, shell, "plugin:process|restart");
  EXPECT_TRUE(restarted);
}

TEST_F(UpdaterTest, BadOrMissingSignaturesChangeNothing) {
  const std::string package = "tampered program";
  feed.set_package(package);
  // A second key pair: its signature over the right bytes is well formed, so the refusal comes
  // from the key alone.
  TestSigningKey stranger;
  // The four cases fail for different reasons and have different messages, so a refusal for the
  // wrong reason is noticed as well.
  struct Case {
    std::string name, signature, error;
  } cases[] = {
      {"signed over other bytes", key.sign_base64("the real program"), "the update signature does not match the package"},
      {"signed by another key", stranger.sign_base64(package), "the update is signed with another key than the configured one"},
      {"no signature", "", "the update has no signature and is not installed"},
      {"not a signature", base64_encode("hello"), "the update signature is malformed"},
  };
  for (const auto& c : cases) {
    // The same version is offered again for each case, and it stays newer because none of the
    // installs succeeds.
    offer("0.4.0", c.signature);
    CallResult r = check_and_install();
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_EQ(read_whole_file(target).value(), "old program") << c.name;
  }
  // No configured key: nothing can be checked, nothing installs.
  shell.services->update_pubkey.clear();
  offer("0.4.0", key.sign_base64(package));
  CallResult r = check_and_install();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(read_whole_file(target).value(), "old program");
}

TEST_F(UpdaterTest, TheShippedProgramTrustsOnlyItsBuiltInKey) {
  const std::string package = "new program";
  feed.set_package(package);
  offer("0.4.0", key.sign_base64(package));
  // With the configured key empty, the built-in one takes over. The message about another key
  // shows that the signature was still compared with a key.
  shell.services->update_pubkey.clear();
  // The built-in key did not sign it, and a key in the environment (a planted
  // .env) changes nothing: only the test build reads ORDVANE_UPDATE_PUBKEY.
  EXPECT_EQ(check_and_install().error, "the update is signed with another key than the configured one");
  ::setenv("ORDVANE_UPDATE_PUBKEY", key.pubkey_base64().c_str(), 1);
  // The result is kept so that the variable can be removed before the checks run.
  CallResult r = check_and_install();
  ::unsetenv("ORDVANE_UPDATE_PUBKEY");
  EXPECT_EQ(r.error, "the update is signed with another key than the configured one");
  EXPECT_EQ(read_whole_file(target).value(), "old program");
}

TEST_F(UpdaterTest, OnlyANewerVersionIsOffered) {
  // The list holds an equal version, a lower patch number, a lower minor number, and the equal
  // version with a leading `v`, which is accepted and still not newer.
  for (const char* version : {"0.3.6", "0.3.5", "0.2.9", "v0.3.6"}) {
    // The signature covers other bytes than any package, which does not matter as a check
    // downloads nothing.
    offer(version, key.sign_base64("x"));
    CallResult c = call(app, shell, "plugin:updater|check");
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_TRUE(c.value.is_null()) << version;
  }
  // Status 204 is the feed's way of saying there is no update and gives null, while status 500 is
  // an error that names the status.
  feed.set_check(204, "");
  EXPECT_TRUE(call(app, shell, "plugin:updater|check").value.is_null());
  feed.set_check(500, "oops");
  EXPECT_EQ(call(app, shell, "plugin:updater|check").error, "the update feed answered with status 500");
  feed.set_check(200, "not json");
  EXPECT_FALSE(call(app, shell, "plugin:updater|check").ok);
  // A rid that no check returned is refused with advice to check again.
  EXPECT_EQ(call(app, shell, "plugin:updater|download_and_install", {{"rid", 4242}}).error,
            "the update is no longer available; check again");
}

TEST(UpdateFeed, VersionsCompareAsNumbers) {
  // Compared as text, "0.10.0" would sort before "0.9.0" because 1 is less than 9; as numbers, 10
  // is greater than 9.
  Version current{0, 9, 0};
  auto newer = read_update_feed(R"({"version":"0.10.0","url":"https://u/p","signature":"s"})", current, "linux-x86_64", false);
  ASSERT_TRUE(newer);
  // The outer result tells whether the record could be read, the inner one whether it holds a
  // newer version.
  ASSERT_TRUE(*newer);
  EXPECT_EQ((*newer)->version.text(), "0.10.0");
  // The minor number decides before the patch number is looked at: 8 is less than 9, whatever the
  // 10 says. An older version is a readable record without an offer, not an error.
  auto older = read_update_feed(R"({"version":"0.8.10","url":"https://u/p"})", current, "linux-x86_64", false);
  ASSERT_TRUE(older);
  EXPECT_FALSE(*older);
  EXPECT_FALSE(read_update_feed(R"({"version":"1.0"})", current, "linux-x86_64", false));
  // Plain http packages are refused unless the feed itself is local over http.
  EXPECT_FALSE(read_update_feed(R"({"version":"1.0.0","url":"http://u/p"})", current, "linux-x86_64", false));
  auto platforms = read_update_feed(
      R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://u/l","signature":"sig"}}})", current,
      "linux-x86_64", false);
  ASSERT_TRUE(platforms);
  ASSERT_TRUE(*platforms);
  // The address and signature come from the entry named by the platform argument, as this record
  // has none at the top level.
  EXPECT_EQ((*platforms)->url, "https://u/l");
  EXPECT_EQ((*platforms)->signature, "sig");
}

TEST(Minisign, UnhashedSignaturesVerifyToo) {
  TestSigningKey key;
  auto k = parse_minisign_key(key.pubkey_base64());
  ASSERT_TRUE(k) << k.error();
  // The `false` asks for a signature over the message itself instead of its hash; both kinds must
  // verify.
  EXPECT_TRUE(verify_minisign(*k, key.sign_base64("payload", false), "payload"));
  // One changed letter is enough to make the same signature fail.
  EXPECT_FALSE(verify_minisign(*k, key.sign_base64("payload", false), "payloaD"));
  EXPECT_FALSE(parse_minisign_key("bm90IGEga2V5"));
}

}  // namespace

namespace {

TEST(UpdaterConfig, TheShippedKeyIsAMinisignKey) {
  AppConfig c = build_app_config();
  // The length catches a key that was cut or extended, and the parse checks its form. Neither
  // tells which private key belongs to it.
  EXPECT_EQ(c.updater.pubkey.size(), 152u);
  EXPECT_TRUE(parse_minisign_key(c.updater.pubkey));
}

}  // namespace
