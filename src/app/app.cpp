/*
 * Runs the thread pool and fans events out to listeners. Adding or removing a listener builds a
 * fresh list under the mutex, while an emit takes the current list pointer and calls from it
 * unlocked. Destruction goes through shutdown, which stops the pool before joining it.
 */
#include "app/app.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "app/commands.h"

namespace ordvane {

// A non-zero request is used as given. Zero takes the hardware count held to 2..4: 16 gives 4, and
// an unknown count (0) gives 2.
static unsigned pool_size(unsigned wanted) {
  if (wanted) return wanted;
  unsigned hw = std::thread::hardware_concurrency();
  return std::clamp(hw, 2u, 4u);
}

App::App(Context context, unsigned runtime_threads)
    : context_(std::move(context)), pool_(pool_size(runtime_threads)) {}

App::~App() { shutdown(); }

Executor App::executor() { return pool_.get_executor(); }

void App::shutdown() {
  pool_.stop();
  pool_.join();
}

Outcome<void> App::emit_json_text(std::string_view name, std::string payload_json) {
  if (!is_valid_event_name(name))
    return fail("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`: " +
                std::string(name));
  std::shared_ptr<const Listeners> targets;
  {
    std::lock_guard lock(listeners_mutex_);
    targets = listener_list_;
  }
  const std::string n(name);
  // The lock is released by now, so a listener may add or remove listeners; one removed meanwhile
  // can still get this event.
  for (auto& l : *targets) (*l)(n, payload_json);
  return {};
}

void App::publish_listeners() {
  auto list = std::make_shared<Listeners>();
  list->reserve(listeners_.size());
  for (auto& [id, l] : listeners_) list->push_back(l);
  listener_list_ = std::move(list);
}

int App::add_listener(EventListener listener) {
  std::lock_guard lock(listeners_mutex_);
  int id = next_listener_++;
  listeners_[id] = std::make_shared<EventListener>(std::move(listener));
  publish_listeners();
  return id;
}

void App::remove_listener(int id) {
  std::lock_guard lock(listeners_mutex_);
  listeners_.erase(id);
  publish_listeners();
}

void App::invoke(const std::string& name, Payload payload, Reply reply) {
  invoke_handler(*this, name, std::move(payload), std::move(reply));
}

}  // namespace ordvane
