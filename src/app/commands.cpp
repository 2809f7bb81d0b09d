/*
 * Holds the command table and routes each call to its body. The table is built once: the rows come
 * first with names, argument lists and empty bodies, then the area binders fill the bodies in by
 * name. invoke_handler looks a name up in the table, then among the extra commands, and either
 * runs the body at once or spawns it as a coroutine on the app's executor. Both routes decode the
 * arguments first and turn exceptions into failed results, so the caller is answered through reply
 * either way.
 */
#include "app/commands.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "app/secret_commands.h"

namespace ordvane {

namespace {

using A = ArgType;

std::vector<ArgSpec> candles_args() {
  return {{"symbol", A::Text}, {"interval", A::Text}, {"startMs", A::I64}, {"endMs", A::I64},
          {"cacheBust", A::OptU64}};
}
std::vector<ArgSpec> connector_series_args() {
  return {{"connector", A::Text}, {"symbol", A::Text},   {"interval", A::Text},    {"startMs", A::I64},
          {"endMs", A::I64},      {"cacheBust", A::OptU64}, {"exchange", A::OptText}};
}

// The order of arguments in a row matters: decode_args reports the first failure in that order.
// The helpers d and t fix how a command runs, and bind later insists on a body of the matching
// kind.
std::vector<CommandSpec> table_rows() {
  auto d = [](std::string name, std::vector<ArgSpec> args) {
    return CommandSpec{std::move(name), Runs::Dispatch, std::move(args), {}, {}};
  };
  auto t = [](std::string name, std::vector<ArgSpec> args) {
    return CommandSpec{std::move(name), Runs::Task, std::move(args), {}, {}};
  };
  return {
      d("ping", {}),
      t("read_file_from_path", {{"path", A::Text}}),
      t("write_file_to_path", {{"path", A::Text}, {"contents", A::Text}}),
      d("get_zuv_api_key", {}),
      d("save_zuv_api_key", {{"key", A::Text}}),
      d("cancel_progressive_fetch", {{"requestId", A::Text}}),
      t("fetch_zuv_markets", {}),
      t("get_zuv_tick_size", {{"symbol", A::Text}}),
      t("fetch_zuv_candles", candles_args()),
      t("fetch_zuv_heatmap", candles_args()),
      t("fetch_zuv_oi", candles_args()),
      t("fetch_zuv_stats", candles_args()),
      t("fetch_zuv_volumes", candles_args()),
      t("fetch_candles", connector_series_args()),
      t("fetch_volumes", connector_series_args()),
      t("fetch_heatmap", connector_series_args()),
      t("fetch_oi", connector_series_args()),
      t("fetch_stats", connector_series_args()),
      t("fetch_liquidations", {{"connector", A::Text}, {"symbol", A::Text}, {"interval", A::Text},
                               {"startMs", A::I64}, {"endMs", A::I64}, {"exchange", A::OptText}}),
      t("fetch_orderbook", {{"connector", A::Text}, {"symbol", A::Text}, {"exchange", A::OptText},
                            {"levels", A::OptU32}}),
      t("fetch_ratios", {{"connector", A::Text}, {"symbol", A::Text}, {"period", A::OptText},
                         {"limit", A::OptU32}, {"ratioType", A::OptText}, {"exchange", A::OptText},
                         {"from", A::OptI64}, {"to", A::OptI64}}),
      t("fetch_funding", {{"connector", A::Text}, {"symbol", A::Text}, {"limit", A::OptU32},
                          {"exchange", A::OptText}}),
      t("fetch_symbols", {{"connector", A::Text}}),
      t("fetch_symbols_all", {{"connector", A::Text}}),
      t("get_tick_size", {{"connector", A::Text}, {"symbol", A::Text}}),
      t("test_connector_connection", {{"connector", A::Text}}),
      t("register_streaming_provider", {{"endpoint", A::Text}}),
      t("fetch_volumes_progressive", {{"connector", A::Text}, {"symbol", A::Text}, {"interval", A::Text},
                                      {"startMs", A::I64}, {"endMs", A::I64}, {"requestId", A::Text},
                                      {"exchange", A::OptText}}),
      t("preload_symbol", {{"serverUrl", A::Text}, {"exchange", A::Text}, {"symbol", A::Text},
                           {"tf", A::Text}, {"days", A::I64}}),
      t("update_zuv_stream_subs", {{"subs", A::StreamSubs}}),
      t("update_zuv_volumes_subs", {{"subs", A::StreamSubs}}),
      t("init_streaming_ws", {{"wsUrl", A::Text}}),
      t("update_streaming_subs", {{"subs", A::StreamSubs}}),
      t("update_streaming_volumes_subs", {{"subs", A::StreamSubs}}),
      t("update_integrity_subs", {{"subs", A::IntegritySubs}}),
      t("start_integrity_checker", {}),
      t("fetch_economic_calendar", {{"week", A::OptText}}),
      t("fetch_calendar_extended", {{"dateFrom", A::Text}, {"dateTo", A::Text}, {"apiKey", A::Text}}),
      t("send_telegram_message", {{"token", A::Text}, {"chatId", A::Text}, {"text", A::Text}}),
      t("test_telegram_connection", {{"token", A::Text}, {"chatId", A::Text}}),
  };
}

// The answer for a row whose body is still empty, which would otherwise throw when called.
std::string not_available(const std::string& name) {
  return "Command " + name + " is not available in this build yet";
}

// Arguments are decoded before the body is looked at, so a bad argument is reported even for a
// command with no body bound. An exception from either step becomes the failure text.
CallResult run_dispatch(const CommandSpec& spec, App& app, const Payload& payload) {
  try {
    Args args = decode_args(spec.name, spec.args, payload);
    if (!spec.dispatch_body) return CallResult::failure(not_available(spec.name));
    return CallResult::success(spec.dispatch_body(app, args));
  } catch (const std::exception& e) {
    return CallResult::failure(e.what());
  }
}

// The payload and reply are taken by value because the coroutine outlives the call that spawned
// it. spec may be a plain pointer since both command lists are function statics that never change
// after they are built. The app is held by reference and must outlive the task.
boost::asio::awaitable<void> run_task(const CommandSpec* spec, App& app, Payload payload, Reply reply) {
  CallResult result;
  try {
    Args args = decode_args(spec->name, spec->args, payload);
    if (!spec->task_body)
      result = CallResult::failure(not_available(spec->name));
    else
      result = CallResult::success(co_await spec->task_body(app, std::move(args)));
  } catch (const std::exception& e) {
    result = CallResult::failure(e.what());
  }
  // Kept outside the try block so that an exception from reply itself is not caught and answered a
  // second time.
  reply(std::move(result));
}

}  // namespace

// The rows must exist before the binders run, since bind only fills existing rows. A binder that
// names an unknown command, or one of the other kind, throws out of this constructor and so out of
// the first call to command_table.
CommandTable::CommandTable() : commands_(table_rows()) {
  bind_core_commands(*this);
  bind_zuv_commands(*this);
  bind_connector_commands(*this);
  bind_stream_commands(*this);
  bind_calendar_commands(*this);
  bind_telegram_commands(*this);
}

// The pointer leads into commands_, so it holds as long as the table does; rows are not added
// after construction. Names are compared exactly.
const CommandSpec* CommandTable::find(std::string_view name) const {
  for (const auto& c : commands_)
    if (c.name == name) return &c;
  return nullptr;
}

// Unlike find, an unknown name here is a programming error, so it throws instead of returning
// null.
CommandSpec& CommandTable::at(std::string_view name) {
  for (auto& c : commands_)
    if (c.name == name) return c;
  throw std::logic_error("no command named " + std::string(name));
}

// Checking the kind keeps runs in step with the body that is filled: invoke_handler picks the
// route from runs alone. Binding a name again replaces its body.
void CommandTable::bind(std::string_view name, DispatchBody body) {
  auto& c = at(name);
  if (c.runs != Runs::Dispatch) throw std::logic_error(std::string(name) + " is a task command");
  c.dispatch_body = std::move(body);
}

void CommandTable::bind(std::string_view name, TaskBody body) {
  auto& c = at(name);
  if (c.runs != Runs::Task) throw std::logic_error(std::string(name) + " is a dispatch command");
  c.task_body = std::move(body);
}

const CommandTable& command_table() {
  // Initialised on first use, and the language makes concurrent first callers wait until it is
  // complete.
  static const CommandTable table;
  return table;
}

// Joins the two lists once, secret commands first, so on an equal name the earlier row wins. These
// rows bring their own bodies and do not pass through bind.
const CommandSpec* find_extra_command(std::string_view name) {
  static const std::vector<CommandSpec> rows = [] {
    std::vector<CommandSpec> all = secret_commands();
    for (auto& c : app_commands()) all.push_back(std::move(c));
    return all;
  }();
  for (const auto& c : rows)
    if (c.name == name) return &c;
  return nullptr;
}

void invoke_handler(App& app, const std::string& name, Payload payload, Reply reply) {
  // The table is searched first, so an extra command with the same name as a table row would not
  // be reached.
  const CommandSpec* spec = command_table().find(name);
  if (!spec) spec = find_extra_command(name);
  if (!spec) {
    reply(CallResult::failure("Command " + name + " not found"));
    return;
  }
  if (spec->runs == Runs::Dispatch) {
    // Runs on the caller's thread, so a slow dispatch body holds the caller up.
    reply(run_dispatch(*spec, app, payload));
    return;
  }
  // Detached because nobody waits for the coroutine: run_task delivers the outcome through reply.
  // The lookup above has already settled that the name exists, so an unknown command is answered
  // without spawning anything.
  boost::asio::co_spawn(app.executor(), run_task(spec, app, std::move(payload), std::move(reply)),
                        boost::asio::detached);
}

}  // namespace ordvane
