#pragma once

// Marks what libVantel1.so exports: the C interface, the frame codec, the C character-set
// helpers and the C++ classes that plug-in driver libraries derive from or catch.
// Everything else is built with hidden visibility.
#define VANTEL_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define VANTEL_C_API extern "C" VANTEL_API
#else
#define VANTEL_C_API VANTEL_API
#endif
