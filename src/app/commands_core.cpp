// Bodies of the commands that run inside the dispatch call: ping, the file
// commands and the stored key.
#include "app/commands.h"
#include "app/file_commands.h"
#include "core/settings.h"
#include "zuv_config/zuv_config.h"

namespace ordvane {

void bind_core_commands(CommandTable& t) {
  t.bind("ping", DispatchBody([](App&, const Args&) -> json { return "pong"; }));

  // The file commands wait on the disk: they run on the runtime, never on the
  // thread of a transport.
  t.bind("read_file_from_path", TaskBody([](App&, Args a) -> boost::asio::awaitable<json> {
           co_return read_file_from_path(a.text("path")).take();
         }));

  t.bind("write_file_to_path", TaskBody([](App&, Args a) -> boost::asio::awaitable<json> {
           write_file_to_path(a.text("path"), a.text("contents")).take();
           co_return nullptr;
         }));

  t.bind("get_zuv_api_key", DispatchBody([](App&, const Args&) -> json {
           if (auto key = zuv_config::load_api_key()) return *key;
           return nullptr;
         }));

  t.bind("save_zuv_api_key", DispatchBody([](App& app, const Args& a) -> json {
           auto dir = resolve_app_data_dir(app.context().config.identifier).take();
           zuv_config::save_api_key(dir, a.text("key")).take();
           // When the folder could not be resolved at start, later loads would
           // still find no key: remember the folder the key now lives in.
           zuv_config::set_config_dir(dir);
           return nullptr;
         }));
}

}  // namespace ordvane
