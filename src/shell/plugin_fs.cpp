// The file-system plugin: every path passes the file scope before it is touched.
#include <fstream>
#include <sstream>
#include <system_error>

#include <boost/asio/post.hpp>

#include "core/text_files.h"
#include "core/fsutil.h"
#include "core/text.h"
#include "shell/plugin_modules.h"
#include "shell/scope.h"

namespace fs = std::filesystem;

namespace ordvane {

namespace {

// Returns a reference, either into `args` or to a static empty object, so `args` must outlive it.
// Missing or malformed options act like {}, which lets callers use `value` with a default without
// a type exception.
const json& options_of(const json& args) {
  static const json empty = json::object();
  auto it = args.find("options");
  return it != args.end() && it->is_object() ? *it : empty;
}

// `path` as given, or with `options.baseDir` ("desktop", "home") a plain
// relative path joined to that folder of the user.
fs::path input_path(const json& args) {
  std::string text = arg_text(args, "path");
  auto base = options_of(args).find("baseDir");
  // Both options_of calls return the same object, so the iterator and the end belong together.
  if (base == options_of(args).end() || base->is_null()) return path_from_input(text);
  // A value that is not a string is dumped so that the error can quote it: 7 gives "unknown
  // baseDir `7`".
  std::string name = base->is_string() ? base->get<std::string>() : base->dump();
  if (name != "desktop" && name != "home") throw CommandError("invalid args: unknown baseDir `" + name + "`");
  fs::path relative(text);
  bool plain = !text.empty() && relative.is_relative();
  // An absolute path would replace the base folder when joined, and ".." could climb out of it, so
  // both are refused. "a/../b" fails as well, while "..a/b" passes because only whole parts are
  // compared.
  for (const auto& part : relative) plain = plain && part != "..";
  if (!plain) throw CommandError("forbidden path: " + text);
  auto folders = UserFolders::from_environment();
  if (!folders) throw CommandError("forbidden path: " + text + " (the home folder is not known)");
  // With baseDir "desktop", "notes/a.txt" becomes that file below the desktop folder. The result
  // still goes through the file scope in scoped_path.
  return (name == "desktop" ? folders->desktop : folders->home) / relative;
}

// Handlers that take a path call this first and then work on the path it returns, not on the text
// from the page.
fs::path scoped_path(const json& args) { return FileScope::standard().resolve(input_path(args)).take(); }

std::string failure_text(const fs::path& p, const std::string& what) { return p.string() + ": " + what; }

// Keeps the file open between calls; the stream's position is what remembers the next line.
struct LineReader {
  std::ifstream in;
};

// The file-system handlers run on the runtime: they may wait on the disk.
void on_pool(Dispatcher& app, Reply reply, std::function<json()> body) {
  // post returns before the body runs, so the handlers capture `args` by value: the caller's
  // reference may be gone by then. Services captured by reference have to outlive the posted work.
  boost::asio::post(app.executor(), [reply = std::move(reply), body = std::move(body)] { reply_with(reply, body); });
}

}  // namespace

void add_fs_commands(PluginHandlers& h) {
  h["plugin:fs|exists"] = [](Dispatcher& app, ShellServices&, const json& args, Reply reply) {
    on_pool(app, std::move(reply), [args] {
      std::error_code ec;
      // The error-code form makes a failed lookup answer false instead of throwing.
      return json(fs::exists(scoped_path(args), ec));
    });
  };
  h["plugin:fs|mkdir"] = [](Dispatcher& app, ShellServices&, const json& args, Reply reply) {
    on_pool(app, std::move(reply), [args] {
      fs::path p = scoped_path(args);
      std::error_code ec;
      if (options_of(args).value("recursive", false)) {
        fs::create_directories(p, ec);
      } else {
        fs::create_directory(p, ec);
        // An existing folder is no error for create_directory and is accepted here too. Something
        // else under that name is reported as file_exists even if the call itself set no error.
        if (!ec && !fs::is_directory(p)) ec = std::make_error_code(std::errc::file_exists);
      }
      if (ec) throw CommandError(failure_text(p, ec.message()));
      return json(nullptr);
    });
  };
  h["plugin:fs|read_dir"] = [](Dispatcher& app, ShellServices&, const json& args, Reply reply) {
    on_pool(app, std::move(reply), [args] {
      fs::path p = scoped_path(args);
      std::error_code ec;
      json out = json::array();
      // A failure partway ends the loop and is thrown below, so the page gets no partial list.
      for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from `ec`, so an entry that cannot be examined gets false flags without
        // ending the listing. A link to a folder has both isDirectory and isSymlink set, since
        // only the latter looks at the link itself.
        std::error_code e2;
        out.push_back({{"name", it->path().filename().string()},
                       {"isDirectory", it->is_directory(e2)},
                       {"isFile", it->is_regular_file(e2)},
                       {"isSymlink", it->is_symlink(e2)}});
      }
      if (ec) throw CommandError(failure_text(p, ec.message()));
      return out;
    });
  };
  h["plugin:fs|read_file"] = [](Dispatcher& app, ShellServices&, const json& args, Reply reply) {
    on_pool(app, std::move(reply), [args] {
      fs::path p = scoped_path(args);
      auto bytes = read_file_nofollow(p, kMaxFileCommandBytes);
      if (!bytes) throw CommandError(failure_text(p, bytes.error()));
      json out = json::array();
      // Bytes travel as numbers, "Az" as [65,122]. The unsigned type keeps values above 127 from
      // turning negative.
      for (unsigned char c : *bytes) out.push_back(c);
      return out;
    });
  };
  h["plugin:fs|read_text_file"] = [](Dispatcher& app, ShellServices&, const json& args, Reply reply) {
    on_pool(app, std::move(reply), [args] {
      fs::path p = scoped_path(args);
      auto text = read_file_nofollow(p, kMaxFileCommandBytes);
      if (!text) throw CommandError(failure_text(p, text.error()));
      // JSON strings have to be UTF-8; refusing here gives an error that names the file, rather
      // than one while the reply is written out.
      if (!is_valid_utf8(*text)) throw CommandError(failure_text(p, "stream did not contain valid UTF-8"));
      return json(std::move(*text));
    });
  };
  h["plugin:fs|read_text_file_lines"] = [](Dispatcher& app, ShellServices& s, const json& args, Reply reply) {
    on_pool(app, std::move(reply), [args, &s] {
      fs::path p = scoped_path(args);
      auto reader = std::make_shared<LineReader>();
      reader->in.open(p);
      if (!reader->in) throw CommandError(failure_text(p, "No such file or directory"));
      // The shared pointer given to the services keeps the reader alive after this call; the page
      // passes the id back to get the lines.
      return json(s.add_resource(reader));
    });
  };
  h["plugin:fs|read_text_file_lines_next"] = [](Dispatcher& app, ShellServices& s, const json& args, Reply reply) {
    on_pool(app, std::move(reply), [args, &s] {
      std::uint32_t id = arg_rid(args);
      auto reader = s.resource<LineReader>(id);
      if (!reader) throw CommandError("the line reader is closed");
      std::string line;
      // At the end the reader is closed and null is returned, so the id must not be used again. An
      // empty line comes back as "", which keeps it distinct from the end.
      if (!std::getline(reader->in, line)) {
        s.close_resource(id);
        return json(nullptr);
      }
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return json(std::move(line));
    });
  };
  // {path, data, options: {append, create}}: the whole text replaces the file
  // atomically, or is added at its end with `append`.
  h["plugin:fs|write_text_file"] = [](Dispatcher& app, ShellServices&, const json& args, Reply reply) {
    on_pool(app, std::move(reply), [args] {
      fs::path p = scoped_path(args);
      // `data` wins when both names are present.
      std::string data = args.contains("data") ? arg_text(args, "data") : arg_text(args, "contents");
      const json& o = options_of(args);
      std::error_code ec;
      bool exists = fs::exists(p, ec);
      // Checked before either way of writing: with `create` false, a missing file fails and
      // nothing is created.
      if (!exists && !o.value("create", true)) throw CommandError(failure_text(p, "No such file or directory"));
      if (o.value("append", false)) {
        // Append mode creates a missing file, and binary mode leaves line ends as they were given.
        std::ofstream out(p, std::ios::app | std::ios::binary);
        out << data;
        if (!out) throw CommandError(failure_text(p, "the file could not be written"));
        return json(nullptr);
      }
      if (auto w = write_file_atomic(p, data); !w) throw CommandError(failure_text(p, w.error()));
      return json(nullptr);
    });
  };
}

}  // namespace ordvane
