// A running application for the connector tests: the set-up hook's registry,
// calls through the real dispatcher, captured events, and two fake market-data
// services (the Zuv host and a self-hosted streaming server).
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fakes/fake_zuv.h"
#include "app/commands.h"
#include "app/setup.h"
#include "app/test_app.h"
#include "zuv_client/frame.h"
#include "zuv_client/markets.h"

namespace ordvane::testing_providers {

using json = nlohmann::json;
using fakes::FakeReply;
using fakes::FakeRequest;
using fakes::FakeZuv;
using fakes::FakeZuvOptions;

inline void use_temp_data_dir() {
  static const bool done = [] {
    auto dir = std::filesystem::temp_directory_path() / ("ordvane-providers-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("ORDVANE_DATA_DIR", dir.c_str(), 1);
    return true;
  }();
  (void)done;
}

class Connectors : public ::testing::Test {
 protected:
  void SetUp() override {
    use_temp_data_dir();
    zuv = std::make_unique<FakeZuv>();
    ::setenv("ORDVANE_ZUV_ORIGIN", zuv->origin().c_str(), 1);
    FakeZuvOptions own;
    own.history_limit_seconds = 0;  // a self-hosted server keeps all it has
    server = std::make_unique<FakeZuv>(own);
    zuv_client::reset_markets_cache();
    app = std::make_unique<App>(Context{}, 4);
    setup_app(*app);
    events.emplace(*app);
  }
  void TearDown() override {
    app->shutdown();
    events.reset();
    app.reset();
    zuv_client::reset_markets_cache();
  }

  // Runs one call through the dispatcher and waits for its answer.
  CallResult call(const std::string& name, json args) {
    auto future = call_async(name, std::move(args));
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << name << " did not answer";
      return CallResult::failure("no answer");
    }
    return future.get();
  }
  std::future<CallResult> call_async(const std::string& name, json args) {
    auto promise = std::make_shared<std::promise<CallResult>>();
    auto future = promise->get_future();
    invoke_handler(*app, name, Payload{std::move(args), false},
                   [promise](CallResult r) {
                     if (r.ok) r.value = result_value(r.value);  // JSON text as a value
                     promise->set_value(std::move(r));
                   });
    return future;
  }
  json ok(const std::string& name, json args) {
    auto r = call(name, std::move(args));
    EXPECT_TRUE(r.ok) << name << ": " << r.error;
    return r.value;
  }
  std::string error(const std::string& name, json args) {
    auto r = call(name, std::move(args));
    EXPECT_FALSE(r.ok) << name << " answered " << r.value.dump();
    return r.error;
  }
  void register_server(const std::string& endpoint) {
    auto r = call("register_streaming_provider", {{"endpoint", endpoint}});
    ASSERT_TRUE(r.ok) << r.error;
  }

  static std::int64_t now_s() { return zuv_client::unix_now(); }

  std::unique_ptr<FakeZuv> zuv;     // the Zuv API host
  std::unique_ptr<FakeZuv> server;  // a self-hosted streaming server
  std::unique_ptr<App> app;
  std::optional<testing::EventLog> events;  // the App's events from set-up to tear-down
};

}  // namespace ordvane::testing_providers
