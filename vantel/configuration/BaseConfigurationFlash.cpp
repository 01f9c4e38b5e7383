// The configuration flash image: a main copy of the immanent and of the regular part, a
// backup copy of both, and an invalidation block over the older configuration location.

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "vantel/configuration/BaseConfiguration.h"
#include "vantel/configuration/PcFlash.h"
#include "vantel/runtime/Crc32Calculator.h"

namespace zent::configuration {

namespace {

constexpr uint32_t partMagic = 0x434E4647;
// Parts with this magic have no second magic and no CRC.
constexpr uint32_t oldPartMagic = 0x43464721;
constexpr uint32_t sectorSize = 0x20000;
constexpr uint16_t erasedCount = 0xFFFF;
constexpr uint32_t maxRecordData = 256;
// Everything up to the end of the last record lies within this many bytes of the start.
constexpr uint32_t maxPartExtent = 0xFFFF;

// Where the parts live.
constexpr int regularMainSector = 13;
constexpr int immanentMainSector = 12;
constexpr int backupSector = 11;
constexpr uint32_t immanentBackupOffset = 0;
constexpr uint32_t regularBackupOffset = 0x10000;
constexpr unsigned char invalidationSector = 8;
constexpr uint32_t invalidationAddress = invalidationSector * sectorSize;
constexpr unsigned int invalidationWords = 1408;
constexpr char invalidationText[] = "*** OLD CFG INVALID ***";

constexpr int device = 0;

// One record of a part: header fields, then the data rounded up to even.
struct ImageRecord {
  uint16_t groupId;
  uint16_t paramId;
  uint16_t dataSize;
  std::array<unsigned char, maxRecordData> data;
};

struct ImagePart {
  std::vector<ImageRecord> records;
};

uint32_t partStart(int sector, uint32_t offset) { return uint32_t(sector) * sectorSize + offset; }

uint16_t readWord(PcFlash& flash, uint32_t address) {
  uint16_t word = 0xFFFF; // what an unread word of erased flash holds
  flash.readWords(device, address, &word, 1);
  return word;
}

uint32_t readLong(PcFlash& flash, uint32_t address) {
  uint16_t words[2] = {0xFFFF, 0xFFFF};
  flash.readWords(device, address, words, 2);
  return uint32_t(words[0]) | uint32_t(words[1]) << 16;
}

// The CRC over the flash from start to end, read in place; none when the driver cannot
// show those words, among them words past the end of a flash that ends inside the part.
std::optional<uint32_t> flashCrc(PcFlash& flash, uint32_t start, uint32_t end) {
  if (end <= start) return std::nullopt;
  const uint16_t* words = flash.getWordPointer(start);
  if (!words) return std::nullopt;
  // The last word must lie in the flash too, and in the same run of memory as the first.
  const uint32_t count = (end - start) / 2;
  if (flash.getWordPointer(start + 2 * (count - 1)) != words + (count - 1)) return std::nullopt;
  flash.beginDirectRead();
  const uint32_t crc = BaseConfiguration::computeCrc32(words, (end - start) / 2);
  flash.endDirectRead();
  return crc;
}

// Reads and checks a whole part: magic, count, record sizes, extent and, for the current
// format, the second magic and the CRC. newFormat is set once the first magic is known.
std::optional<ImagePart> readPart(PcFlash& flash, uint32_t start, bool& newFormat) {
  const uint32_t magic = readLong(flash, start);
  if (magic != partMagic && magic != oldPartMagic) return std::nullopt;
  newFormat = magic == partMagic;
  const uint16_t count = readWord(flash, start + 4);
  if (count == erasedCount) return std::nullopt;

  ImagePart part;
  uint32_t position = start + 6;
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t header[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    flash.readWords(device, position, header, 3);
    const uint32_t rounded = (uint32_t(header[2]) + 1) & ~1u;
    if (rounded == 0 || rounded > maxRecordData) return std::nullopt;
    ImageRecord record{header[0], header[1], static_cast<uint16_t>(rounded), {}};
    std::array<uint16_t, maxRecordData / 2> words;
    words.fill(0xFFFF);
    flash.readWords(device, position + 6, words.data(), rounded / 2);
    for (uint32_t w = 0; w < rounded / 2; ++w) {
      record.data[2 * w] = static_cast<unsigned char>(words[w]);
      record.data[2 * w + 1] = static_cast<unsigned char>(words[w] >> 8);
    }
    position += 6 + rounded;
    if (position - start > maxPartExtent) return std::nullopt;
    part.records.push_back(record);
  }
  if (!newFormat) return part;

  if (readLong(flash, position) != partMagic) return std::nullopt;
  const std::optional<uint32_t> crc = flashCrc(flash, start, position + 4);
  if (!crc || *crc != readLong(flash, position + 4)) return std::nullopt;
  return part;
}

// Keeps the last write failure of a save; the save goes on after one.
class PartWriter {
public:
  explicit PartWriter(PcFlash& flash) : flash(flash) {}

  void words(uint32_t address, const uint16_t* data, unsigned int count, int failure) {
    if (!flash.writeWords(device, address, data, count, false)) error = failure;
  }
  void word(uint32_t address, uint16_t value, int failure) { words(address, &value, 1, failure); }
  void longWord(uint32_t address, uint32_t value, int failure) {
    const uint16_t data[2] = {static_cast<uint16_t>(value), static_cast<uint16_t>(value >> 16)};
    words(address, data, 2, failure);
  }

  int error = BaseConfiguration::FLASH_OK;

private:
  PcFlash& flash;
};

} // namespace

uint32_t BaseConfiguration::computeCrc32(const uint16_t* words, unsigned int wordCount) {
  if (wordCount == 0) return 0;
  return hexfiles::Crc32Calculator::computeCRC(words, wordCount);
}

void BaseConfiguration::resetConfigurationVersion() {
  ParameterGroup* group = getWritableParameterGroup(0);
  if (!group) return;
  const ParameterGroup::_ParameterDefinition* version = group->_getParameterDefinition(0);
  if (!version) return;
  const auto value = static_cast<uint16_t>(version->defaultValue);
  accessHandler->setArray(group, 0, &value, ParameterGroup::USHORT);
}

int BaseConfiguration::savePartToFlash(bool immanent, int sector, bool erase, uint32_t offset) {
  PcFlash* flash = getFlashDriverInstance();
  if (!flash) return FLASH_NO_DRIVER;
  if (!getParameterGroup(0)) return FLASH_NO_GROUP_0;
  resetConfigurationVersion();

  // A value without bytes or above the record limit could not be read back, so it is left out.
  std::vector<std::pair<ParameterGroup*, unsigned short>> selected;
  for (auto& [groupId, group] : groups) {
    for (const auto& [paramId, definition] : group->_getParameterDefinitions()) {
      if ((definition->updateType == ParameterGroup::IMMANENT) != immanent) continue;
      if (definition->size == 0 || definition->size > maxRecordData) continue;
      selected.emplace_back(group.get(), paramId);
    }
  }

  const auto sectorNumber = static_cast<unsigned char>(sector);
  if (!flash->unlockSector(device, sectorNumber)) return FLASH_UNLOCK_FAILED;
  if (erase && !flash->eraseSector(device, sectorNumber)) return FLASH_ERASE_FAILED;

  const uint32_t start = partStart(sector, offset);
  PartWriter writer(*flash);
  writer.longWord(start, partMagic, FLASH_MAGIC_WRITE_FAILED);
  writer.word(start + 4, static_cast<uint16_t>(selected.size()), FLASH_RECORD_WRITE_FAILED);
  uint32_t position = start + 6;
  for (const auto& [group, paramId] : selected) {
    writer.word(position, group->getGroupId(), FLASH_RECORD_WRITE_FAILED);
    writer.word(position + 2, paramId, FLASH_RECORD_WRITE_FAILED);
    position += 4;
    std::array<unsigned char, maxRecordData> buffer{};
    const uint16_t size = accessHandler->getArray(group, paramId, buffer.data(), ParameterGroup::ANY);
    writer.word(position, size, FLASH_RECORD_WRITE_FAILED);
    const unsigned int wordCount = (size + 1u) / 2;
    std::array<uint16_t, maxRecordData / 2> data;
    for (unsigned int w = 0; w < wordCount; ++w) data[w] = uint16_t(buffer[2 * w] | buffer[2 * w + 1] << 8);
    writer.words(position + 2, data.data(), wordCount, FLASH_RECORD_WRITE_FAILED);
    position += 2 + 2 * wordCount;
  }
  writer.longWord(position, partMagic, FLASH_MAGIC_WRITE_FAILED);
  const std::optional<uint32_t> crc = flashCrc(*flash, start, position + 4);
  if (crc)
    writer.longWord(position + 4, *crc, FLASH_CRC_WRITE_FAILED);
  else
    writer.error = FLASH_CRC_WRITE_FAILED;
  if (!flash->lockSector(device, sectorNumber)) writer.error = FLASH_LOCK_FAILED;
  return writer.error;
}

int BaseConfiguration::saveConfigToFlash() {
  PcFlash* flash = getFlashDriverInstance();
  if (!flash) return FLASH_NO_DRIVER;
  int result = FLASH_OK;
  if (immanentDataOverwriteAllowed && (result = savePartToFlash(true, immanentMainSector, true, 0)) != FLASH_OK)
    return result;
  if ((result = savePartToFlash(false, regularMainSector, true, 0)) != FLASH_OK) return result;
  if ((result = savePartToFlash(true, backupSector, true, immanentBackupOffset)) != FLASH_OK) return result;
  if ((result = savePartToFlash(false, backupSector, false, regularBackupOffset)) != FLASH_OK) return result;

  std::array<uint16_t, invalidationWords> block{};
  for (size_t i = 0; i < sizeof invalidationText; ++i) {
    const auto byte = static_cast<uint16_t>(static_cast<unsigned char>(invalidationText[i]));
    block[i / 2] |= i % 2 ? byte << 8 : byte;
  }
  if (!flash->unlockSector(device, invalidationSector)) return FLASH_UNLOCK_FAILED;
  if (!flash->eraseSector(device, invalidationSector)) return FLASH_ERASE_FAILED;
  if (!flash->writeWords(device, invalidationAddress, block.data(), invalidationWords, true))
    return FLASH_CRC_WRITE_FAILED;
  if (!flash->lockSector(device, invalidationSector)) return FLASH_LOCK_FAILED;
  return FLASH_OK;
}

namespace {

// Applies records through the access handler; records of unknown groups or parameters,
// and records shorter than their parameter, are skipped.
void applyPart(BaseConfiguration& configuration, const ImagePart& part) {
  AbstractParameterAccessHandler& handler = *configuration.getParameterAccessHandler();
  for (const ImageRecord& record : part.records) {
    ParameterGroup* group = configuration.getWritableParameterGroup(record.groupId);
    if (!group) continue;
    const ParameterGroup::_ParameterDefinition* definition = group->_getParameterDefinition(record.paramId);
    if (!definition || definition->size > record.dataSize) continue;
    handler.setArray(group, record.paramId, record.data.data(), ParameterGroup::ANY);
  }
}

} // namespace

bool BaseConfiguration::restorePartFromFlash(bool apply, bool immanent, int sector, uint32_t offset,
                                             bool& newFormat, bool& partFlag) {
  PcFlash* flash = getFlashDriverInstance();
  if (!flash) return false;
  partFlag = true;
  const std::optional<ImagePart> part = readPart(*flash, partStart(sector, offset), newFormat);
  if (!part) return false;
  if (apply) {
    applyPart(*this, *part);
    resetConfigurationVersion();
  }
  return true;
}

bool BaseConfiguration::restoreFromFlash(bool& fromBackup, ConfigState& state, bool& complete) {
  PcFlash* flash = getFlashDriverInstance();
  if (!flash) return false;
  fromBackup = false;
  state = CONFIG_OK;
  complete = true;
  const bool overwriteWasAllowed = immanentDataOverwriteAllowed;
  immanentDataOverwriteAllowed = true;

  // Both parts of a copy are checked before either is applied, so that a copy that turns
  // out bad leaves the configuration as it was.
  bool newFormat = false;
  auto readPair = [&](uint32_t regularStart, uint32_t immanentStart) -> std::optional<std::pair<ImagePart, ImagePart>> {
    std::optional<ImagePart> regular = readPart(*flash, regularStart, newFormat);
    if (!regular) return std::nullopt;
    std::optional<ImagePart> immanent = readPart(*flash, immanentStart, newFormat);
    if (!immanent) return std::nullopt;
    return std::make_pair(std::move(*regular), std::move(*immanent));
  };
  auto applyPair = [&](const std::pair<ImagePart, ImagePart>& parts) {
    applyPart(*this, parts.first);
    resetConfigurationVersion();
    applyPart(*this, parts.second);
    resetConfigurationVersion();
  };

  const uint32_t regularBackup = partStart(backupSector, regularBackupOffset);
  const uint32_t immanentBackup = partStart(backupSector, immanentBackupOffset);
  bool restored = false;
  if (auto main = readPair(partStart(regularMainSector, 0), partStart(immanentMainSector, 0))) {
    applyPair(*main);
    if (!readPair(regularBackup, immanentBackup)) state = CONFIG_BACKUP_INVALID;
    restored = true;
  } else if (auto backup = readPair(regularBackup, immanentBackup)) {
    applyPair(*backup);
    state = CONFIG_FROM_BACKUP;
    fromBackup = true;
    restored = true;
  } else {
    state = CONFIG_NOTHING_VALID;
  }
  immanentDataOverwriteAllowed = overwriteWasAllowed;
  return restored;
}

} // namespace zent::configuration
