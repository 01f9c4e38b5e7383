#include "vantel/signalfiles/ChunkBuilder.h"

namespace zent::legacy {

bool ChunkBuilder::utf8 = false;

} // namespace zent::legacy
