#include "providers/mod.h"

#include "net/url.h"

namespace ordvane::providers {

ProviderRegistry::ProviderRegistry(boost::asio::any_io_executor executor, std::vector<SharedProvider> providers)
    : lock_(std::move(executor)) {
  for (auto& p : providers) {
    std::string key = p->id();
    providers_[std::move(key)] = std::move(p);
  }
}

boost::asio::awaitable<SharedProvider> ProviderRegistry::get(std::string id) const {
  co_await lock_.lock_shared();
  AsyncRwLock::Held held(lock_, false);
  auto it = providers_.find(id);
  co_return it == providers_.end() ? nullptr : it->second;
}

boost::asio::awaitable<void> ProviderRegistry::register_provider(SharedProvider provider) {
  std::string key = provider->id();
  SharedProvider replaced;
  {
    co_await lock_.lock();
    AsyncRwLock::Held held(lock_, true);
    auto& slot = providers_[std::move(key)];
    replaced = std::move(slot);
    slot = std::move(provider);
  }
  // The replaced provider lives on in the commands that still hold it.
}

Outcome<void> check_server_url(std::string_view url) {
  static const std::string kText =
      "Invalid streaming server URL: expected an http:// or https:// address with a host";
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return fail(kText);
  const auto colon = url.find("://");
  if (colon == std::string_view::npos) return fail(kText);
  std::string scheme(url.substr(0, colon));
  for (auto& c : scheme)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // Every request of a registered server is an HTTP request: a ws:// or wss://
  // endpoint could reach none, so it is refused here rather than on each call.
  if (scheme != "http" && scheme != "https") return fail(kText);
  const auto rest = url.substr(colon + 3);
  const auto host = rest.substr(0, rest.find_first_of("/?#"));
  if (host.empty() || host.front() == ':' || host.front() == '@') return fail(kText);
  if (net::url_origin(url).empty()) return fail(kText);
  return {};
}

}  // namespace ordvane::providers
