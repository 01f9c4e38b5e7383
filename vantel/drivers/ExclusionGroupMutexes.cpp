/*
 * Maps each driver to the mutex of its exclusion group, so drivers that report the same group name
 * exclude one another. getMutex remembers the answer by object address, so forgetDriver must run
 * before that address is reused.
 */
#include "vantel/drivers/ExclusionGroupMutexes.h"

#include "vantel/drivers/Driver.h"
#include "vantel/runtime/Lock.h"

namespace zent::drivers {

using synchronization::Lock;
using synchronization::Mutex;

ExclusionGroupMutexes& ExclusionGroupMutexes::processWide() {
  static auto* const instance = new ExclusionGroupMutexes();
  return *instance;
}

Mutex* ExclusionGroupMutexes::getMutex(const Driver& driver) {
  Lock lock(mutex);
  if (auto known = driverGroups.find(&driver); known != driverGroups.end()) return known->second;
  auto& group = groupMutexes[driver.getExclusionGroupName()];
  // Empty only when the group name is new.
  if (!group) group = std::make_unique<Mutex>();
  driverGroups[&driver] = group.get();
  return group.get();
}

void ExclusionGroupMutexes::forgetDriver(const Driver& driver) {
  Lock lock(mutex);
  driverGroups.erase(&driver);
}

} // namespace zent::drivers
