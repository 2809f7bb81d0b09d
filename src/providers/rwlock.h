// An asynchronous read-write lock on the Asio runtime: any number of readers
// at once, one writer alone. Waiting suspends the coroutine and blocks no
// thread. Waiters are served in arrival order, so a waiting writer holds back
// the readers that come after it. The lock's own book-keeping runs on a strand.
#pragma once

#include <memory>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

namespace ordvane::providers {

class AsyncRwLock {
 public:
  explicit AsyncRwLock(boost::asio::any_io_executor executor);

  boost::asio::awaitable<void> lock_shared();
  boost::asio::awaitable<void> lock();
  // Release; they never wait and may be called from any thread.
  void unlock_shared();
  void unlock();

  // Releases a held lock when it goes out of scope.
  class Held {
   public:
    Held(AsyncRwLock& lock, bool exclusive) : lock_(&lock), exclusive_(exclusive) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { exclusive_ ? lock_->unlock() : lock_->unlock_shared(); }

   private:
    AsyncRwLock* lock_;
    bool exclusive_;
  };

  struct State;

 private:
  boost::asio::awaitable<void> acquire(bool exclusive);
  std::shared_ptr<State> state_;
};

}  // namespace ordvane::providers
