// The self-update plugin: asks the update feed for a newer release, downloads
// its package, checks the package's minisign signature against the configured
// public key and only then replaces the executable (atomically, by rename).
#include <sys/utsname.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "core/fsutil.h"
#include "core/settings.h"
#include "shell/http_fetch.h"
#include "shell/minisign.h"
#include "shell/plugin_modules.h"
#include "shell/updater.h"
#include "core/json_guard.h"

namespace fs = std::filesystem;

namespace ordvane {

namespace {

// Size limits handed to http_get: 1 MiB for the feed's answer and 512 MiB for a package, which is
// held in memory as one string.
constexpr std::size_t kMaxFeed = 1024 * 1024;
constexpr std::size_t kMaxPackage = 512 * 1024 * 1024;

// One offered update, shared between the commands through its resource id. The offer is filled in
// before the record is registered and only read afterwards, so the mutex guards just the package.
struct PendingUpdate {
  UpdateOffer offer;
  std::mutex mutex;
  std::optional<std::string> package;  // verified bytes, after download
};

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, or the loop would never end.
std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// Used both in the feed's address and in the platform key, so the two agree: a machine reported as
// "arm64" looks up "linux-aarch64". If uname fails, x86_64 is assumed.
std::string machine_arch() {
  struct utsname u{};
  if (::uname(&u) != 0) return "x86_64";
  std::string m = u.machine;
  if (m == "arm64") return "aarch64";
  return m;
}

// The services' own endpoint wins and is used whole. Otherwise only the first configured endpoint
// counts, and just its path is kept. An empty result means none is configured, which the check
// command reports as a failure.
std::string endpoint_of(Dispatcher& app, ShellServices& s) {
  if (!s.update_endpoint.empty()) return s.update_endpoint;
  const auto& endpoints = app.context().config.updater.endpoints;
  if (endpoints.empty()) return {};
  // The configured path on the deployment's update server.
  std::string e = endpoints.front();
  std::size_t scheme = e.find("://");
  // Starts 3 characters on, past "://", so the slashes of the scheme are not taken for the start
  // of the path. With no scheme or no path, the origin alone is used.
  std::size_t path = scheme == std::string::npos ? std::string::npos : e.find('/', scheme + 3);
  return update_origin() + (path == std::string::npos ? "" : e.substr(path));
}

// The services' key (tests), else the deployment's setting, else the built-in one.
std::string pubkey_of(Dispatcher& app, ShellServices& s) {
  if (!s.update_pubkey.empty()) return s.update_pubkey;
  if (std::string key = update_pubkey_setting(); !key.empty()) return key;
  return app.context().config.updater.pubkey;
}

// The rid tells a listener which update the event belongs to. The channel is left out when the
// caller gave none, and the result of emitting is ignored, so it does not stop a download.
void emit_progress(Dispatcher& app, std::uint32_t rid, const json& channel, const char* event, json data) {
  json payload = {{"rid", rid}, {"event", event}, {"data", std::move(data)}};
  if (!channel.is_null()) payload["channel"] = channel;
  (void)app.emit("updater-progress", payload);
}

boost::asio::awaitable<Outcome<std::string>> download_verified(Dispatcher& app, ShellServices& s,
                                                              const UpdateOffer& offer, std::uint32_t rid,
                                                              json channel) {
  // The key and the presence of a signature are checked first, so nothing is fetched that could
  // not be verified afterwards.
  auto key = parse_minisign_key(pubkey_of(app, s));
  if (!key) co_return fail("the update cannot be checked: " + key.error());
  if (offer.signature.empty()) co_return fail("the update has no signature and is not installed");
  // The number means the full length when started is true, and the size of one chunk otherwise.
  auto reply = co_await http_get(offer.url, kMaxPackage, [&](bool started, std::size_t n) {
    if (started) emit_progress(app, rid, channel, "Started", {{"contentLength", n}});
    else emit_progress(app, rid, channel, "Progress", {{"chunkLength", n}});
  });
  if (!reply) co_return fail(reply.error());
  if (reply->status != 200)
    co_return fail("the update package could not be downloaded (status " + std::to_string(reply->status) + ")");
  // The signature is checked over the complete body, and this is the only way to a successful
  // result, so callers receive verified bytes or an error.
  if (auto ok = verify_minisign(*key, offer.signature, reply->body); !ok) co_return fail(ok.error());
  co_return std::move(reply->body);
}

// Checks nothing about the bytes, so callers must pass only what download_verified returned.
// Without a configured target, the executable of the launch command is replaced; mode 0755 keeps
// it runnable.
Outcome<void> install_package(ShellServices& s, const std::string& package) {
  fs::path target = s.update_target;
  if (target.empty()) {
    auto launch = launch_command();
    if (!launch) return fail("the update could not be installed: " + launch.error());
    target = launch->executable;
  }
  if (auto w = write_file_atomic(target, package, 0755); !w) return fail("the update could not be installed: " + w.error());
  return {};
}

// Runs body as a coroutine on the app's executor and replies with its result. The body is moved
// into the spawned function because a lambda coroutine reads its captures from the lambda object,
// which must outlive each suspension. Failures must come back as a CallResult: detached discards
// an exception, and reply would then not be called.
template <class Body>
void run_task(Dispatcher& app, Reply reply, Body body) {
  boost::asio::co_spawn(
      app.executor(),
      [reply, body = std::move(body)]() mutable -> boost::asio::awaitable<void> {
        CallResult r = co_await body();
        reply(std::move(r));
      },
      boost::asio::detached);
}


}  // namespace

// Has three outcomes: an error for an unusable answer, an empty optional when there is nothing
// newer or nothing for this platform, and otherwise an offer. A missing signature is let through
// here and refused by download_verified.
Outcome<std::optional<UpdateOffer>> read_update_feed(const std::string& body, const Version& current,
                                                     const std::string& platform, bool allow_http) {
  if (json_too_deep(body)) return fail("the update feed's answer is " + too_deep_text());
  // With exceptions off, malformed text gives a discarded value, which the is_object test below
  // rejects.
  json j = json::parse(body, nullptr, false);
  if (!j.is_object() || !j.contains("version") || !j["version"].is_string())
    return fail("the update feed's answer is not an update record");
  std::string version_text = j["version"].get<std::string>();
  // Drops a single leading "v", so "v1.4.0" is parsed as "1.4.0".
  if (!version_text.empty() && version_text.front() == 'v') version_text.erase(0, 1);
  auto version = parse_version(version_text);
  if (!version) return fail("the update feed names an invalid version: " + version_text);
  // Only a newer release is an update, compared by numbers, never as text.
  if (!(*version > current)) return std::optional<UpdateOffer>{};
  const json* entry = &j;
  // The address and signature come from the platform's entry if the feed has "platforms", else
  // from the top level. Version, notes and date are read from the top level either way.
  if (j.contains("platforms")) {
    auto p = j["platforms"].find(platform);
    if (p == j["platforms"].end() || !p->is_object()) return std::optional<UpdateOffer>{};
    entry = &*p;
  }
  UpdateOffer o;
  o.version = *version;
  o.notes = j.value("notes", "");
  o.pub_date = j.value("pub_date", "");
  o.url = entry->value("url", "");
  o.signature = entry->value("signature", "");
  o.raw = j;
  bool https = o.url.starts_with("https://");
  // Plain http is accepted only if allow_http is set, which the check command does when the feed
  // itself was fetched over http. A missing address is empty and fails here too.
  if (!https && !(allow_http && o.url.starts_with("http://")))
    return fail("the update package address is not an https address");
  return std::optional<UpdateOffer>{std::move(o)};
}

// The commands share state through a resource id: check registers an offer and returns its rid,
// download stores the verified package under it, and install writes that package out.
// download_and_install does the last two in one step.
void add_updater_commands(PluginHandlers& h) {
  h["plugin:updater|check"] = [](Dispatcher& app, ShellServices& s, const json&, Reply reply) {
    // app and s are captured by reference, so both must outlive the running task.
    run_task(app, std::move(reply), [&app, &s]() -> boost::asio::awaitable<CallResult> {
      const Version current = app.context().config.version;
      std::string endpoint = endpoint_of(app, s);
      if (endpoint.empty()) co_return CallResult::failure("no update endpoint is configured");
      std::string url = replace_all(replace_all(replace_all(endpoint, "{{target}}", "linux"), "{{arch}}",
                                                machine_arch()),
                                    "{{current_version}}", current.text());
      auto reply = co_await http_get(url, kMaxFeed);
      if (!reply) co_return CallResult::failure(reply.error());
      // Status 204 means no update and gives the same null answer as a feed that names no newer
      // version.
      if (reply->status == 204) co_return CallResult::success(nullptr);
      if (reply->status != 200)
        co_return CallResult::failure("the update feed answered with status " + std::to_string(reply->status));
      auto offer = read_update_feed(reply->body, current, "linux-" + machine_arch(), url.starts_with("http://"));
      if (!offer) co_return CallResult::failure(offer.error());
      if (!*offer) co_return CallResult::success(nullptr);
      auto pending = std::make_shared<PendingUpdate>();
      pending->offer = std::move(**offer);
      std::uint32_t rid = s.add_resource(pending);
      const UpdateOffer& o = pending->offer;
      co_return CallResult::success({{"rid", rid},
                                     {"currentVersion", current.text()},
                                     {"version", o.version.text()},
                                     {"date", o.pub_date},
                                     {"body", o.notes},
                                     {"rawJson", o.raw}});
    });
  };

  // Builds both download commands; the flag decides what happens to the verified bytes. The record
  // is looked up before the task starts, and the captured shared pointer keeps it alive while the
  // download runs.
  auto download = [](bool install) {
    return [install](Dispatcher& app, ShellServices& s, const json& args, Reply reply) {
      std::uint32_t rid = arg_rid(args);
      auto pending = s.resource<PendingUpdate>(rid);
      if (!pending) {
        reply(CallResult::failure("the update is no longer available; check again"));
        return;
      }
      json channel = args.contains("onEvent") ? args["onEvent"] : json(nullptr);
      run_task(app, std::move(reply),
               [&app, &s, pending, rid, channel, install]() -> boost::asio::awaitable<CallResult> {
                 auto package = co_await download_verified(app, s, pending->offer, rid, channel);
                 if (!package) co_return CallResult::failure(package.error());
                 if (install) {
                   // The bytes go straight to the target and are not stored in the record, so this
                   // path does not prepare a later install command.
                   if (auto done = install_package(s, *package); !done) co_return CallResult::failure(done.error());
                 } else {
                   // Locked only after the download has ended, so the mutex is not held across a
                   // suspension.
                   std::lock_guard lock(pending->mutex);
                   pending->package = std::move(*package);
                 }
                 // Reached only after the package was stored or installed; a failure returns
                 // earlier without this event.
                 emit_progress(app, rid, channel, "Finished", json::object());
                 co_return CallResult::success(nullptr);
               });
    };
  };
  h["plugin:updater|download"] = download(false);
  h["plugin:updater|download_and_install"] = download(true);
  h["plugin:updater|install"] = [](Dispatcher&, ShellServices& s, const json& args, Reply reply) {
    reply_with(reply, [&] {
      auto pending = s.resource<PendingUpdate>(arg_rid(args));
      if (!pending) throw CommandError("the update is no longer available; check again");
      // Held while the file is written, so a download finishing at the same time cannot replace
      // the bytes in use. The package stays in the record, so install can be called again.
      std::lock_guard lock(pending->mutex);
      if (!pending->package) throw CommandError("the update has not been downloaded");
      install_package(s, *pending->package).take();
      return json(nullptr);
    });
  };
}

}  // namespace ordvane
