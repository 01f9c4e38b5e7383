/*
 * Scans a driver for sensors, has the library group them, and turns the groups into the program's
 * parallel lists of sensor data, URLs and group numbers. GetSensorGroupsOfDriver does this in two
 * phases, grouping and reading, and uses the two Read functions to copy library records into plain
 * structs. The library objects live only for the duration of that call: groups are deleted first,
 * then the sensor objects they refer to. Failures are reported by a false result with an error
 * number.
 */
#include <algorithm>
#include <exception>

#include "pendlor/sensorbridge/UnitTavoVantelSensorData.h"

namespace pendlor::sensorbridge {

// The record is cleared before the null check, so a failed read leaves no values of an earlier
// group behind.
bool ReadVantelSensorGroupInfo(const zent_SensorGroup* group, TVantelSensorGroupInfo& info) {
  info = {};
  if (group == nullptr) return false;
  info.SensorCount = lumo600_SensorGroup_getSensorCount(group);
  info.SlaveCount = lumo600_SensorGroup_getSlaveCount(group);
  info.Description = VantelObjectText(lumo600_SensorGroup_getDescription, group);
  info.Location = VantelObjectText(lumo600_SensorGroup_getLocation, group);
  info.SubLocation = VantelObjectText(lumo600_SensorGroup_getSubLocation, group);
  info.GroupNumber = lumo600_SensorGroup_getGroupNumber(group);
  info.FunctionArea = lumo600_SensorGroup_getFunctionArea(group);
  info.DoorNumber = lumo600_SensorGroup_getDoorNumber(group);
  return true;
}

// Fails for a null sensor as well as for one without an info record; in both cases info holds
// defaults. The texts are copied into info, and the record itself is not deleted here.
bool ReadVantelSensorInfo(zent_Lumo600* sensor, TVantelSensorInfo& info) {
  info = {};
  if (sensor == nullptr) return false;
  const zent_SensorInfo* record = lumo600_Lumo600_getSensorInfo(sensor, false);
  if (record == nullptr) return false;
  info.DriverName = VantelObjectText(lumo600_SensorInfo_getDriverName, record);
  info.DriverVersion = VantelObjectText(lumo600_SensorInfo_getDriverVersion, record);
  info.TypeName = VantelObjectText(lumo600_SensorInfo_getTypeName, record);
  info.IconName = VantelObjectText(lumo600_SensorInfo_getIconName, record);
  info.Serial = VantelObjectText(lumo600_SensorInfo_getSerial, record);
  info.Url = VantelObjectText(lumo600_SensorInfo_getUrl, record);
  info.FirmwareName = VantelObjectText(lumo600_SensorInfo_getFirmwareName, record);
  info.FirmwareTimestamp = VantelObjectText(lumo600_SensorInfo_getFirmwareTimestamp, record);
  info.FirmwareVersion = VantelObjectText(lumo600_SensorInfo_getFirmwareVersion, record);
  info.Location = VantelObjectText(lumo600_SensorInfo_getLocation, record);
  info.Usage = VantelObjectText(lumo600_SensorInfo_getUsage, record);
  // Only the low byte is kept, so 0x0102 would become 2. The value later serves as the sensor's
  // OwnAddr.
  info.GroupIndex = static_cast<uint8_t>(lumo600_SensorInfo_getGroupIndex(record) & 0xFF);
  info.FunctionArea = lumo600_SensorInfo_getFunctionArea(record);
  info.DoorNumber = lumo600_SensorInfo_getDoorNumber(record);
  return true;
}

namespace {

// The sensor objects of one grouping; they go when the grouping is read.
struct GroupingSensors {
  // Owning pointers. The destructor deletes them on every way out of GetSensorGroupsOfDriver,
  // early returns included.
  std::vector<zent_Lumo600*> objects;
  ~GroupingSensors() {
    for (zent_Lumo600* object : objects) lumo600_Lumo600_delete(object);
  }
};

// Every group of the library's list is the caller's; a null entry makes the grouping fail.
bool deleteGroups(const zent_SensorGroupList* groups) {
  // A null entry is noted but does not end the loop, so the groups after it are still deleted. A
  // null list counts as empty and gives true.
  bool ok = true;
  const int32_t count = groups != nullptr ? drivers_Driver_SensorGroupList_size(groups) : 0;
  for (int32_t g = 0; g < count; ++g) {
    zent_SensorGroup* group = drivers_Driver_SensorGroupList_at(groups, g);
    if (group == nullptr) ok = false;
    else lumo600_SensorGroup_delete(group);
  }
  return ok;
}

} // namespace

// The outputs are cleared before anything can fail, and errorNo is written only on failure. After
// a failure in the reading phase the lists may hold part of the result, so callers must go by the
// returned value.
bool GetSensorGroupsOfDriver(zent_Driver* driver, int32_t& groupCount, TVantelGroupSensorCounts& groupSensorCounts,
                             int32_t& errorNo, TVantelSensorGroupIdxList& groupIdxList,
                             TVantelSensorDataList& sensorDataList, TVantelSensorURLList& urlList,
                             int32_t& sensorCount) {
  groupCount = 0;
  sensorCount = 0;
  groupSensorCounts.clear();
  groupIdxList.clear();
  sensorDataList.clear();
  urlList.clear();
  if (driver == nullptr) {
    errorNo = ErrDriverNotAssigned;
    return false;
  }
  // Declared ahead of the library lists and outside the try blocks, so the sensor objects outlive
  // both the list that names them and the groups.
  GroupingSensors sensors;
  // Also outside the try block, because the handler has to reach groups that were made before the
  // exception.
  const zent_SensorGroupList* groups = nullptr;
  try {
    TVantelAddressList addresses(VantelCalls().AddressList_new());
    (void)drivers_Driver_performAddressScan(addresses.get(), driver);
    TVantelLumo600List list(VantelCalls().Lumo600List_new());
    if (!list) {
      errorNo = ErrNoSensorObjectList;
      return false;
    }
    // Without an address list no sensor is looked up, and the grouping runs on an empty list.
    const int32_t count = addresses ? drivers_Driver_AddressList_size(addresses.get()) : 0;
    // The driver is asked again before each address, so the loop ends once it is no longer active.
    for (int32_t i = 0; i < count && drivers_Driver_isActive(driver); ++i) {
      // Starts as an empty library string that AddressList_at fills with the address.
      TVantelString address(string_new(""));
      (void)drivers_Driver_AddressList_at(address.get(), addresses.get(), i);
      drivers_Driver_enableAddress(driver, address.get());
      zent_Sensor* sensor = drivers_Driver_getSensor(driver, address.get());
      zent_Lumo600* object = sensor != nullptr ? lumo600_Lumo600_new(sensor) : nullptr;
      // The first address without a sensor object ends the search, but the objects found so far
      // are still grouped: if the third of five fails, two go on.
      if (object == nullptr) break;
      sensors.objects.push_back(object);
      lumo600_Lumo600List_push_back(list.get(), object);
    }
    groups = drivers_Driver_groupSensors(driver, list.get());
    groupCount = groups != nullptr ? drivers_Driver_SensorGroupList_size(groups) : 0;
  } catch (...) {
    errorNo = ErrGrouping;
    // A second exception during the cleanup must not leave the function, which reports ErrGrouping
    // either way.
    try {
      if (groups != nullptr) (void)deleteGroups(groups);
    } catch (...) {
      // The grouping has failed already.
    }
    return false;
  }
  if (groups == nullptr) {
    errorNo = ErrNoGroupList;
    return false;
  }
  bool ok = true;
  try {
    groupSensorCounts.assign(static_cast<size_t>(groupCount), 0);
    for (int32_t g = 0; g < groupCount && ok; ++g) {
      const zent_SensorGroup* group = drivers_Driver_SensorGroupList_at(groups, g);
      TVantelSensorGroupInfo groupInfo;
      if (!ReadVantelSensorGroupInfo(group, groupInfo)) {
        errorNo = ErrNoGroup;
        ok = false;
        break;
      }
      groupSensorCounts[static_cast<size_t>(g)] = groupInfo.SensorCount;
      // The master comes first and the slaves follow in the library's order, which fixes the order
      // of the entries within a group.
      std::vector<zent_Lumo600*> members{lumo600_SensorGroup_getMasterSensor(group)};
      for (int32_t s = 0; s < groupInfo.SlaveCount; ++s)
        members.push_back(lumo600_SensorGroup_getSlaveSensor(group, static_cast<uint32_t>(s)));
      // The three lists grow together so that one index means the same sensor in each. With 3
      // entries present and a group of 4, the new ones are 3 to 6. A negative sensor count adds
      // none.
      const size_t first = sensorDataList.size();
      const size_t grown = first + static_cast<size_t>(std::max<int32_t>(groupInfo.SensorCount, 0));
      sensorDataList.resize(grown);
      urlList.resize(grown);
      groupIdxList.resize(grown);
      // Both bounds are needed because the member list comes from the slave count and the space
      // from the sensor count. With 3 sensors reported but one slave, two entries are filled and
      // the third keeps its defaults, with SensorInfoKnown false.
      for (size_t m = 0; m < members.size() && first + m < grown; ++m) {
        TVantelSensorInfo info;
        // The break leaves only the member loop; the cleared ok then ends the loop over the
        // groups.
        if (!ReadVantelSensorInfo(members[m], info)) {
          errorNo = ErrNoSensorObject;
          ok = false;
          break;
        }
        // The reference stays valid because the list was resized before this loop and does not
        // grow inside it.
        TSensorData& data = sensorDataList[first + m];
        data.ProductName = info.TypeName;
        data.DeviceNumberStr = info.Serial;
        data.FirmwareName = info.FirmwareName + u" " + info.FirmwareVersion;
        data.OwnAddr = info.GroupIndex;
        data.GatewayAddr = 1;
        data.FASenCnt = static_cast<uint8_t>(groupInfo.SensorCount);
        data.FAAddr = groupInfo.FunctionArea;
        data.DoorAddr = groupInfo.DoorNumber;
        data.SensorInfoKnown = true;
        urlList[first + m] = info.Url;
        groupIdxList[first + m] = groupInfo.GroupNumber;
      }
    }
    // After an early stop this still counts the entries made so far, including those not filled.
    sensorCount = static_cast<int32_t>(sensorDataList.size());
  } catch (...) {
    errorNo = ErrReadGroups;
    ok = false;
  }
  // Runs after a failed read too, since the groups must be deleted in any case. Its own try block
  // turns an exception here into ErrReadGroups, replacing an earlier error number.
  try {
    // First the groups, then the sensor objects that they name.
    if (!deleteGroups(groups)) ok = false;
  } catch (...) {
    errorNo = ErrReadGroups;
    ok = false;
  }
  // The sensor objects are deleted on return, after the groups that refer to them.
  return ok;
}

} // namespace pendlor::sensorbridge
