// The self-update plugin's reading of the update feed.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/outcome.h"
#include "shell/config.h"

namespace ordvane {

struct UpdateOffer {
  Version version;
  std::string notes, pub_date, url, signature;
  nlohmann::json raw;
};

// The feed's answer {version, notes, pub_date, url, signature} (or the same with
// `platforms` keyed "linux-ARCH"): an offer only for a version newer than
// `current`; package addresses must be https unless `allow_http` (a feed that
// is itself reached over http, as in a local deployment).
Outcome<std::optional<UpdateOffer>> read_update_feed(const std::string& body, const Version& current,
                                                     const std::string& platform, bool allow_http);

}  // namespace ordvane
