/* A plain C program over the library's C interface, the way a host program uses it.
 *   consumer short                             strings, registry, the error hook
 *   consumer sensors IP SERIAL IP SERIAL DIR   two simulated sensors reached over UDP that
 *                                              stream counts and door changes, recorded into
 *                                              a signal file in DIR
 * Exits with 0 when every check held; each failed check prints one line. */

#define _POSIX_C_SOURCE 200809L

#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "Vantel1.h"

static int failures = 0;

#define CHECK(condition)                                                   \
  do {                                                                     \
    if (!(condition)) {                                                    \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                          \
    }                                                                      \
  } while (0)

/* The text of a string handle in a caller buffer, as a host reads it. */
static const char* textOf(const zent_string* string, char* buffer, int32_t size) {
  int32_t length = string_length(string);
  if (length >= size) length = size - 1;
  string_read(string, buffer, length);
  return buffer;
}

/* A fresh result handle, read into buffer and freed. */
typedef zent_string* (*DriverText)(zent_string*, const zent_Driver*);
static const char* driverText(DriverText get, const zent_Driver* driver, char* buffer, int32_t size) {
  zent_string* result = string_new("");
  textOf(get(result, driver), buffer, size);
  string_delete(result);
  return buffer;
}

static int32_t lastCode = -1;
static char lastText[256];
static void onException(int32_t code, const zent_string* text) {
  lastCode = code;
  textOf(text, lastText, sizeof lastText);
}


/* What the callbacks of one sensor saw. They run on the driver's receive thread. */
typedef struct {
  atomic_int counts;
  atomic_int doors;
  atomic_int wrong;
} Live;

static void onCount(void* context, const zent_CountResult* record, uint32_t index, uint32_t count) {
  Live* live = context;
  /* The simulator counts single events of category 1, one more boarding than alighting. */
  const int right = index == 0 && count == 0 && lumo600_CountResult_getCategory(record) == 1 &&
                    lumo600_CountResult_isSingleEvent(record) &&
                    lumo600_CountResult_getBoarding(record) == lumo600_CountResult_getAlighting(record) + 1 &&
                    lumo600_PictureBoundData_getPictureNumber(record) > 0;
  if (!right) atomic_fetch_add(&live->wrong, 1);
  atomic_fetch_add(&live->counts, 1);
}

static void onDoor(void* context, const zent_DoorState* record, uint32_t index, uint32_t count) {
  Live* live = context;
  /* Door 1 of function area 1 opens and closes, both leaves alike. */
  const uint8_t left = lumo600_DoorState_getLeft(record);
  const int right = index == 0 && count == 0 && lumo600_DoorState_getDoor(record) == 1 &&
                    lumo600_DoorState_getFunctionArea(record) == 1 && left == lumo600_DoorState_getRight(record) &&
                    (left == 0 || left == 100);
  if (!right) atomic_fetch_add(&live->wrong, 1);
  atomic_fetch_add(&live->doors, 1);
}

/* Waits up to 10 s until both sensors have sent at least that many counts and door changes
 * since the marks. */
static int waitForLive(Live live[2], const int marks[2][2], int atLeast) {
  const struct timespec step = {0, 10 * 1000 * 1000};
  for (int round = 0; round < 1000; ++round) {
    int done = 1;
    for (int i = 0; i < 2; ++i) {
      done = done && atomic_load(&live[i].counts) - marks[i][0] >= atLeast &&
             atomic_load(&live[i].doors) - marks[i][1] >= atLeast;
    }
    if (done) return 1;
    nanosleep(&step, NULL);
  }
  return 0;
}

static zent_string* text(const char* value) { return string_new(value); }

static void shortPath(void) {
  char buffer[16];
  zent_string* abc = string_new("abc");
  CHECK(string_length(abc) == 3);
  memset(buffer, 'x', sizeof buffer);
  string_read(abc, buffer, 3);
  CHECK(memcmp(buffer, "abc\0x", 5) == 0);
  memset(buffer, 'x', sizeof buffer);
  string_read(abc, buffer, 5);
  CHECK(memcmp(buffer, "abc\0\0\0x", 7) == 0);
  memset(buffer, 'x', sizeof buffer);
  string_read(abc, buffer, -1);
  string_read(NULL, buffer, 3);
  CHECK(buffer[0] == 'x');
  CHECK(string_length(NULL) == 0);
  string_delete(abc);
  string_delete(NULL);

  zent_DriverManager* registry = drivers_DriverManager_getInstance();
  CHECK(registry != NULL && registry == drivers_DriverManager_getInstance());
  zent_enableNewUtp();

  /* A C caller cannot receive exceptions: the hook gets code and text, the function null. */
  CHECK(setZentExceptionHandler(onException) == NULL);
  zent_string* prefix = string_new("nosuchdriver");
  CHECK(drivers_DriverManager_getDriverFor(registry, prefix) == NULL);
  CHECK(lastCode == 0);
  CHECK(strcmp(lastText, "No driver registered for prefix nosuchdriver") == 0);
  CHECK(!drivers_DriverManager_isMnemonicKnown(registry, prefix));
  string_delete(prefix);
  lastCode = -1;
  CHECK(string_new(NULL) == NULL);
  CHECK(lastCode == 0 && lastText[0] != '\0');
  CHECK(setZentExceptionHandler(NULL) == onException);

  /* A configuration: groups and parameters by id and by name. */
  zent_Lumo600Configuration* configuration = configuration_Lumo600Configuration_new();
  CHECK(configuration_Lumo600Configuration_getGroupCount(configuration) == 17);
  zent_string* groupName = configuration_Lumo600Configuration_getGroupNameForId(string_new(""), configuration, 0x0500);
  CHECK(string_length(groupName) > 0);
  CHECK(configuration_Lumo600Configuration_getGroupIdForName(configuration, groupName) == 0x0500);
  zent_ParameterGroup* group = configuration_Lumo600Configuration_getWritableParameterGroup_1(configuration, 0x0500);
  const uint16_t id = configuration_ParameterGroup_getParamId(group, 0);
  zent_string* parameterName = configuration_ParameterGroup_getParamNameForId(string_new(""), group, id);
  CHECK(configuration_ParameterGroup_getParamIdForName(group, parameterName) == id);
  unsigned char byId[256], byName[256];
  const uint16_t size = configuration_Lumo600Configuration_getParameter_1(configuration, 0x0500, id, byId);
  CHECK(size > 0);
  CHECK(configuration_Lumo600Configuration_getParameter_2(configuration, groupName, parameterName, byName) == size);
  CHECK(memcmp(byId, byName, size) == 0);
  zent_string* unknown = string_new("no such group");
  CHECK(configuration_Lumo600Configuration_getGroupIdForName(configuration, unknown) == 0xFFFF);
  CHECK(configuration_Lumo600Configuration_getParameter_2(configuration, unknown, parameterName, byName) == 0);
  string_delete(unknown);
  string_delete(parameterName);
  string_delete(groupName);
  configuration_Lumo600Configuration_delete(configuration);

  /* A fresh mismatch record: both sides are configurations without groups. */
  zent_ConfigurationMismatches* mismatches = lumo600_Lumo600_ConfigurationMismatches_new();
  CHECK(configuration_Lumo600Configuration_getGroupCount(lumo600_Lumo600_ConfigurationMismatches_getUnknownToPc(mismatches)) == 0);
  CHECK(configuration_Lumo600Configuration_getGroupCount(lumo600_Lumo600_ConfigurationMismatches_getUnknownToSensor(mismatches)) == 0);
  lumo600_Lumo600_ConfigurationMismatches_delete(mismatches);
}

static void sensorPath(const char* ip1, const char* serial1, const char* ip2, const char* serial2, const char* dir) {
  char buffer[128];
  zent_Lumo600Configuration* configurations[2] = {NULL, NULL};
  zent_ConfigurationMismatches* mismatches[2] = {NULL, NULL};
  const char* ips[2] = {ip1, ip2};
  const char* serials[2] = {serial1, serial2};
  lastCode = -1;
  setZentExceptionHandler(onException);
  zent_DriverManager* registry = drivers_DriverManager_getInstance();
  zent_enableNewUtp();

  zent_Driver* udp = drivers_udp_UdpDriver_new();
  struct {
    const char* name;
    const char* value;
  } options[3] = {{"suppressGlobalBroadcast", "true"}, {"suppressLocalSubnetBroadcasts", "true"}, {"additionalHosts", ""}};
  char hosts[64];
  snprintf(hosts, sizeof hosts, "%s,%s", ip1, ip2);
  options[2].value = hosts;
  for (int i = 0; i < 3; ++i) {
    zent_string* name = string_new(options[i].name);
    zent_string* value = string_new(options[i].value);
    drivers_Driver_setOption(udp, name, value);
    string_delete(name);
    string_delete(value);
  }
  drivers_DriverManager_registerDriver(registry, udp, true);
  CHECK(drivers_Driver_isActive(udp));
  CHECK(strcmp(driverText(drivers_Driver_getUrlPrefix, udp, buffer, sizeof buffer), "udp") == 0);
  zent_DriverList* known = drivers_DriverManager_getKnownDrivers(registry);
  CHECK(drivers_DriverManager_DriverList_size(known) >= 1);

  /* The scan listens a fixed time: on a loaded machine a simulator may answer after it, and the
     scan is made again, up to three times. */
  zent_AddressList* found = drivers_Driver_performAddressScan(drivers_Driver_AddressList_new(), udp);
  for (int attempt = 2; attempt <= 3 && drivers_Driver_AddressList_size(found) < 2; ++attempt) {
    printf("the scan found %d of 2 sensors: scanning again (attempt %d of 3)\n", (int)drivers_Driver_AddressList_size(found),
           attempt);
    drivers_Driver_AddressList_delete(found);
    found = drivers_Driver_performAddressScan(drivers_Driver_AddressList_new(), udp);
  }
  CHECK(drivers_Driver_AddressList_size(found) == 2);

  zent_Lumo600* sensors[2] = {NULL, NULL};
  zent_Lumo600List* list = lumo600_Lumo600List_new();
  for (int i = 0; i < 2; ++i) {
    char expected[64];
    snprintf(expected, sizeof expected, "%s#1", ips[i]);
    zent_string* address = string_new(expected);
    drivers_Driver_enableAddress(udp, address);
    zent_Sensor* sensor = drivers_Driver_getSensor(udp, address);
    CHECK(sensor != NULL);
    sensors[i] = lumo600_Lumo600_new(sensor);
    CHECK(sensors[i] != NULL);
    lumo600_Lumo600List_push_back(list, sensors[i]);
    string_delete(address);

    /* The serial number by id, as the simulator has it. */
    char value[256];
    uint16_t length = 0;
    CHECK(lumo600_Lumo600_getConfigurationParameter(sensors[i], 0x0100, 0x0002, value, &length) == SENSOR_OK);
    CHECK(length >= strlen(serials[i]) && strncmp(value, serials[i], strlen(serials[i])) == 0);

    /* The whole configuration with its mismatch record, the serial number in it by id and by name. */
    zent_Lumo600Configuration* configuration = configurations[i] = configuration_Lumo600Configuration_new();
    mismatches[i] = lumo600_Lumo600_ConfigurationMismatches_new();
    CHECK(lumo600_Lumo600_readConfiguration_checkMismatch(sensors[i], configuration, mismatches[i]) == SENSOR_OK);
    char byId[256] = {0}, byName[256] = {0};
    CHECK(configuration_Lumo600Configuration_getParameter_1(configuration, 0x0100, 0x0002, byId) > 0);
    CHECK(strncmp(byId, serials[i], strlen(serials[i])) == 0);
    zent_string* groupName = configuration_Lumo600Configuration_getGroupNameForId(string_new(""), configuration, 0x0100);
    zent_string* parameterName = configuration_ParameterGroup_getParamNameForId(
        string_new(""), configuration_Lumo600Configuration_getParameterGroup_1(configuration, 0x0100), 0x0002);
    CHECK(configuration_Lumo600Configuration_getParameter_2(configuration, groupName, parameterName, byName) > 0);
    CHECK(memcmp(byId, byName, sizeof byId) == 0);
    string_delete(parameterName);
    string_delete(groupName);
    /* The debug texts of the configuration and of both sides of the record. */
    zent_string* text = configuration_Lumo600Configuration_createDebugInfoString(string_new(""), configuration);
    CHECK(string_length(text) > 0);
    CHECK(configuration_Lumo600Configuration_createDebugInfoString(
              text, lumo600_Lumo600_ConfigurationMismatches_getUnknownToPc(mismatches[i])) == text);
    CHECK(configuration_Lumo600Configuration_createDebugInfoString(
              text, lumo600_Lumo600_ConfigurationMismatches_getUnknownToSensor(mismatches[i])) == text);
    string_delete(text);
  }
  for (int i = 0; i < drivers_Driver_AddressList_size(found); ++i) {
    zent_string* address = drivers_Driver_AddressList_at(string_new(""), found, i);
    textOf(address, buffer, sizeof buffer);
    CHECK(strstr(buffer, "#1") != NULL);
    string_delete(address);
  }
  drivers_Driver_AddressList_delete(found);

  /* Sensor information: one library-owned record, holding the last sensor's values. */
  zent_SensorInfo* info = NULL;
  for (int i = 0; i < 2; ++i) {
    zent_SensorInfo* current = lumo600_Lumo600_getSensorInfo(sensors[i], false);
    CHECK(current != NULL && (info == NULL || current == info));
    info = current;
    zent_string* serial = lumo600_SensorInfo_getSerial(string_new(""), info);
    textOf(serial, buffer, sizeof buffer);
    CHECK(strcmp(buffer, serials[i]) == 0);
    string_delete(serial);
  }
  CHECK(lumo600_Lumo600List_size(list) == 2);
  CHECK(lumo600_Lumo600List_at(list, 1) == sensors[1]);

  zent_SensorGroupList* groups = drivers_Driver_groupSensors(NULL, list);
  int32_t grouped = 0;
  for (int32_t g = 0; g < drivers_Driver_SensorGroupList_size(groups); ++g) {
    zent_SensorGroup* group = drivers_Driver_SensorGroupList_at(groups, g);
    CHECK(lumo600_SensorGroup_getMasterSensor(group) != NULL);
    CHECK(lumo600_SensorGroup_getSlaveSensor(group, (uint32_t)lumo600_SensorGroup_getSlaveCount(group)) == NULL);
    grouped += 1 + lumo600_SensorGroup_getSlaveCount(group);
    lumo600_SensorGroup_delete(group);
  }
  CHECK(grouped == 2);

  /* Door and count requests: the packed records cross in both directions. */
  for (int i = 0; i < 2; ++i) {
    uint8_t left = 0, right = 0;
    CHECK(lumo600_DoorController_setDoorState(sensors[i], 1, 2, 100, 50) == SENSOR_OK);
    CHECK(lumo600_DoorController_getDoorState(sensors[i], 1, 2, &left, &right) == SENSOR_OK);
    CHECK(left == 100 && right == 50);
    zent_CountList* counts = lumo600_CounterController_CountList_new();
    const lumo600_CategoryCounts sent[2] = {{2, 0x0102, 7}, {1, 3, 0x0405}};
    for (int k = 0; k < 2; ++k) lumo600_CounterController_CountList_push_back(counts, &sent[k]);
    CHECK(lumo600_CounterController_setCountResults(sensors[i], 1, 'T', 1, counts) == SENSOR_OK);
    CHECK(lumo600_CounterController_getCountResults(sensors[i], 1, 'T', false, 255, counts) == SENSOR_OK);
    CHECK(lumo600_CounterController_CountList_size(counts) == 2);
    for (int k = 0; k < 2; ++k) {
      const lumo600_CategoryCounts got = lumo600_CounterController_CountList_at(counts, k);
      CHECK(got.categoryId == sent[k].categoryId && got.boarding == sent[k].boarding && got.alighting == sent[k].alighting);
    }
    lumo600_CounterController_CountList_delete(counts);
  }

  /* Live data through callbacks: counts and door changes of both sensors, index and count 0. */
  static Live live[2];
  zent_CountResultSinkCallbackAdapter* countAdapters[2];
  zent_DoorStateSinkCallbackAdapter* doorAdapters[2];
  int marks[2][2] = {{0, 0}, {0, 0}};
  for (int i = 0; i < 2; ++i) {
    countAdapters[i] = lumo600_CountResultSinkCallbackAdapter_new(onCount, &live[i]);
    doorAdapters[i] = lumo600_DoorStateSinkCallbackAdapter_new(onDoor, &live[i]);
    CHECK(countAdapters[i] != NULL && doorAdapters[i] != NULL);
    lumo600_CountResultSinkCallbackAdapter_attachSource(countAdapters[i], sensors[i]);
    lumo600_DoorStateSinkCallbackAdapter_attachSource(doorAdapters[i], sensors[i]);
  }
  CHECK(waitForLive(live, (const int(*)[2])marks, 2));

  /* A recording of both sensors into one file: the first sensor's recorder makes it, the
   * second's is built on it. The name holds a-umlaut, as UTF-8. */
  char path[512];
  snprintf(path, sizeof path, "%s/ride-\xc3\xa4.uff", dir);
  uff_UffRecorder_enableUtf8();
  zent_string* strings[5] = {text(path), text("consumer"), text("1.0"), text("tester"), text("depot")};
  zent_UffRecorder* recorders[2];
  recorders[0] = uff_UffRecorder_new(strings[0], strings[1], strings[2], strings[3], strings[4],
                                     lumo600_SensorInfoProvider_assignLumo600(sensors[0]));
  CHECK(recorders[0] != NULL);
  recorders[1] = uff_UffRecorder_newExisting(recorders[0], lumo600_SensorInfoProvider_assignLumo600(sensors[1]));
  CHECK(recorders[1] != NULL);
  zent_DataSourceInfoList* sources = lumo600_InstallationModeController_DataSourceInfoList_new();
  for (int i = 0; i < 2; ++i) {
    uff_UffRecorder_attachAll(recorders[i], sensors[i]);
    CHECK(uff_UffRecorder_writeSensorConfiguration_Mismatch(recorders[i], (uint8_t)(i + 1), configurations[i], mismatches[i]));
    CHECK(uff_UffRecorder_saveDataSourceInfos(recorders[i], (uint8_t)(i + 1), sources));
    CHECK(uff_UffRecorder_writeInitialDoorState(recorders[i], 1, 0, 0));
  }
  lumo600_InstallationModeController_DataSourceInfoList_delete(sources);
  for (int i = 0; i < 2; ++i) {
    marks[i][0] = atomic_load(&live[i].counts);
    marks[i][1] = atomic_load(&live[i].doors);
    uff_UffRecorder_startRecording(recorders[i], 0, 0);
  }
  CHECK(waitForLive(live, (const int(*)[2])marks, 3));
  for (int i = 0; i < 2; ++i) {
    uff_UffRecorder_stopRecording(recorders[i]);
    CHECK(uff_UffRecorder_waitForEndOfRecording(recorders[i], 1000));
  }
  /* The further sensor's recorder goes first; the first recorder's close finishes the file and
   * tells whether it was written whole. */
  CHECK(uff_UffRecorder_close(recorders[1]));
  CHECK(uff_UffRecorder_close(recorders[0]));
  CHECK(uff_UffRecorder_getDroppedCount(recorders[0]) == 0);
  uff_UffRecorder_delete(recorders[1]);
  uff_UffRecorder_delete(recorders[0]);
  for (int i = 0; i < 5; ++i) string_delete(strings[i]);

  /* The file read back: both sensors, the first sensor's door states (the initial one and
   * the changes) and counting events (those of a further sensor's recorder leave no trace),
   * and each sensor's configuration with its serial number. A datum that came just before its
   * recorder started is not in the file. */
  zent_UffDecoder* decoder = uff_UffDecoder_new();
  CHECK(uff_UffDecoder_getSensorCount(decoder) == 0 && uff_UffDecoder_getSingleApcEventCount(decoder) == 0);
  uff_UffDecoder_enableUtf8();
  zent_string* recordedPath = text(path);
  CHECK(uff_UffDecoder_open(decoder, recordedPath));
  string_delete(recordedPath);
  CHECK(uff_UffDecoder_getSensorCount(decoder) == 2);
  CHECK(uff_UffDecoder_getDoorStateCount(decoder) >= 1 + 2);
  CHECK(uff_UffDecoder_getSingleApcEventCount(decoder) >= 2);
  for (int i = 0; i < 2; ++i) {
    zent_Lumo600Configuration* replayed = configuration_Lumo600Configuration_new();
    CHECK(uff_UffDecoder_hasSensorConfiguration(decoder, (uint8_t)(i + 1)));
    CHECK(uff_UffDecoder_readSensorConfiguration(decoder, (uint8_t)(i + 1), replayed));
    char serial[256] = {0};
    CHECK(configuration_Lumo600Configuration_getParameter_1(replayed, 0x0100, 0x0002, serial) > 0);
    CHECK(strncmp(serial, serials[i], strlen(serials[i])) == 0);
    configuration_Lumo600Configuration_delete(replayed);
  }
  uff_UffDecoder_close(decoder);
  uff_UffDecoder_delete(decoder);

  /* Detached adapters hear nothing more; one of each pair is deleted while still attached. */
  lumo600_CountResultSinkCallbackAdapter_detach(countAdapters[0]);
  lumo600_DoorStateSinkCallbackAdapter_detach(doorAdapters[0]);
  for (int i = 0; i < 2; ++i) {
    lumo600_CountResultSinkCallbackAdapter_delete(countAdapters[i]);
    lumo600_DoorStateSinkCallbackAdapter_delete(doorAdapters[i]);
  }
  const int heard[2] = {atomic_load(&live[0].counts), atomic_load(&live[1].counts)};
  const struct timespec pause = {0, 200 * 1000 * 1000};
  nanosleep(&pause, NULL);
  for (int i = 0; i < 2; ++i) {
    CHECK(atomic_load(&live[i].counts) == heard[i]);
    CHECK(atomic_load(&live[i].wrong) == 0);
  }
  remove(path);
  for (int i = 0; i < 2; ++i) {
    lumo600_Lumo600_ConfigurationMismatches_delete(mismatches[i]);
    configuration_Lumo600Configuration_delete(configurations[i]);
  }

  /* Sensor objects go before their addresses and the driver. */
  lumo600_Lumo600List_delete(list);
  for (int i = 0; i < 2; ++i) lumo600_Lumo600_delete(sensors[i]);
  drivers_Driver_disableAllAddresses(udp);
  drivers_DriverManager_unregisterDriver(registry, udp, true);
  CHECK(!drivers_DriverManager_isValid(registry, udp));
  drivers_udp_UdpDriver_delete(udp);
  CHECK(lastCode == -1);
  if (lastCode != -1) fprintf(stderr, "library error %d: %s\n", (int)lastCode, lastText);
  setZentExceptionHandler(NULL);
}

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "short") == 0) {
    shortPath();
  } else if (argc == 7 && strcmp(argv[1], "sensors") == 0) {
    shortPath();
    sensorPath(argv[2], argv[3], argv[4], argv[5], argv[6]);
  } else {
    fprintf(stderr, "usage: consumer short | consumer sensors IP SERIAL IP SERIAL DIR\n");
    return 2;
  }
  if (failures != 0) fprintf(stderr, "%d checks failed\n", failures);
  return failures == 0 ? 0 : 1;
}
