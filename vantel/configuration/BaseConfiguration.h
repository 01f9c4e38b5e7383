#pragma once

#include "vantel/runtime/Export.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>

#include "vantel/configuration/AbstractParameterAccessHandler.h"
#include "vantel/configuration/ParameterGroup.h"

namespace zent::configuration {

// A set of parameter groups by id and by name, with the access handler that decides where
// their values live. It owns both.
class VANTEL_API BaseConfiguration {
public:
  // What restoreFromFlash found.
  enum ConfigState : int32_t {
    CONFIG_OK = 0,              // main copies restored, both backup copies valid
    CONFIG_FROM_BACKUP = 1,     // a main copy was not valid; the backup copies were restored
    CONFIG_BACKUP_INVALID = 2,  // main copies restored, a backup copy is not valid
    CONFIG_NOTHING_VALID = 3,   // nothing restored
  };

  // Results of the save operations.
  static constexpr int FLASH_OK = 0;
  static constexpr int FLASH_NO_DRIVER = 1;
  static constexpr int FLASH_UNLOCK_FAILED = 0xFE01;
  static constexpr int FLASH_ERASE_FAILED = 0xFE02;
  static constexpr int FLASH_CRC_WRITE_FAILED = 0xFE03;
  static constexpr int FLASH_MAGIC_WRITE_FAILED = 0xFE04;
  static constexpr int FLASH_RECORD_WRITE_FAILED = 0xFE05;
  static constexpr int FLASH_LOCK_FAILED = 0xFE06;
  static constexpr int FLASH_NO_GROUP_0 = 0xFE07;

  explicit BaseConfiguration(std::unique_ptr<AbstractParameterAccessHandler> handler);
  // Copies of the groups over a clone of the handler.
  BaseConfiguration(const BaseConfiguration& source);
  BaseConfiguration& operator=(const BaseConfiguration& source);
  virtual ~BaseConfiguration();

  // Destroys every group but the fixed ones (below); the handler and the immanent flag stay.
  void clear();

  // The dump of every group, in ascending id, a blank line between two groups.
  void writeDebugInfoToStream(std::ostream& out) const;
  void writeDebugInfoToConsole() const;
  std::string createDebugInfoString() const;
  // Takes ownership and prepares the group; a group with the same id is replaced, unless it
  // is a fixed group: then the new group is deleted and an exception thrown.
  void registerGroup(ParameterGroup* group);
  void registerGroup(std::unique_ptr<ParameterGroup> group) { registerGroup(group.release()); }

  const ParameterGroup* getParameterGroup(unsigned short groupId) const;
  const ParameterGroup* getParameterGroup(const std::string& name) const;
  ParameterGroup* getWritableParameterGroup(unsigned short groupId);
  ParameterGroup* getWritableParameterGroup(const std::string& name);
  unsigned short getGroupCount() const { return static_cast<unsigned short>(groups.size()); }
  // 0xFFFF past the end or for an unknown name.
  unsigned short getGroupId(unsigned short index) const;
  unsigned short getGroupId(const std::string& name) const;
  void getGroupIds(unsigned short* out) const;
  std::string getGroupName(unsigned short groupId) const;
  uint32_t getTotalParamCount() const;

  // Immanent parameters change only while overwriting is allowed.
  void reset();
  void unlockImmanentData() { immanentDataOverwriteAllowed = true; }
  void lockImmanentData() { immanentDataOverwriteAllowed = false; }
  bool isImmanentDataOverwriteAllowed() const { return immanentDataOverwriteAllowed; }

  AbstractParameterAccessHandler* getParameterAccessHandler() const { return accessHandler.get(); }

  // The groups and their values; the flag and the handlers are not compared.
  bool operator==(const BaseConfiguration& other) const;
  bool operator!=(const BaseConfiguration& other) const { return !(*this == other); }

  // The flash image, through the driver that flashDriverInstanceFactory supplies.
  int savePartToFlash(bool immanent, int sector, bool erase, uint32_t offset);
  int saveConfigToFlash();
  int saveToFlash() { return saveConfigToFlash(); }
  // A part is checked whole before any of its values is applied.
  bool restorePartFromFlash(bool apply, bool immanent, int sector, uint32_t offset, bool& newFormat, bool& partFlag);
  bool restoreFromFlash(bool& fromBackup, ConfigState& state, bool& complete);
  // The standard CRC-32 over 16-bit words, low byte first; 0 for no words.
  static uint32_t computeCrc32(const uint16_t* words, unsigned int wordCount);

protected:
  // A group that a subclass keeps a typed view of, which must stay the same object until the
  // configuration goes: clear keeps it, registerGroup refuses to replace it, and an assignment
  // copies the source's group of its id into it.
  virtual bool isGroupFixed(unsigned short groupId) const;

private:
  void copyGroupsFrom(const BaseConfiguration& source);
  void resetConfigurationVersion();

  std::map<unsigned short, std::unique_ptr<ParameterGroup>> groups;
  std::map<std::string, unsigned short> groupIdsByName;
  bool immanentDataOverwriteAllowed = false;
  std::unique_ptr<AbstractParameterAccessHandler> accessHandler;
};

} // namespace zent::configuration
