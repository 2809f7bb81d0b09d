#include "providers/rwlock.h"

#include <deque>
#include <functional>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace ordvane::providers {

namespace asio = boost::asio;

struct AsyncRwLock::State {
  explicit State(asio::any_io_executor ex) : strand(asio::make_strand(std::move(ex))) {}

  struct Waiter {
    bool exclusive;
    std::function<void()> resume;
  };

  // On the strand: hand the lock to waiters at the front of the queue.
  void grant() {
    while (!waiters.empty()) {
      Waiter& w = waiters.front();
      if (w.exclusive) {
        if (writer || readers > 0) return;
        writer = true;
      } else {
        if (writer) return;
        ++readers;
      }
      auto resume = std::move(w.resume);
      waiters.pop_front();
      resume();
      if (writer) return;
    }
  }

  asio::strand<asio::any_io_executor> strand;
  std::size_t readers = 0;
  bool writer = false;
  std::deque<Waiter> waiters;
};

AsyncRwLock::AsyncRwLock(asio::any_io_executor executor) : state_(std::make_shared<State>(std::move(executor))) {}

namespace {

// Queues the waiter on the strand; the waiter resumes on its own executor,
// never inside the strand.
struct Enqueue {
  std::shared_ptr<AsyncRwLock::State> st;
  bool exclusive;

  template <class Handler>
  void operator()(Handler handler) const {
    auto h = std::make_shared<Handler>(std::move(handler));
    // Counts as outstanding work of the waiter's executor until it resumes.
    auto work = asio::prefer(asio::get_associated_executor(*h), asio::execution::outstanding_work.tracked);
    std::function<void()> resume = [h, work] { asio::post(work, [h] { std::move(*h)(); }); };
    auto state = st;
    const bool excl = exclusive;
    asio::post(state->strand, [state, excl, resume = std::move(resume)]() mutable {
      state->waiters.push_back({excl, std::move(resume)});
      state->grant();
    });
  }
};

}  // namespace

// Not a coroutine itself: the awaitable of the initiation is handed back as is.
asio::awaitable<void> AsyncRwLock::acquire(bool exclusive) {
  return asio::async_initiate<decltype(asio::use_awaitable), void()>(Enqueue{state_, exclusive}, asio::use_awaitable);
}

asio::awaitable<void> AsyncRwLock::lock_shared() { return acquire(false); }
asio::awaitable<void> AsyncRwLock::lock() { return acquire(true); }

void AsyncRwLock::unlock_shared() {
  auto st = state_;
  asio::post(st->strand, [st] {
    --st->readers;
    st->grant();
  });
}

void AsyncRwLock::unlock() {
  auto st = state_;
  asio::post(st->strand, [st] {
    st->writer = false;
    st->grant();
  });
}

}  // namespace ordvane::providers
