/*
 * Builds a sender and a receiver over one shared channel and turns the loss of either end into
 * closure for the other. Copies of a sender share one life object whose destructor closes the
 * channel; the receiver does the same when it is destroyed or assigned over.
 */
#include "zuv_ws/channels.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace ordvane::zuv_ws {

namespace asio = boost::asio;

detail::SenderLife::~SenderLife() {
  if (core) core->channel.close();
}

asio::awaitable<Outcome<void>> SubSender::send(SubList list) const {
  if (!life_ || life_->core->receiver_gone.load()) co_return fail("channel closed");
  auto [ec] = co_await life_->core->channel.async_send(boost::system::error_code{}, std::move(list),
                                                       asio::as_tuple(asio::use_awaitable));
  if (ec) co_return fail("channel closed");
  co_return Outcome<void>{};
}

SubReceiver& SubReceiver::operator=(SubReceiver&& other) noexcept {
  if (this != &other) {
    drop();
    core_ = std::move(other.core_);
  }
  return *this;
}

SubReceiver::~SubReceiver() { drop(); }

void SubReceiver::drop() {
  if (!core_) return;
  // Senders that already wait for room are cancelled (reset), later ones find
  // the flag or the closed channel.
  core_->receiver_gone.store(true);
  core_->channel.reset();
  // The reset above cancels the waiting operations but also puts the channel back into its open
  // state, so the close has to come second.
  core_->channel.close();
  core_.reset();
}

SubReceiver::Try SubReceiver::try_receive(SubList& out) {
  if (!core_) return Try::Closed;
  bool got = core_->channel.try_receive([&](boost::system::error_code, SubList l) { out = std::move(l); });
  if (got) return Try::Got;
  // Openness is looked at only after the queue gave nothing, so a list already queued is taken
  // before Closed is answered.
  return core_->channel.is_open() ? Try::Empty : Try::Closed;
}

SubChannelPair make_sub_channel(const asio::any_io_executor& ex, std::size_t capacity) {
  auto core = std::make_shared<detail::ChannelCore>(ex, capacity);
  SubChannelPair p;
  p.sender.life_ = std::make_shared<detail::SenderLife>();
  p.sender.life_->core = core;
  p.receiver.core_ = std::move(core);
  return p;
}

}  // namespace ordvane::zuv_ws
