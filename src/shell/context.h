// The application context: everything the shell needs to build the application,
// made once at start on the context thread.
#pragma once

#include "shell/assets.h"
#include "shell/config.h"

namespace ordvane {

struct PackageInfo {
  std::string name;
  Version version;
};

struct Context {
  AppConfig config;
  PackageInfo package;
  const AssetSet* assets = nullptr;
};

// Builds the context from the embedded asset set. Throws on failure.
Context generate_context(const AssetSet& assets);

}  // namespace ordvane
