// Subscription channels: bounded queues of whole subscription lists from the
// commands (senders, any number) to one stream task (the receiver).
//
// The channel closes for the receiver once the last sender copy is gone, and
// for the senders once the receiver is gone; a send then answers
// "channel closed", also a send that was waiting for room.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>

#include "core/outcome.h"
#include "zuv_ws/records.h"

namespace ordvane::zuv_ws {

inline constexpr std::size_t kSubChannelCapacity = 16;

using SubChannelImpl = boost::asio::experimental::concurrent_channel<void(boost::system::error_code, SubList)>;

namespace detail {
struct ChannelCore {
  explicit ChannelCore(const boost::asio::any_io_executor& ex, std::size_t capacity) : channel(ex, capacity) {}
  SubChannelImpl channel;
  std::atomic<bool> receiver_gone{false};
};
// Shared by every copy of one sender; the last copy closes the channel.
struct SenderLife {
  std::shared_ptr<ChannelCore> core;
  ~SenderLife();
};
}  // namespace detail

struct SubChannelPair;
SubChannelPair make_sub_channel(const boost::asio::any_io_executor& ex, std::size_t capacity);

class SubSender {
 public:
  SubSender() = default;
  explicit operator bool() const { return life_ != nullptr; }
  // Waits while the channel is full; "channel closed" once the receiver is gone.
  boost::asio::awaitable<Outcome<void>> send(SubList list) const;

 private:
  friend SubChannelPair make_sub_channel(const boost::asio::any_io_executor&, std::size_t);
  std::shared_ptr<detail::SenderLife> life_;
};

class SubReceiver {
 public:
  SubReceiver() = default;
  SubReceiver(SubReceiver&&) noexcept = default;
  SubReceiver& operator=(SubReceiver&& other) noexcept;
  ~SubReceiver();

  enum class Try { Got, Empty, Closed };
  // Takes a queued list without waiting.
  Try try_receive(SubList& out);
  bool is_open() const { return core_ && core_->channel.is_open(); }
  SubChannelImpl& channel() { return core_->channel; }
  explicit operator bool() const { return core_ != nullptr; }

 private:
  friend SubChannelPair make_sub_channel(const boost::asio::any_io_executor&, std::size_t);
  void drop();
  std::shared_ptr<detail::ChannelCore> core_;
};

struct SubChannelPair {
  SubSender sender;
  SubReceiver receiver;
};

inline SubChannelPair make_sub_channel(const boost::asio::any_io_executor& ex) {
  return make_sub_channel(ex, kSubChannelCapacity);
}

// The senders of the Zuv stream task: candles with trades, then volumes.
struct StreamSenders {
  SubSender candles;
  SubSender volumes;
};

}  // namespace ordvane::zuv_ws
