// FPGA configuration files into the flash slots that the two FPGAs load at start, and a slot
// compared with a file.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "vantel/lumo600/FirmwareController.h"
#include "vantel/lumo600/FlashBlocks.h"
#include "vantel/runtime/FileHelpers.h"
#include "vantel/signalfiles/FileBuilder.h"

namespace zent::lumo600 {

namespace {

constexpr uint32_t slotSize = 0x20000;
constexpr uint32_t lengthField = 4;
// The largest image a slot can hold once its length field is taken off: 131072 - 4 = 131068 bytes,
// a multiple of four, so rounding an image's length up cannot carry a fitting image past it.
constexpr uint32_t maxImage = slotSize - lengthField;
// The sync word starts at one of the offsets below this.
constexpr uint32_t syncSearchEnd = 1020;

using flashblocks::report;

uint32_t slotOf(bool first) { return first ? FirmwareController::FIRST_FPGA_SLOT : FirmwareController::SECOND_FPGA_SLOT; }

struct FileClose {
  // unique_ptr calls this just for a non-null handle, so a failed open never reaches the close.
  void operator()(FILE* file) const { filehelpers::closeFileHandle(file); }
};

// The whole file, when it opens and is not longer than the path variants take.
bool readFpgaFile(const std::string& path, std::vector<unsigned char>& content) {
  // c_str() ends at the first zero byte, so a path with one inside would open a different file
  // from the one named.
  if (path.find('\0') != std::string::npos) return false;
  std::unique_ptr<FILE, FileClose> file(legacy::FileBuilder::fileOpen(path.c_str(), "rb"));
  if (!file) return false;
  const unsigned int size = filehelpers::getFileSize(file.get());
  if (size > FirmwareController::MAX_FPGA_FILE_SIZE) return false;
  content.resize(size);
  // An empty file counts as read here; prepareFpgaSlot refuses it later because it finds no sync
  // word.
  return size == 0 || std::fread(content.data(), 1, size, file.get()) == size;
}

} // namespace

// Builds the slot's content in memory: a length field, then the file from its sync word on with
// the bytes of each pair swapped. Loading and verification both use it, which keeps them agreed on
// the layout. The outputs are usable when it returns true; slot is already overwritten on some of
// the failing paths.
bool FirmwareController::prepareFpgaSlot(const unsigned char* data, unsigned int size,
                                         std::vector<unsigned char>& slot, uint32_t& slotBytes) {
  if (data == nullptr && size > 0) return false;
  slot.assign(slotSize, 0xFF);
  static constexpr unsigned char sync[] = {0xFF, 0xFF, 0xFF, 0xFF};
  // The last allowed start is offset 1019, and four bytes from there end at 1023, hence the 3
  // added to the limit.
  const unsigned char* searchEnd = data + std::min<unsigned int>(size, syncSearchEnd + 3);
  const unsigned char* found = std::search(data, searchEnd, std::begin(sync), std::end(sync));
  // A sync word right at offset 0 is refused like a missing one, so at least one byte must precede
  // it.
  if (found == searchEnd || found == data) return false;
  // Rounds up to whole 32-bit words. With 1001 bytes and the sync word at 100, 901 bytes remain
  // and the length becomes 904; the three extra bytes keep the 0xFF from the assign above.
  const uint64_t imageLength = (uint64_t{size} - (found - data) + 3) & ~uint64_t{3};
  if (imageLength > maxImage) return false;
  const auto n = static_cast<uint32_t>(imageLength);
  std::copy(found, data + size, slot.begin() + lengthField);
  // Low byte first: 904 is 0x388 and is stored as 88 03 00 00.
  for (uint32_t i = 0; i < lengthField; ++i) slot[i] = static_cast<unsigned char>(n >> (8 * i));
  // Starts behind the length field, which stays unswapped. The length is a multiple of four, so i
  // + 1 stays inside the image.
  for (uint32_t i = lengthField; i < lengthField + n; i += 2) std::swap(slot[i], slot[i + 1]);
  slotBytes = n + lengthField;
  return true;
}

SENSOR_RESULT FirmwareController::loadFpgaImage(const unsigned char* data, unsigned int size, bool first,
                                                void* context, PartProgressCallback callback) {
  std::vector<unsigned char> slot;
  uint32_t length = 0;
  // The image is checked before the erase, so a refused file leaves the slot as it was.
  if (!prepareFpgaSlot(data, size, slot, length)) return SENSOR_ERROR;
  report(callback, context, 1, 3, 50, 5);
  report(callback, context, 1, 3, 100, 10);
  report(callback, context, 2, 3, 0, 10);
  if (SENSOR_RESULT erased = eraseMemory(slotOf(first)); erased != SENSOR_OK) return erased;
  report(callback, context, 2, 3, 100, 55);
  report(callback, context, 3, 3, 0, 55);
  // Writes the length field and the image, not the whole slot. The total runs from 55 to 100, so
  // half the bytes done gives 77.5.
  return flashblocks::write(*this, slotOf(first), slot.data(), length, [&](uint32_t done) {
    report(callback, context, 3, 3, done * 100.0 / length, done * 45.0 / length + 55);
  });
}

SENSOR_RESULT FirmwareController::performFpgaImageVerification(const unsigned char* data, unsigned int size,
                                                               bool first, void* context,
                                                               PartProgressCallback callback) {
  std::vector<unsigned char> slot;
  uint32_t length = 0;
  if (!prepareFpgaSlot(data, size, slot, length)) return SENSOR_ERROR;
  report(callback, context, 1, 2, 50, 5);
  report(callback, context, 1, 2, 100, 10);
  report(callback, context, 2, 2, 0, 10);
  return flashblocks::compare(*this, slotOf(first), slot.data(), length, [&](uint32_t done) {
    report(callback, context, 2, 2, done * 100.0 / length, done * 90.0 / length + 10);
  });
}

SENSOR_RESULT FirmwareController::loadFpgaImage(const std::string& path, bool first, void* context,
                                                PartProgressCallback callback) {
  std::vector<unsigned char> content;
  if (!readFpgaFile(path, content)) return SENSOR_ERROR;
  // Reported after the file has been read, so an unreadable file causes no progress call.
  report(callback, context, 1, 3, 0, 0);
  return loadFpgaImage(content.data(), static_cast<unsigned int>(content.size()), first, context, callback);
}

SENSOR_RESULT FirmwareController::performFpgaImageVerification(const std::string& path, bool first, void* context,
                                                               PartProgressCallback callback) {
  std::vector<unsigned char> content;
  if (!readFpgaFile(path, content)) return SENSOR_ERROR;
  report(callback, context, 1, 2, 0, 0);
  return performFpgaImageVerification(content.data(), static_cast<unsigned int>(content.size()), first, context,
                                      callback);
}

} // namespace zent::lumo600
