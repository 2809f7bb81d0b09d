// The executor of the asynchronous runtime: command tasks, stream tasks and the
// integrity checker are spawned on it.
#pragma once

#include <boost/asio/any_io_executor.hpp>

namespace ordvane {

using Executor = boost::asio::any_io_executor;

}  // namespace ordvane
