#pragma once

// A flash memory over a real file, for the configuration flash image: sectors of 0x20000
// bytes, erase to 0xFF, programming that only clears bits, per-sector lock flags, and
// failures that a test can inject.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "vantel/configuration/PcFlash.h"

namespace zent::testing {

class FileFlash : public configuration::PcFlash {
public:
  static constexpr uint32_t sectorSize = 0x20000;
  static constexpr int none = -1;

  // Opens the file, or makes it erased; every sector starts locked.
  explicit FileFlash(const std::string& path, unsigned int sectorCount = 14)
      : flashSize(sectorCount * sectorSize), locked(sectorCount, true) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    struct stat info {};
    ::fstat(fd, &info);
    const bool fresh = info.st_size < off_t(flashSize);
    if (fresh && ::ftruncate(fd, flashSize) != 0) throw std::runtime_error("cannot size " + path);
    void* map = ::mmap(nullptr, flashSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) throw std::runtime_error("cannot map " + path);
    memory = static_cast<unsigned char*>(map);
    if (fresh) std::memset(memory, 0xFF, flashSize);
  }
  FileFlash(const FileFlash&) = delete;
  FileFlash& operator=(const FileFlash&) = delete;
  ~FileFlash() override {
    ::munmap(memory, flashSize);
    ::close(fd);
  }

  bool lockSector(int device, unsigned char sector) override {
    if (sector >= locked.size() || sector == failLockSector) return false;
    locked[sector] = true;
    return true;
  }
  bool unlockSector(int device, unsigned char sector) override {
    if (sector >= locked.size() || sector == failUnlockSector) return false;
    locked[sector] = false;
    return true;
  }
  bool eraseSector(int device, unsigned char sector) override {
    if (sector >= locked.size() || locked[sector] || sector == failEraseSector) return false;
    std::memset(memory + sector * sectorSize, 0xFF, sectorSize);
    return true;
  }
  bool writeWords(int device, uint32_t address, const uint16_t* words, unsigned int wordCount, bool flag) override {
    const int call = writeCalls++;
    if (call == failWriteCall) return false;
    const uint64_t end = uint64_t(address) + 2ull * wordCount;
    if (address % 2 || end > flashSize) return false;
    if (failWriteAddress >= 0 && uint32_t(failWriteAddress) >= address && uint32_t(failWriteAddress) < end)
      return false;
    for (uint32_t s = address / sectorSize; s < (end + sectorSize - 1) / sectorSize; ++s)
      if (locked[s]) return false;
    for (unsigned int i = 0; i < wordCount; ++i) {
      memory[address + 2 * i] &= static_cast<unsigned char>(words[i]);
      memory[address + 2 * i + 1] &= static_cast<unsigned char>(words[i] >> 8);
    }
    return true;
  }
  bool readWords(int device, uint32_t address, uint16_t* words, unsigned int wordCount) override {
    if (address % 2 || uint64_t(address) + 2ull * wordCount > flashSize) return false;
    for (unsigned int i = 0; i < wordCount; ++i)
      words[i] = uint16_t(memory[address + 2 * i] | memory[address + 2 * i + 1] << 8);
    return true;
  }
  const uint16_t* getWordPointer(uint32_t address) override {
    if (address % 2 || address >= flashSize) return nullptr;
    return reinterpret_cast<const uint16_t*>(memory + address);
  }
  // Counted, so that a test sees every begin matched by an end.
  void beginDirectRead() override { ++directReads; }
  void endDirectRead() override { --directReads; }

  // Raw access for tests: bypasses locks and programming rules.
  unsigned char* bytes(uint32_t address) { return memory + address; }
  void poke(uint32_t address, const void* data, size_t length) { std::memcpy(memory + address, data, length); }
  void eraseAll() { std::memset(memory, 0xFF, flashSize); }
  uint32_t size() const { return flashSize; }
  bool isLocked(unsigned char sector) const { return locked.at(sector); }

  int failLockSector = none;
  int failUnlockSector = none;
  int failEraseSector = none;
  // A write that covers this address fails, and so does the write call with this index.
  int64_t failWriteAddress = none;
  int failWriteCall = none;
  int writeCalls = 0;
  int directReads = 0;

private:
  uint32_t flashSize;
  std::vector<bool> locked;
  int fd = -1;
  unsigned char* memory = nullptr;
};

} // namespace zent::testing
