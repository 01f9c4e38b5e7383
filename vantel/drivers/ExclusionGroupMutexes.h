#pragma once

#include <map>
#include <memory>
#include <string>

#include "vantel/runtime/Mutex.h"

namespace zent::drivers {

class Driver;

// One mutex per exclusion group name, handed to every driver whose exclusion group has that
// name (the UDP and Nolf drivers share one). The mutexes live as long as the process.
class ExclusionGroupMutexes {
public:
  ExclusionGroupMutexes() = default;
  ExclusionGroupMutexes(const ExclusionGroupMutexes&) = delete;
  ExclusionGroupMutexes& operator=(const ExclusionGroupMutexes&) = delete;

  // The process-wide set, never destroyed, so drivers of static storage can still leave it.
  static ExclusionGroupMutexes& processWide();

  // Made on first request for the group; the answer for a driver object is kept.
  synchronization::Mutex* getMutex(const Driver& driver);
  // Drops what was kept for a driver object, so that another driver made later at the same
  // address asks for its own group.
  void forgetDriver(const Driver& driver);

private:
  synchronization::Mutex mutex;
  std::map<std::string, std::unique_ptr<synchronization::Mutex>> groupMutexes;
  std::map<const Driver*, synchronization::Mutex*> driverGroups;
};

} // namespace zent::drivers
