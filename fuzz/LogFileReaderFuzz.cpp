// Reads arbitrary bytes as a binary log file, as a reader does with a file still being written.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "vantel/runtime/LogFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string name = "/tmp/LogFileReaderFuzz." + std::to_string(::getpid()) + ".bin";
  // The first half is there when reading starts; the rest arrives while reading goes on.
  const size_t firstPart = size / 2;
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, firstPart, file);
  std::fflush(file);

  zent::utilities::LogFile log(name, false);
  int64_t position = -1;
  size_t entries = 0;
  for (int round = 0; round < 2; ++round) {
    while (std::unique_ptr<zent::utilities::LogEntry> entry{log.readEntry(position)}) {
      if (position < 0 || static_cast<size_t>(position) >= size) __builtin_trap();
      const auto& bytes = entry->getData();
      if (bytes.getDataLen() > 0 && bytes.getData() == nullptr) __builtin_trap();
      (void)entry->getCategory()->getName();
      std::unique_ptr<zent::utilities::LogEntry> again{log.readEntryAt(position)};
      if (!again || again->getTimestamp() != entry->getTimestamp() || again->getData().getDataLen() != bytes.getDataLen())
        __builtin_trap();
      if (++entries > size) __builtin_trap();
    }
    std::fwrite(data + firstPart, 1, size - firstPart, file);
    std::fflush(file);
  }
  std::fclose(file);
  return 0;
}
