// Restores a configuration from random flash contents through the file-backed flash driver.
// The input fills the four image parts; a flag byte lets the harness put the right CRC
// behind a part, so that record application is reached too. A restore that fails must
// leave the configuration as it was, and the immanent flag always goes back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tests/support/ConfigurationFixtures.h"
#include "tests/support/FileFlash.h"
#include "vantel/configuration/BaseConfiguration.h"

namespace {

using zent::configuration::BaseConfiguration;
using zent::testing::FileFlash;

FileFlash* flash = nullptr;
zent::configuration::PcFlash* factory() { return flash; }

FileFlash& theFlash() {
  static std::unique_ptr<FileFlash> instance = [] {
    char name[] = "/tmp/configflashfuzzXXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    auto made = std::make_unique<FileFlash>(name);
    unlink(name); // the mapping keeps the file while the run lasts
    return made;
  }();
  return *instance;
}

uint16_t word(FileFlash& f, uint32_t address) { return uint16_t(f.bytes(address)[0] | f.bytes(address)[1] << 8); }

// Walks the part's records as a reader would and writes the CRC where the reader looks for it.
void fixCrc(FileFlash& f, uint32_t start) {
  const uint16_t count = word(f, start + 4);
  uint32_t position = start + 6;
  for (uint32_t i = 0; i < count && position - start < 0xFFFF; ++i) position += 6 + ((word(f, position + 4) + 1u) & ~1u);
  if (position - start > 0xFFFF) return;
  const uint32_t crc = BaseConfiguration::computeCrc32(reinterpret_cast<const uint16_t*>(f.bytes(start)),
                                                       (position + 4 - start) / 2);
  const unsigned char bytes[4] = {uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16), uint8_t(crc >> 24)};
  f.poke(position + 4, bytes, 4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9 || size > 0x40000) return 0;
  FileFlash& f = theFlash();
  flash = &f;
  flashDriverInstanceFactory = factory;
  // Only the sectors that hold the parts; erasing the whole flash every run is slow.
  std::memset(f.bytes(0x160000), 0xFF, 0x60000);

  // Regular main, immanent main, immanent backup, regular backup.
  const uint32_t starts[4] = {0x1A0000, 0x180000, 0x160000, 0x170000};
  const uint8_t fixFlags = data[8];
  const uint8_t* rest = data + 9;
  size_t left = size - 9;
  for (int part = 0; part < 4; ++part) {
    const size_t wanted = size_t(data[2 * part] | data[2 * part + 1] << 8);
    const size_t length = wanted < left ? wanted : left;
    f.poke(starts[part], rest, length);
    rest += length;
    left -= length;
    if (fixFlags & (1 << part)) fixCrc(f, starts[part]);
  }

  zent::configuration::InMemoryConfiguration configuration;
  zent::testing::addEveryTypeGroups(configuration);
  if (fixFlags & 0x10) configuration.unlockImmanentData();
  const bool allowed = configuration.isImmanentDataOverwriteAllowed();
  const zent::configuration::InMemoryConfiguration before(configuration);

  bool fromBackup = false, complete = false;
  auto state = BaseConfiguration::CONFIG_OK;
  const bool restored = configuration.restoreFromFlash(fromBackup, state, complete);
  if (configuration.isImmanentDataOverwriteAllowed() != allowed) __builtin_trap();
  if (!restored && (state != BaseConfiguration::CONFIG_NOTHING_VALID || configuration != before)) __builtin_trap();
  if (restored && fromBackup != (state == BaseConfiguration::CONFIG_FROM_BACKUP)) __builtin_trap();

  for (int part = 0; part < 4; ++part) {
    zent::configuration::InMemoryConfiguration target(before);
    bool newFormat = false, partFlag = false;
    const int sector = int(starts[part] / 0x20000);
    const uint32_t offset = starts[part] % 0x20000;
    if (!target.restorePartFromFlash(true, part == 1 || part == 2, sector, offset, newFormat, partFlag) &&
        target != before)
      __builtin_trap();
  }
  if (f.directReads != 0) __builtin_trap();
  flashDriverInstanceFactory = nullptr;
  return 0;
}
