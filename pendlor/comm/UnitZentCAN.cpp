#include "pendlor/comm/UnitZentCAN.h"

namespace pendlor::comm {

bool IsValidCanBitRate(int32_t rate) { return rate == 125 || rate == 250 || rate == 500 || rate == 1000; }

} // namespace pendlor::comm
