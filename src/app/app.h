// The running application: the asynchronous runtime, the registered shared state,
// the event sink that feeds the transports' listeners and the built context. One
// instance per process. Command bodies hold a reference to it; the shell reaches
// it as its Dispatcher, modules only as an event sink and an executor.
#pragma once

#include <any>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <boost/asio/thread_pool.hpp>
#include <nlohmann/json.hpp>

#include "core/outcome.h"
#include "shell/context.h"
#include "shell/dispatcher.h"

namespace ordvane {

using json = nlohmann::json;

class App : public Dispatcher {
 public:
  explicit App(Context context, unsigned runtime_threads = 0);
  ~App() override;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const Context& context() const override { return context_; }

  // The asynchronous runtime: every task command, stream task and checker runs here.
  Executor executor() override;

  // Events go to every listener.
  Outcome<void> emit_json_text(std::string_view name, std::string payload_json) override;
  int add_listener(EventListener listener) override;
  void remove_listener(int id) override;

  // Through the command table (invoke_handler).
  void invoke(const std::string& name, Payload payload, Reply reply) override;

  // Shared state registered once by type.
  template <class T>
  void manage(std::shared_ptr<T> state) {
    std::lock_guard lock(state_mutex_);
    states_[std::type_index(typeid(T))] = std::move(state);
  }
  template <class T>
  std::shared_ptr<T> state() const {
    std::lock_guard lock(state_mutex_);
    auto it = states_.find(std::type_index(typeid(T)));
    if (it == states_.end()) return nullptr;
    return std::any_cast<std::shared_ptr<T>>(it->second);
  }

  // Stops the runtime and joins its threads (tests and process end).
  void shutdown();

 private:
  Context context_;
  boost::asio::thread_pool pool_;
  mutable std::mutex state_mutex_;
  std::map<std::type_index, std::any> states_;
  using Listeners = std::vector<std::shared_ptr<EventListener>>;
  // Rebuilds the list an emit takes (under listeners_mutex_).
  void publish_listeners();
  std::mutex listeners_mutex_;
  std::map<int, std::shared_ptr<EventListener>> listeners_;
  // The listeners in id order as one shared list, so an emit copies one pointer.
  std::shared_ptr<const Listeners> listener_list_ = std::make_shared<const Listeners>();
  int next_listener_ = 1;
};

}  // namespace ordvane
