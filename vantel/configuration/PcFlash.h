#pragma once

#include <cstdint>

#include "vantel/runtime/Export.h"

namespace zent::configuration {

// A word-addressed flash memory that a host supplies for the configuration flash image.
// Addresses are byte addresses; data moves in 16-bit words. The configuration code always
// passes device 0.
class VANTEL_API PcFlash {
public:
  PcFlash() = default;
  PcFlash(const PcFlash&) = delete;
  PcFlash& operator=(const PcFlash&) = delete;

  // Protects a sector against writing again.
  virtual bool lockSector(int device, unsigned char sector) = 0;
  virtual bool unlockSector(int device, unsigned char sector) = 0;
  virtual bool eraseSector(int device, unsigned char sector) = 0;
  // flag is false for image parts and true for the invalidation block.
  virtual bool writeWords(int device, uint32_t address, const uint16_t* words, unsigned int wordCount,
                          bool flag) = 0;
  virtual bool readWords(int device, uint32_t address, uint16_t* words, unsigned int wordCount) = 0;
  // Two slots the configuration code never calls; kept so that the slot order stays put.
  virtual bool reservedOperation6() { return false; }
  virtual bool reservedOperation7() { return false; }
  virtual ~PcFlash();
  // The contents at the address, for reading in place between the two calls below; null
  // when the address lies outside the flash.
  virtual const uint16_t* getWordPointer(uint32_t address) = 0;
  virtual void beginDirectRead() = 0;
  virtual void endDirectRead() = 0;
};

using FlashDriverFactory = PcFlash* (*)();

// The driver of the current flash operation, or null when no factory is set. The factory
// owns what it hands out.
VANTEL_API PcFlash* getFlashDriverInstance();

} // namespace zent::configuration

// Set by a host that supplies a flash driver; zero at load, and the library never writes it.
extern "C" VANTEL_API zent::configuration::FlashDriverFactory flashDriverInstanceFactory;
