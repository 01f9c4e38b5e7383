#include "vantel/configuration/BaseConfiguration.h"
#include "vantel/runtime/Crc32Calculator.h"

namespace zent::configuration {

uint32_t BaseConfiguration::computeCrc32(const uint16_t* words, unsigned int wordCount) {
  if (wordCount == 0) return 0;
  return hexfiles::Crc32Calculator::computeCRC(words, wordCount);
}

} // namespace zent::configuration
