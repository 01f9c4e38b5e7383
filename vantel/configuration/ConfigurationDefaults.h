#pragma once

// Defaults that are build settings rather than built-in values: the default MAC address (the
// maker prefix, then FF FF FF) and the default administrator password of the IP services.

namespace zent::configuration {

extern const unsigned char defaultMacAddress[6];
// Zero-terminated; empty unless the build sets it. Never logged or shown.
extern const char defaultAdminPasswort[32];

} // namespace zent::configuration
