/*
 * Lets a stream task sleep until a subscription list, socket messages or a deadline arrives, and
 * gathers what came into one result. The reader fills the inbox and the session empties it, with
 * one signal to wake the session and another to release a reader held back by a full inbox. A wait
 * first takes what is ready, and only then starts a group of operations in which the first to
 * finish cancels the others.
 */
#include "zuv_ws/inputs.h"

#include <boost/asio/deferred.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/experimental/channel_error.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace ordvane::zuv_ws::detail {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

// A received list, a closed channel, or nothing (cancelled).
void take(const error_code& ec, SubList&& list, std::optional<SubList>& out, bool& closed) {
  // A cancelled wait ends with a different error and leaves both outputs untouched.
  if (!ec) out = std::move(list);
  else if (ec == asio::experimental::error::channel_closed) closed = true;
}

}  // namespace

void Inbox::put(std::vector<WsMessage>&& messages) {
  if (messages.empty()) return;
  if (pending.empty())
    pending.swap(messages);
  else
    pending.insert(pending.end(), std::make_move_iterator(messages.begin()), std::make_move_iterator(messages.end()));
  // One wake-up covers everything pending, so further puts send none until take clears the flag.
  if (!signalled) {
    signalled = true;
    wake.try_send(error_code{});
  }
}

std::vector<WsMessage> Inbox::take() {
  std::vector<WsMessage> out;
  out.swap(pending);
  if (signalled) {
    signalled = false;
    // A signal left in the channel would end the next wait with no messages to show for it.
    wake.try_receive([](error_code) {});  // the wake-up, unless a waiting wait already took it
  }
  if (reader_waiting) {
    reader_waiting = false;
    room.try_send(error_code{});
  }
  return out;
}

void Inbox::stop_holding() {
  // Set before the reader is released, so full() already answers false when it resumes.
  closing = true;
  pending.clear();
  if (reader_waiting) {
    reader_waiting = false;
    room.try_send(error_code{});
  }
}

void Inbox::close() {
  wake.close();
  room.close();
}

asio::awaitable<Inputs> wait_inputs(SubReceiver& candles, SubReceiver& volumes, Inbox* inbox,
                                    asio::steady_timer* deadline, std::chrono::steady_clock::time_point until) {
  Inputs in;
  // Whatever is ready already is taken without a wait.
  SubList got;
  switch (candles.try_receive(got)) {
    case SubReceiver::Try::Got: in.candles = std::move(got); break;
    case SubReceiver::Try::Closed: in.candles_closed = true; break;
    case SubReceiver::Try::Empty: break;
  }
  if (volumes) {
    got.clear();
    if (volumes.try_receive(got) == SubReceiver::Try::Got) in.volumes = std::move(got);
  }
  auto try_messages = [&] {
    if (!inbox->pending.empty()) in.messages = inbox->take();
  };
  if (inbox) try_messages();
  if (in.any()) co_return in;
  if (inbox) {
    // Under load the reader has the next message nearly ready: give it one
    // turn before setting up the full wait.
    co_await asio::post(asio::use_awaitable);
    try_messages();
    // Only messages are tested again; a list that arrived during this turn is picked up by the
    // group wait below.
    if (!in.messages.empty()) co_return in;
  }

  auto ex = co_await asio::this_coro::executor;
  // A closed volume channel is replaced by one that never delivers.
  SubChannelImpl never(ex, 0);
  SubChannelImpl& vol = volumes.is_open() ? volumes.channel() : never;

  if (!inbox) {
    // The group resumes only when all its operations have ended, the losers by cancellation, so a
    // second one that also completed keeps its result.
    auto [order, ec1, l1, ec2, l2] =
        co_await asio::experimental::make_parallel_group(candles.channel().async_receive(asio::deferred),
                                                         vol.async_receive(asio::deferred))
            .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    take(ec1, std::move(l1), in.candles, in.candles_closed);
    take(ec2, std::move(l2), in.volumes, in.volumes_closed);
    co_return in;
  }

  // An inbox must come with a deadline, which is used here without a test for null.
  deadline->expires_at(until);
  auto [order, ec0, ec1, l1, ec2, l2, ect] =
      co_await asio::experimental::make_parallel_group(inbox->wake.async_receive(asio::deferred),
                                                       candles.channel().async_receive(asio::deferred),
                                                       vol.async_receive(asio::deferred),
                                                       deadline->async_wait(asio::deferred))
          .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  // The wait has used up the signal, but take must still clear the flag, or later puts would wake
  // nobody.
  if (!ec0) in.messages = inbox->take();
  take(ec1, std::move(l1), in.candles, in.candles_closed);
  take(ec2, std::move(l2), in.volumes, in.volumes_closed);
  // A cancelled timer reports an error, so this is set only when the deadline was reached.
  if (!ect) in.timed_out = true;
  co_return in;
}

}  // namespace ordvane::zuv_ws::detail
