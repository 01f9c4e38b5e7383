#pragma once

// The sensor's operation time counters, type 'T' version 0x20. Refusals come as the
// operation time counter error message.

#include <cstdint>

#include "vantel/utp/UtpMessage.h"

namespace zent::utp {

// Which counter; values of the sensor.
struct __operation_time_counter_enumeration {};

class UtpGetOperationTimeCounterRequestMessage final
    : public UtpMessage<"UtpGetOperationTimeCounterRequestMessage", 'T', 0x20, 'r',
                        Enum<__operation_time_counter_enumeration>> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getOperationTimeCounterEnumeration, 0)
};

// Names the counter it answers for.
class UtpGetOperationTimeCounterResponseMessage final
    : public UtpMessage<"UtpGetOperationTimeCounterResponseMessage", 'T', 0x20, 'R',
                        Enum<__operation_time_counter_enumeration>, U64, U32> {
public:
  using UtpMessage::UtpMessage;
  ZENT_UTP_GETTER(getOperationTimeCounterEnumeration, 0)
  ZENT_UTP_GETTER(getOperationTime, 1)
  ZENT_UTP_GETTER(getNumberOfEvents, 2)
};

} // namespace zent::utp
