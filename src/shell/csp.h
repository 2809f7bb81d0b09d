// The content-security policy sent with every page of the embedded interface:
// scripts only from the program's own origin; styles, fonts, images, frames and
// fetches as the interface needs them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ordvane {

// The policy for a deployment whose update and account server is
// `update_origin`: fetches reach any https address, and that server too when
// it is a plain http one (a local deployment or a test fake). Frames show any
// https page, and each of `frame_origins` that is a plain http one.
std::string content_security_policy(std::string_view update_origin,
                                    const std::vector<std::string>& frame_origins = {});

// The policy of this deployment: its update origin and its liquidation-map sites.
std::string deployment_content_security_policy();

}  // namespace ordvane
