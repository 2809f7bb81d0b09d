#include "app/setup.h"

#include <boost/url/encode.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>
#include <boost/url/url.hpp>

#include "integrity/integrity.h"
#include "core/settings.h"
#include "providers/mod.h"
#include "providers/zuv.h"
#include "zuv_config/zuv_config.h"
#include "zuv_ws/channels.h"
#include "zuv_ws/stream.h"

namespace ordvane {

namespace {

// The Zuv stream URL: the stream origin, /api/v1/ws, the key percent-encoded.
std::optional<std::string> zuv_stream_url(const std::string& key) {
  const std::string origin = zuv_stream_origin();
  auto parsed = boost::urls::parse_uri(origin);
  if (!parsed) return std::nullopt;
  boost::urls::url u(*parsed);
  u.set_path("/api/v1/ws");
  u.set_encoded_query("api_key=" + boost::urls::encode(key, boost::urls::unreserved_chars));
  return std::string(u.buffer());
}

}  // namespace

void setup_app(App& app) {
  // 1. The application data folder; an error leaves the key unset.
  if (auto dir = resolve_app_data_dir(app.context().config.identifier)) zuv_config::set_config_dir(*dir);

  // The integrity checker's shared state.
  app.manage(std::make_shared<integrity::IntegrityState>());

  // The connector registry, holding the built-in Zuv connector alone.
  app.manage(std::make_shared<providers::ProviderRegistry>(
      app.executor(), std::vector<providers::SharedProvider>{std::make_shared<const providers::ZuvProvider>()}));

  // The Zuv stream's subscription channels.
  auto candles = zuv_ws::make_sub_channel(app.executor());
  auto volumes = zuv_ws::make_sub_channel(app.executor());
  app.manage(std::make_shared<zuv_ws::StreamSenders>(
      zuv_ws::StreamSenders{std::move(candles.sender), std::move(volumes.sender)}));

  // With a stored key the Zuv stream task starts; without one the
  // receivers go at once and every send answers "channel closed".
  auto key = zuv_config::load_api_key();
  if (!key) return;
  auto url = zuv_stream_url(*key);
  if (!url) return;
  auto options = app.state<zuv_ws::StreamOptions>();
  zuv_ws::spawn_ws_client(app.executor(), app, std::move(candles.receiver), std::move(volumes.receiver), "zuv", *url,
                          options ? *options : zuv_ws::StreamOptions{});
}

}  // namespace ordvane
