// The HEX image operations of the firmware controller: an Intel HEX image into the application
// or boot-loader area with its firmware info block behind it, and an image compared with the
// flash.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

#include "vantel/lumo600/FirmwareController.h"
#include "vantel/lumo600/FlashBlocks.h"
#include "vantel/runtime/Crc32Calculator.h"
#include "vantel/runtime/Exception.h"
#include "vantel/runtime/HexFileFileStreamReader.h"
#include "vantel/runtime/MemoryHexFileReader.h"

namespace zent::lumo600 {

namespace {

using flashblocks::report;
constexpr char bootloaderWatermark[] = "THIS IS THE BOOT LOADER !";
// Leaves out the terminating zero, so the text is also found when other bytes follow it directly
// in the image.
constexpr size_t bootloaderWatermarkLength = sizeof bootloaderWatermark - 1;

// The info block's fields, in order: offset, and for the texts the field's size.
constexpr size_t magicAt = 0;
constexpr size_t lengthAt = 4;
constexpr size_t imageCrcAt = 8;
constexpr size_t nameAt = 12, nameField = 128;
// The fields lie end to end: 12 + 128 = 140, then steps of 32. A changed field size moves the
// offsets behind it, and they are written out by hand.
constexpr size_t fileTimeAt = 140, textField = 32;
constexpr size_t writeTimeAt = 172;
constexpr size_t userAt = 204;
constexpr size_t computerAt = 236;
constexpr size_t connectionAt = 268;
constexpr size_t libraryAt = 300;
// The block's own CRC follows directly behind the bytes it covers, so this offset is also the
// number of bytes it is computed over.
constexpr size_t blockCrcAt = FirmwareController::FIRMWARE_INFO_SIZE;
// The user's name had a 32-byte buffer, the computer's a 31-byte one.
constexpr size_t userNameMax = 31, computerNameMax = 30;

// Guards infoSources, which is shared by all controllers in the process.
std::mutex sourcesMutex;
FirmwareController::InfoBlockSources infoSources;

// "Thu Dec 17 04:02:16 2026\n" in local time; empty when the time cannot be shown.
std::string ctimeText(std::time_t time) {
  // ctime_r needs room for at least 26 characters. The usual text is 25 long with its newline, so
  // it fits a 32-byte text field whole.
  char text[32] = {};
  if (::ctime_r(&time, text) == nullptr) return {};
  return text;
}

std::string systemUserName() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system states no size; 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A result of 0 with a null entry means that the user has no record, so both are checked. The
  // effective user is looked up, not the one who logged in.
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_name == nullptr) {
    return {};
  }
  // The name points into the local buffer, so it is copied into the returned string before the
  // buffer goes.
  return found->pw_name;
}

std::string systemComputerName() {
  char name[256] = {};
  // One byte is held back because a name that gethostname cuts may lack its terminator; the last
  // byte of the zeroed array then ends it.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

// A name that does not fit its field whole is left out rather than cut.
std::string whole(const std::string& name, size_t max) { return name.size() <= max ? name : std::string(); }

// The text up to its first zero byte and at most max characters of it, into a zeroed field.
void putText(unsigned char* block, size_t offset, const std::string& text, size_t max) {
  // Writes no terminator. The text ends properly because callers pass a zeroed block and a max one
  // below the field's size.
  const size_t length = std::min({text.size(), std::strlen(text.c_str()), max});
  std::memcpy(block + offset, text.data(), length);
}

void putLittleEndian32(unsigned char* at, uint32_t value) {
  // 0x00012345 is stored as 45 23 01 00, whatever the byte order of the host.
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The name after the last directory separator of either kind.
std::string baseName(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  // Both "C:\fw\app.hex" and "/fw/app.hex" give "app.hex"; a path that ends in a separator gives
  // an empty name.
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string fileTimeOf(const std::string& path) {
  struct stat status {};
  // A file that cannot be examined gives an empty text, which leaves the time field zeroed rather
  // than stopping the update.
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &status) != 0) return {};
  return ctimeText(status.st_mtime);
}

// The memory reader takes at most 4 GiB of text.
bool textFitsReader(const char* data, unsigned long size) {
  // Callers check this before they cast the size to 32 bits, as a larger size would be cut without
  // notice. A null pointer passes just with size 0.
  return size <= std::numeric_limits<uint32_t>::max() && (data != nullptr || size == 0);
}

// Frees the image buffer on every way out of an operation.
struct ImageRelease {
  // A reference to the controller's member, not a copy of its pointer, so the guard also frees a
  // buffer that is allocated after the guard was set up.
  std::unique_ptr<unsigned char[]>& image;
  ~ImageRelease() { image.reset(); }
};

} // namespace

void FirmwareController::setInfoBlockSources(InfoBlockSources sources) {
  std::lock_guard<std::mutex> guard(sourcesMutex);
  infoSources = std::move(sources);
}

// Fills a zeroed block field by field and closes it with a CRC. The image length and CRC are
// computed from the memory passed in, not read back from flash, so the caller must pass exactly
// the bytes that the block is to describe.
std::array<unsigned char, FirmwareController::FIRMWARE_INFO_WITH_CRC_SIZE> FirmwareController::makeFirmwareInfoBlock(
    const unsigned char* image, uint32_t length, const std::string& fileName, const std::string& fileTime) {
  InfoBlockSources sources;
  {
    std::lock_guard<std::mutex> guard(sourcesMutex);
    // Copied under the lock and called after it is released, so a source may take its time or set
    // new sources itself without a deadlock.
    sources = infoSources;
  }
  const std::time_t now = sources.clock ? sources.clock() : std::time(nullptr);
  const std::string user = sources.userName ? sources.userName() : systemUserName();
  const std::string computer = sources.computerName ? sources.computerName() : systemComputerName();
  // Room for whatever an overriding connection name writes; the field keeps 31 characters.
  std::array<char, Utp20Message::capacity> connection{};
  getLocalConnectionName(connection.data());
  // Guarantees an end for the text, since putText's string argument is built by reading up to the
  // first zero.
  connection.back() = '\0';

  // The zeroes here end the texts and fill the unused rest of their fields.
  std::array<unsigned char, FIRMWARE_INFO_WITH_CRC_SIZE> block{};
  std::memcpy(block.data() + magicAt, "ZENT", 4);
  putLittleEndian32(block.data() + lengthAt, length);
  putLittleEndian32(block.data() + imageCrcAt, hexfiles::Crc32Calculator::computeCrcByByte(image, length));
  putText(block.data(), nameAt, baseName(fileName), nameField - 1);
  putText(block.data(), fileTimeAt, fileTime, textField - 1);
  putText(block.data(), writeTimeAt, ctimeText(now), textField - 1);
  // A 31-character user name is stored, a 32-character one leaves the field empty. The computer
  // name's limit is one lower.
  putText(block.data(), userAt, whole(user, userNameMax), textField - 1);
  putText(block.data(), computerAt, whole(computer, computerNameMax), textField - 1);
  putText(block.data(), connectionAt, connection.data(), textField - 1);
  putText(block.data(), libraryAt, "Vantel", textField - 1);
  // Must stay the last field written: a change to the block after this would make its CRC wrong.
  putLittleEndian32(block.data() + blockCrcAt, hexfiles::Crc32Calculator::computeCrcByByte(block.data(), blockCrcAt));
  return block;
}

void FirmwareController::_hexFileCallback(void* controller, uint32_t address, const unsigned char* data,
                                          unsigned char length) {
  // The reader hands back the pointer given to setCallback, which prepareFirmwareImage sets to
  // this controller.
  static_cast<FirmwareController*>(controller)->hexFileCallback(address, data, length);
}

// Serves both decoding passes. In range mode it just widens the lowest and highest address seen;
// afterwards it copies the records into firmwareImage, where the index equals the HEX address.
void FirmwareController::hexFileCallback(uint32_t address, const unsigned char* data, unsigned char length) {
  // In 64 bits: a record near the top of the address space must not wrap to low addresses.
  const uint64_t end = uint64_t{address} + length;
  if (hexFileAddressRangeMode) {
    // An empty record covers no address, and at address 0 its end - 1 would wrap to a huge value.
    if (length == 0) return;
    minHexFileAddress = std::min(minHexFileAddress, address);
    // The highest address is inclusive: 16 bytes at 0x100 give 0x10F. A record running past 32
    // bits counts as 0xFFFFFFFF, so the limit check sees a high address instead of a wrapped low
    // one.
    maxHexFileAddress = static_cast<uint32_t>(std::max<uint64_t>(maxHexFileAddress, std::min<uint64_t>(end - 1, 0xFFFFFFFFu)));
    return;
  }
  // The buffer was sized from the first pass, so a record of the second pass that would end
  // outside it is dropped instead of written past the end.
  if (!firmwareImage || end > uint64_t{maxHexFileAddress} + 1) return;
  std::memcpy(firmwareImage.get() + address, data, length);
  firmwareImageEnd = static_cast<int32_t>(end);
}

SENSOR_RESULT FirmwareController::findBootloaderWatermark(bool& found) {
  found = false;
  if (!firmwareImage) return SENSOR_OK;
  const unsigned char* begin = firmwareImage.get();
  // The buffer holds maxHexFileAddress + 1 bytes, so that field must not change between the
  // allocation and this search. The sum is made in 64 bits and cannot wrap to zero.
  const unsigned char* end = begin + uint64_t{maxHexFileAddress} + 1;
  found = std::search(begin, end, bootloaderWatermark, bootloaderWatermark + bootloaderWatermarkLength) != end;
  return SENSOR_OK;
}

// Throws when the image does not suit the chosen area: watermark found in an application, or
// missing in a boot loader. prepareFirmwareImage catches it, frees the image and returns
// SENSOR_ERROR.
void FirmwareController::checkBootloaderWatermark(bool found, bool application, bool verification) {
  const std::string action = verification ? "verify" : "load";
  if (application && found) {
    throw exceptions::Exception(0, "The firmware you are trying to " + action +
                                       " as application contains a bootloader watermark");
  }
  if (!application && !found) {
    throw exceptions::Exception(0, "The firmware you are trying to " + action +
                                       " as bootloader does not contain the bootloader watermark");
  }
}

// Decodes the source twice: once to learn its address range, then to fill a buffer of that size.
// On success firmwareImage, minHexFileAddress and maxHexFileAddress describe the image for the
// caller, which must free the buffer; on failure there is no buffer left. It does not touch the
// flash.
SENSOR_RESULT FirmwareController::prepareFirmwareImage(hexfiles::HexFileStreamReader& reader, bool application,
                                                      bool verification, void* context,
                                                      PartProgressCallback callback) {
  const unsigned int steps = verification ? 2 : 4;
  const uint32_t limit = application ? APPLICATION_LIMIT : BOOTLOADER_LIMIT;
  const uint32_t infoStart = application ? START_FIRMWARE_INFO_APPL : START_FIRMWARE_INFO_BOOT;
  try {
    firmwareImage.reset();
    reader.setCallback(this, _hexFileCallback);
    // The range starts inside out, so the first record sets both ends. If no record arrives, the
    // lowest address stays above the highest and the next check refuses the source.
    minHexFileAddress = 0xFFFFFFFF;
    maxHexFileAddress = 0;
    hexFileAddressRangeMode = true;
    if (!reader.decodeFile()) return SENSOR_ERROR;
    if (maxHexFileAddress == 0 || minHexFileAddress > maxHexFileAddress || maxHexFileAddress >= limit) {
      return SENSOR_ERROR;
    }
    // The info block is written behind the image, in a sector already written: image data
    // there would spoil both.
    if (!verification && maxHexFileAddress >= infoStart) return SENSOR_ERROR;
    report(callback, context, 1, steps, 50, 5);

    // An update writes from the start of the area, so its range begins at 0. A verification begins
    // at the word holding the first record, 0x1235 becoming 0x1234, and ignores the flash below
    // it.
    minHexFileAddress = verification ? minHexFileAddress & ~3u : 0;
    // Ends the range on a whole word: 0x1235 becomes 0x1237, and the length 0x1238 is a multiple
    // of four.
    maxHexFileAddress |= 3;
    const size_t length = size_t{maxHexFileAddress} + 1;
    // Runs from address 0 even for a verification, so that the callback can use the address as
    // index.
    firmwareImage.reset(new (std::nothrow) unsigned char[length]);
    if (!firmwareImage) return SENSOR_ERROR;
    // Gaps between records hold 0xFF, the value of erased flash. An update writes them so and a
    // verification expects them so.
    std::fill_n(firmwareImage.get(), length, 0xFF);
    // The switch must come after the allocation, as from here on the callback copies instead of
    // measuring.
    hexFileAddressRangeMode = false;
    // The source must give the same image twice.
    if (!reader.decodeFile()) {
      firmwareImage.reset();
      return SENSOR_ERROR;
    }
    report(callback, context, 1, steps, 100, 10);
    bool found = false;
    findBootloaderWatermark(found);
    checkBootloaderWatermark(found, application, verification);
    return SENSOR_OK;
  } catch (...) {
    // Exceptions from the reader, the progress callback and the watermark check all end here, so
    // callers deal with a result code alone.
    firmwareImage.reset();
    return SENSOR_ERROR;
  }
}

// Runs in four parts: prepare the image, erase its sectors, write it, write the info block. With
// infoOnly the second and third are skipped, but the image is still decoded because the block's
// length and CRC come from it; it should therefore be the image that the flash already holds.
SENSOR_RESULT FirmwareController::performFirmwarePartUpdate(hexfiles::HexFileStreamReader& reader,
                                                           const std::string& fileName, const std::string& fileTime,
                                                           void* context, PartProgressCallback callback,
                                                           bool application, bool infoOnly) {
  ImageRelease release{firmwareImage};
  report(callback, context, 1, 4, 0, 0);
  // Comes before the first erase, so an image that is refused leaves the flash untouched.
  if (SENSOR_RESULT prepared = prepareFirmwareImage(reader, application, false, context, callback);
      prepared != SENSOR_OK) {
    return prepared;
  }
  try {
    const uint32_t base = application ? APPLICATION_BASE : BOOTLOADER_BASE;
    const uint32_t lastSector = (application ? APPLICATION_LIMIT : BOOTLOADER_LIMIT) / FLASH_SECTOR_SIZE - 1;
    // Shifting by 17 divides by 131072: a highest address of 0x4FFFF gives sector 2, so sectors 0
    // to 2 are erased.
    const uint32_t imageLastSector = maxHexFileAddress >> 17;
    const uint32_t length = maxHexFileAddress + 1;
    if (!infoOnly) {
      report(callback, context, 2, 4, 0, 10);
      const uint32_t sectors = imageLastSector + 1;
      // Counts from 1 so that the progress ends at 100: after the first of three sectors the part
      // stands at 33.3 and the total at 20.
      for (uint32_t k = 1; k <= sectors; ++k) {
        if (SENSOR_RESULT erased = eraseMemory(base + (k - 1) * FLASH_SECTOR_SIZE); erased != SENSOR_OK) return erased;
        report(callback, context, 2, 4, k * 100.0 / sectors, k * 30.0 / sectors + 10);
      }
      report(callback, context, 3, 4, 0, 40);
      if (SENSOR_RESULT written = flashblocks::write(*this, base, firmwareImage.get(), length,
                                                     [&](uint32_t done) {
                                                       report(callback, context, 3, 4, done * 100.0 / length,
                                                              done * 55.0 / length + 40);
                                                     });
          written != SENSOR_OK) {
        return written;
      }
    }
    report(callback, context, 4, 4, 0, 95);
    // An image that reaches the area's last sector has data there, and erasing that sector now
    // would wipe it. A shorter image left it alone, so it is erased here to make room for the
    // block.
    if (imageLastSector < lastSector) {
      if (SENSOR_RESULT erased = eraseMemory(base + lastSector * FLASH_SECTOR_SIZE); erased != SENSOR_OK) return erased;
    }
    report(callback, context, 4, 4, 80, 96);
    const auto block = makeFirmwareInfoBlock(firmwareImage.get(), length, fileName, fileTime);
    const uint32_t infoStart = application ? START_FIRMWARE_INFO_APPL : START_FIRMWARE_INFO_BOOT;
    // The block goes in last, so a full update whose erase or image write failed never gets a new
    // block describing it.
    const SENSOR_RESULT written = writeMemory(base + infoStart, block.data(), FIRMWARE_INFO_WITH_CRC_SIZE, false);
    if (written == SENSOR_OK) report(callback, context, 4, 4, 100, 100);
    return written;
  } catch (...) {
    return SENSOR_ERROR;
  }
}

SENSOR_RESULT FirmwareController::performFirmwarePartUpdate(const std::string& path, void* context,
                                                           PartProgressCallback callback, bool application,
                                                           bool infoOnly) {
  hexfiles::HexFileFileStreamReader reader(path, nullptr, nullptr);
  // The path serves twice: its last part becomes the block's file name, and the file's
  // modification time becomes the block's file time.
  return performFirmwarePartUpdate(reader, path, fileTimeOf(path), context, callback, application, infoOnly);
}

SENSOR_RESULT FirmwareController::performFirmwarePartUpdate(char* data, unsigned long size, std::string fileName,
                                                           const std::string& fileTime, void* context,
                                                           PartProgressCallback callback, bool application,
                                                           bool infoOnly) {
  // Nothing is reported and no reader is built when the text is refused. The name and time for the
  // block come from the caller, as memory has neither.
  if (!textFitsReader(data, size)) return SENSOR_ERROR;
  hexfiles::MemoryHexFileReader reader(data, static_cast<uint32_t>(size), nullptr, nullptr);
  return performFirmwarePartUpdate(reader, fileName, fileTime, context, callback, application, infoOnly);
}

// Decodes the image and compares it with the flash, which it only reads. The range runs from the
// first to the last word of the image; the info block is outside it unless the HEX data reach that
// far.
SENSOR_RESULT FirmwareController::performFirmwarePartVerification(hexfiles::HexFileStreamReader& reader,
                                                                 void* context, PartProgressCallback callback,
                                                                 bool application) {
  ImageRelease release{firmwareImage};
  report(callback, context, 1, 2, 0, 0);
  if (SENSOR_RESULT prepared = prepareFirmwareImage(reader, application, true, context, callback);
      prepared != SENSOR_OK) {
    return prepared;
  }
  try {
    report(callback, context, 2, 2, 0, 10);
    const uint32_t base = application ? APPLICATION_BASE : BOOTLOADER_BASE;
    // Both ends are inclusive: 0x100 to 0x1237 is 0x1138 bytes.
    const uint32_t length = maxHexFileAddress - minHexFileAddress + 1;
    // The same offset is added to the flash base and to the buffer, because the buffer starts at
    // address 0 and not at the first record.
    if (SENSOR_RESULT compared = flashblocks::compare(*this, base + minHexFileAddress,
                                                      firmwareImage.get() + minHexFileAddress, length,
                                                      [&](uint32_t done) {
                                                        report(callback, context, 2, 2, done * 100.0 / length,
                                                               done * 90.0 / length + 10);
                                                      });
        compared != SENSOR_OK) {
      return compared;
    }
    report(callback, context, 2, 2, 100, 100);
    return SENSOR_OK;
  } catch (...) {
    return SENSOR_ERROR;
  }
}

SENSOR_RESULT FirmwareController::performApplicationFirmwareUpdate(const std::string& path, void* context,
                                                                  PartProgressCallback callback) {
  // The two flags are application and infoOnly, in that order, here and in the wrappers below.
  return performFirmwarePartUpdate(path, context, callback, true, false);
}

SENSOR_RESULT FirmwareController::performApplicationFirmwareUpdate(char* data, unsigned long size,
                                                                  const std::string& fileName,
                                                                  const std::string& fileTime, void* context,
                                                                  PartProgressCallback callback) {
  return performFirmwarePartUpdate(data, size, fileName, fileTime, context, callback, true, false);
}

SENSOR_RESULT FirmwareController::writeApplicationFirmwareInfoBlock(const std::string& path, void* context,
                                                                   PartProgressCallback callback) {
  // With infoOnly set, the HEX file is decoded for the block's length and CRC, but its bytes are
  // not written.
  return performFirmwarePartUpdate(path, context, callback, true, true);
}

SENSOR_RESULT FirmwareController::performBootloaderFirmwareUpdate(const std::string& path, void* context,
                                                                 PartProgressCallback callback) {
  return performFirmwarePartUpdate(path, context, callback, false, false);
}

SENSOR_RESULT FirmwareController::performBootloaderFirmwareUpdate(char* data, unsigned long size,
                                                                 const std::string& fileName,
                                                                 const std::string& fileTime, void* context,
                                                                 PartProgressCallback callback) {
  return performFirmwarePartUpdate(data, size, fileName, fileTime, context, callback, false, false);
}

SENSOR_RESULT FirmwareController::writeBootloaderFirmwareInfoBlock(const std::string& path, void* context,
                                                                  PartProgressCallback callback) {
  return performFirmwarePartUpdate(path, context, callback, false, true);
}

SENSOR_RESULT FirmwareController::performApplicationFirmwareVerification(const std::string& path, void* context,
                                                                        PartProgressCallback callback) {
  hexfiles::HexFileFileStreamReader reader(path, nullptr, nullptr);
  return performFirmwarePartVerification(reader, context, callback, true);
}

SENSOR_RESULT FirmwareController::performApplicationFirmwareVerification(char* data, unsigned long size,
                                                                        void* context,
                                                                        PartProgressCallback callback) {
  // The last argument picks the application's base and limit, and makes a boot-loader watermark in
  // the image an error.
  return verifyText(data, size, context, callback, true);
}

SENSOR_RESULT FirmwareController::performBootloaderFirmwareVerification(const std::string& path, void* context,
                                                                       PartProgressCallback callback) {
  hexfiles::HexFileFileStreamReader reader(path, nullptr, nullptr);
  return performFirmwarePartVerification(reader, context, callback, false);
}

SENSOR_RESULT FirmwareController::performBootloaderFirmwareVerification(char* data, unsigned long size,
                                                                       void* context,
                                                                       PartProgressCallback callback) {
  return verifyText(data, size, context, callback, false);
}

// Shared by both in-memory verifications: it checks the size, wraps the text in a reader and hands
// over. The text must stay in place until it returns, since the image is decoded in two passes.
SENSOR_RESULT FirmwareController::verifyText(char* data, unsigned long size, void* context,
                                             PartProgressCallback callback, bool application) {
  if (!textFitsReader(data, size)) return SENSOR_ERROR;
  hexfiles::MemoryHexFileReader reader(data, static_cast<uint32_t>(size), nullptr, nullptr);
  return performFirmwarePartVerification(reader, context, callback, application);
}

} // namespace zent::lumo600
