// The command table and the dispatcher: every call of the interface arrives here
// by name with one JSON object of arguments and is answered with a JSON value or
// rejected with an error text.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "app/app.h"
#include "app/args.h"

namespace ordvane {

// Bodies signal failure by throwing CommandError (or by returning a failed
// Outcome through Outcome::take()); anything else thrown is reported as its text.
using DispatchBody = std::function<json(App&, const Args&)>;
using TaskBody = std::function<boost::asio::awaitable<json>(App&, Args)>;

enum class Runs { Dispatch, Task };

struct CommandSpec {
  std::string name;
  Runs runs;
  std::vector<ArgSpec> args;
  DispatchBody dispatch_body;
  TaskBody task_body;
};

class CommandTable {
 public:
  CommandTable();  // the forty commands with their arguments, bodies bound by area
  const CommandSpec* find(std::string_view name) const;
  const std::vector<CommandSpec>& commands() const { return commands_; }

  // Used by the area binders below.
  void bind(std::string_view name, DispatchBody body);
  void bind(std::string_view name, TaskBody body);

 private:
  CommandSpec& at(std::string_view name);
  std::vector<CommandSpec> commands_;
};

// The process-wide table (built on first use).
const CommandTable& command_table();

// The commands that stand beside the forty, kept in one list the dispatcher
// looks in for a name the table does not hold: the secret store's
// (secret_commands) and the application's own (app_commands).
const CommandSpec* find_extra_command(std::string_view name);
// The application's rows of them: account_service_origin, liquidation_map_sites and
// fetch_integrity_digest.
std::vector<CommandSpec> app_commands();

// Dispatches one call. Dispatch commands answer before this returns; task
// commands are spawned on the runtime and answer when they complete. A name
// outside the table answers "Command {} not found".
void invoke_handler(App& app, const std::string& name, Payload payload, Reply reply);

// Binders of each area's command bodies (one file each under src/app).
void bind_core_commands(CommandTable&);        // ping, files, key
void bind_zuv_commands(CommandTable&);         // fetch_zuv_*, get_zuv_tick_size
void bind_connector_commands(CommandTable&);   // connector commands, progressive fetch, preload
void bind_stream_commands(CommandTable&);      // stream subscriptions, integrity
void bind_calendar_commands(CommandTable&);    // economic calendar
void bind_telegram_commands(CommandTable&);    // Telegram delivery

}  // namespace ordvane
