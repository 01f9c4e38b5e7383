#pragma once

// The temporary folder helper now lives with the other shared test support; this name stays for
// the tests that still include it from here.
#include "tests/support/TempFolder.h"

using zent::testing::TempFolder;
