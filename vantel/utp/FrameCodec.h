#pragma once

// UTP frame codec: the bytes of one frame from the parts of a message and back.
// Plain C functions, exported under their own names; they keep no state and never throw.
// n is the number of bytes behind type and version: the command byte plus the payload.

#include <stdbool.h>
#include <stdint.h>

#include "vantel/runtime/Export.h"

#ifdef __cplusplus
extern "C" {
#endif

// Nonzero: messages with n <= 190 are written in the short (old UTP) form.
VANTEL_API extern int32_t compat_mode;

// The length of the frame that makeFrame writes for n bytes.
VANTEL_API int32_t computeFrameLength(int32_t n);

// Writes the frame into buffer (at least computeFrameLength(n) bytes) and returns its length.
VANTEL_API uint16_t makeFrame(char* buffer, uint8_t receiver, uint8_t sender, uint8_t type, uint8_t version,
                              const char* commandAndPayload, uint16_t n, uint8_t level);

// Checks the header and returns n, with payload pointing at the command byte inside frame;
// -1 on a fault (one diagnostic line on standard output, outputs untouched).
VANTEL_API int32_t extractPayloadLength(const uint8_t* frame, uint16_t frameLength, uint8_t* receiver,
                                        uint8_t* sender, uint8_t* type, uint8_t* version, const uint8_t** payload,
                                        uint8_t* level);

// Decodes a whole frame and copies the n bytes of command and payload into destination when
// it is not null. False for a bad frame; the outputs then keep their old contents, and so does
// destination unless only the check byte was wrong (the bytes are copied while it is computed).
VANTEL_API bool decodeFrame(const uint8_t* frame, uint16_t frameLength, uint8_t* receiver, uint8_t* sender,
                            uint8_t* type, uint8_t* version, char* destination, int16_t* length, bool skipCheck,
                            uint8_t* level);

#ifdef __cplusplus
}
#endif
