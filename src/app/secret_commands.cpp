/*
 * Builds the command rows that read, write and delete named secrets. Each call opens its own store
 * on the application data folder, so the rows share no store object between calls.
 */
#include "app/secret_commands.h"

#include "core/settings.h"
#include "secret_store/secret_store.h"

namespace ordvane {

namespace {

secret_store::SecretStore store_of(App& app) {
  return secret_store::SecretStore(resolve_app_data_dir(app.context().config.identifier).take());
}

}  // namespace

std::vector<CommandSpec> secret_commands() {
  using A = ArgType;
  // The rows all run inside the dispatch call, so the last field of CommandSpec stays empty.
  auto row = [](std::string name, std::vector<ArgSpec> args, DispatchBody body) {
    return CommandSpec{std::move(name), Runs::Dispatch, std::move(args), std::move(body), {}};
  };
  return {
      row("get_secret", {{"name", A::Text}},
          [](App& app, const Args& a) -> json {
            auto value = store_of(app).get(a.text("name")).take();
            // A missing secret is answered with null, which a caller can tell from a stored empty
            // string.
            if (!value) return nullptr;
            return *value;
          }),
      row("set_secret", {{"name", A::Text}, {"value", A::Text}},
          [](App& app, const Args& a) -> json {
            store_of(app).set(a.text("name"), a.text("value")).take();
            return nullptr;
          }),
      row("delete_secret", {{"name", A::Text}},
          [](App& app, const Args& a) -> json {
            store_of(app).remove(a.text("name")).take();
            return nullptr;
          }),
  };
}

}  // namespace ordvane
