// The TLS client context every outside connection uses: the system store plus
// optional extra trusted certificates, peer verification on, TLS 1.2 or newer.
#pragma once

#include <memory>
#include <string>

#include <boost/asio/ssl/context.hpp>

#include "core/outcome.h"

namespace ordvane::net {

Outcome<std::shared_ptr<boost::asio::ssl::context>> make_tls_context(const std::string& extra_pem,
                                                                     const std::string& extra_file);

// The context for a connection: without extra certificates one default context
// made once and shared by every connection (a failure to make it is not kept);
// with them a new one.
Outcome<std::shared_ptr<boost::asio::ssl::context>> tls_context(const std::string& extra_pem,
                                                                const std::string& extra_file);

}  // namespace ordvane::net
