// The content-security policy sent with every page of the embedded interface:
// scripts only from the program's own origin; styles, fonts, images, frames and
// fetches as the interface needs them.
#pragma once

namespace ordvane {

inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; "
    "script-src 'self'; "
    "object-src 'none'; "
    "base-uri 'self'; "
    "style-src 'self' 'unsafe-inline'; "
    "font-src 'self' data:; "
    "img-src 'self' data: blob: https:; "
    "media-src 'self' data: blob:; "
    "worker-src 'self' blob:; "
    "frame-src https:; "
    "connect-src 'self' https: wss:";

}  // namespace ordvane
