// A small HTTP(S) GET for the updater: TLS with peer and host-name checks, a
// deadline on every step, a cap on the body size.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/outcome.h"

namespace ordvane {

struct HttpReply {
  unsigned status = 0;
  std::string body;
};

// `progress` gets the announced length (0 when unknown) once, then each chunk's size.
using FetchProgress = std::function<void(bool started, std::size_t length)>;

boost::asio::awaitable<Outcome<HttpReply>> http_get(std::string url, std::size_t max_body,
                                                     FetchProgress progress = {});

}  // namespace ordvane
