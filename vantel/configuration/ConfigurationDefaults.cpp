/*
 * Fills both defaults from build macros at compile time; password elements the macro leaves out
 * become zero.
 */
#include "vantel/configuration/ConfigurationDefaults.h"

#include "vantel/configuration/ConfigurationBuildSettings.h"

namespace zent::configuration {

const unsigned char defaultMacAddress[6] = {ZENT_MAC_MAKER_PREFIX_BYTES, 0xFF, 0xFF, 0xFF};
const char defaultAdminPasswort[32] = {ZENT_ADMIN_PASSWORD_BYTES};

} // namespace zent::configuration
