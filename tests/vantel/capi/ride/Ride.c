/* A test ride through the C interface of the installed library, against the sensor simulator
 * run as a program of its own: three sensors behind two loopback addresses, found by a scan,
 * read out, switched into installation mode while counts and door changes stream, recorded
 * into a signal file that is read back, and torn down as a host program does it.
 *   ride SENSORSIM DIR
 * Exits with 0 when every check held; each failed check prints one line. */

#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stddef.h>
#include <spawn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "Vantel1.h"

extern char** environ;

static int failures = 0;

#define CHECK(condition)                                                            \
  do {                                                                              \
    if (!(condition)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                                   \
    }                                                                               \
  } while (0)

enum { SENSORS = 3, PICTURE_LIMIT = 8 };
static const char* const ips[2] = {"127.0.10.21", "127.0.10.22"};
/* Two sensors behind the first address, one group, counting categories 1 and 2 at door 1 of
 * function area 2; the third, from a file, at door 2 of function area 2 with its own firmware. */
static const char* const addresses[SENSORS] = {"127.0.10.21#1", "127.0.10.21#2", "127.0.10.22#1"};
static const char* const serials[SENSORS] = {"RIDE-1", "RIDE-2", "SN-RIDE-3"};
static const char* const firmware[SENSORS] = {"3.1.0", "3.1.0", "3.2.7"};
static const uint16_t doors[SENSORS] = {1, 1, 2};

/* ---- the simulator ---- */

static pid_t simulator = -1;
static int simulatorOutput = -1;

/* Starts the simulator and waits up to 10 s for its line "sensorsim: running". */
static int startSimulator(const char* program, const char* optionFile) {
  int channel[2];
  if (pipe(channel) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, channel[0]);
  char* const argv[] = {(char*)program, "--udp", (char*)ips[0], "--sensors", "2:RIDE", "--function-area", "2:1",
                        "--categories", "1,2", "--stream", "counts:40", "--stream", "doors:120", "--group", "1,2",
                        "--file", (char*)optionFile, NULL};
  const int spawned = posix_spawn(&simulator, program, &actions, NULL, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(channel[1]);
  simulatorOutput = channel[0];
  if (spawned != 0) {
    fprintf(stderr, "cannot start %s: %s\n", program, strerror(spawned));
    simulator = -1;
    return 0;
  }
  char seen[4096];
  size_t length = 0;
  for (int round = 0; round < 100; ++round) {
    struct pollfd wait = {simulatorOutput, POLLIN, 0};
    if (poll(&wait, 1, 100) <= 0) continue;
    const ssize_t got = read(simulatorOutput, seen + length, sizeof seen - 1 - length);
    if (got <= 0) break;
    length += (size_t)got;
    seen[length] = '\0';
    if (strstr(seen, "sensorsim: running\n") != NULL) return 1;
    if (length == sizeof seen - 1) break;
  }
  fprintf(stderr, "the simulator did not start: %s\n", length > 0 ? seen : "(no output)");
  return 0;
}

/* Stops the simulator by its pid; 0 when it ended otherwise than by its normal exit. */
static int stopSimulator(void) {
  if (simulator <= 0) return 0;
  kill(simulator, SIGTERM);
  int status = 0;
  while (waitpid(simulator, &status, 0) < 0 && errno == EINTR) {
  }
  simulator = -1;
  close(simulatorOutput);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/* ---- what the callbacks see; they run on the driver's receive thread ---- */

typedef struct {
  int sensor;
  atomic_int counts;
  atomic_int categoryOne;
  atomic_int categoryTwo;
  atomic_int doors;
  atomic_int pictures;
  atomic_uint lastPicture;
  atomic_int on;
  atomic_int off;
  atomic_int wrong;
} Live;

static Live live[SENSORS];

static void onCount(void* context, const zent_CountResult* record, uint32_t index, uint32_t count) {
  Live* l = context;
  const uint16_t category = lumo600_CountResult_getCategory(record);
  if (index != 0 || count != 0 || !lumo600_CountResult_isSingleEvent(record) ||
      lumo600_CountResult_getBoarding(record) != lumo600_CountResult_getAlighting(record) + 1) {
    atomic_fetch_add(&l->wrong, 1);
  }
  if (category == 1) atomic_fetch_add(&l->categoryOne, 1);
  if (category == 2) atomic_fetch_add(&l->categoryTwo, 1);
  atomic_fetch_add(&l->counts, 1);
}

static void onDoor(void* context, const zent_DoorState* record, uint32_t index, uint32_t count) {
  Live* l = context;
  const uint8_t left = lumo600_DoorState_getLeft(record);
  if (index != 0 || count != 0 || lumo600_DoorState_getFunctionArea(record) != 2 ||
      lumo600_DoorState_getDoor(record) != doors[l->sensor] || left != lumo600_DoorState_getRight(record) ||
      (left != 0 && left != 100)) {
    atomic_fetch_add(&l->wrong, 1);
  }
  atomic_fetch_add(&l->doors, 1);
}

static void onPicture(void* context, const zent_Picture* record, uint32_t index, uint32_t count) {
  Live* l = context;
  const uint32_t number = lumo600_Picture_getPictureNumber(record);
  /* Pictures of one run come in order, counted from 0, with the run's limit; every pixel is
   * one of 12 bits. */
  const uint16_t* pixels = lumo600_Picture_getPicture(record);
  int pixelsRight = pixels != NULL;
  for (int i = 0; pixelsRight && i < 1000; ++i) pixelsRight = pixels[i] <= 0x0FFF;
  if (number <= atomic_load(&l->lastPicture) || index != (uint32_t)atomic_load(&l->pictures) ||
      count != PICTURE_LIMIT || !pixelsRight) {
    atomic_fetch_add(&l->wrong, 1);
  }
  atomic_store(&l->lastPicture, number);
  atomic_fetch_add(&l->pictures, 1);
}

static void onInstallationState(void* context, bool on) {
  Live* l = context;
  atomic_fetch_add(on ? &l->on : &l->off, 1);
}

/* Waits up to 10 s until the field of every sensor has reached at least its mark plus more. */
static int waitFor(size_t field, const int marks[SENSORS], int more) {
  const struct timespec step = {0, 10 * 1000 * 1000};
  for (int round = 0; round < 1000; ++round) {
    int done = 1;
    for (int i = 0; i < SENSORS; ++i) {
      const atomic_int* value = (const atomic_int*)((const char*)&live[i] + field);
      done = done && atomic_load(value) >= marks[i] + more;
    }
    if (done) return 1;
    nanosleep(&step, NULL);
  }
  return 0;
}

/* ---- helpers ---- */

static int32_t lastCode = -1;
static char lastText[256];

static const char* textOf(const zent_string* string, char* buffer, int32_t size) {
  int32_t length = string_length(string);
  if (length >= size) length = size - 1;
  string_read(string, buffer, length);
  buffer[length] = '\0';
  return buffer;
}

static void onException(int32_t code, const zent_string* text) {
  lastCode = code;
  textOf(text, lastText, sizeof lastText);
}

typedef zent_string* (*InfoText)(zent_string*, const zent_SensorInfo*);
static int infoIs(InfoText get, const zent_SensorInfo* info, const char* expected) {
  char buffer[256];
  zent_string* result = get(string_new(""), info);
  textOf(result, buffer, sizeof buffer);
  string_delete(result);
  if (strcmp(buffer, expected) != 0) fprintf(stderr, "  \"%s\" where \"%s\" was expected\n", buffer, expected);
  return strcmp(buffer, expected) == 0;
}

static void setOption(zent_Driver* driver, const char* name, const char* value) {
  zent_string* key = string_new(name);
  zent_string* text = string_new(value);
  drivers_Driver_setOption(driver, key, text);
  string_delete(key);
  string_delete(text);
}

static uint16_t word(const unsigned char* bytes) { return (uint16_t)(bytes[0] | bytes[1] << 8); }

/* ---- the ride ---- */

static void ride(const char* dir) {
  setZentExceptionHandler(onException);
  zent_enableNewUtp();
  zent_DriverManager* registry = drivers_DriverManager_getInstance();

  /* The driver reaches the simulator by unicast only. */
  zent_Driver* udp = drivers_udp_UdpDriver_new();
  char hosts[64];
  snprintf(hosts, sizeof hosts, "%s,%s", ips[0], ips[1]);
  setOption(udp, "suppressGlobalBroadcast", "true");
  setOption(udp, "suppressLocalSubnetBroadcasts", "true");
  setOption(udp, "additionalHosts", hosts);
  drivers_DriverManager_registerDriver(registry, udp, true);
  CHECK(drivers_Driver_isActive(udp));

  /* The scan finds the three sensors. A scan waits a fixed time for answers, so on a loaded
     machine one can come late: scan again, a bounded number of times. */
  zent_AddressList* found = drivers_Driver_performAddressScan(drivers_Driver_AddressList_new(), udp);
  for (int again = 0; again < 4 && drivers_Driver_AddressList_size(found) < SENSORS; ++again) {
    drivers_Driver_AddressList_delete(found);
    found = drivers_Driver_performAddressScan(drivers_Driver_AddressList_new(), udp);
  }
  CHECK(drivers_Driver_AddressList_size(found) == SENSORS);
  int seen = 0;
  for (int32_t k = 0; k < drivers_Driver_AddressList_size(found); ++k) {
    char buffer[64];
    zent_string* address = drivers_Driver_AddressList_at(string_new(""), found, k);
    textOf(address, buffer, sizeof buffer);
    string_delete(address);
    for (int i = 0; i < SENSORS; ++i) {
      if (strcmp(buffer, addresses[i]) == 0) seen |= 1 << i;
    }
  }
  CHECK(seen == (1 << SENSORS) - 1);
  drivers_Driver_AddressList_delete(found);

  /* Sensor objects, their information and configuration. */
  zent_Lumo600* sensors[SENSORS];
  zent_Lumo600List* list = lumo600_Lumo600List_new();
  zent_Lumo600Configuration* configurations[SENSORS];
  for (int i = 0; i < SENSORS; ++i) {
    zent_string* address = string_new(addresses[i]);
    drivers_Driver_enableAddress(udp, address);
    sensors[i] = lumo600_Lumo600_new(drivers_Driver_getSensor(udp, address));
    string_delete(address);
    CHECK(sensors[i] != NULL);
    lumo600_Lumo600List_push_back(list, sensors[i]);

    const zent_SensorInfo* info = lumo600_Lumo600_getSensorInfo(sensors[i], true);
    CHECK(info != NULL);
    CHECK(infoIs(lumo600_SensorInfo_getSerial, info, serials[i]));
    CHECK(infoIs(lumo600_SensorInfo_getTypeName, info, "LUMO600-E 3"));
    CHECK(infoIs(lumo600_SensorInfo_getFirmwareVersion, info, firmware[i]));
    CHECK(lumo600_SensorInfo_getFunctionArea(info) == 2);
    CHECK(lumo600_SensorInfo_getDoorNumber(info) == doors[i]);

    /* The whole configuration, then one value written and read back. */
    zent_ConfigurationMismatches* mismatches = lumo600_Lumo600_ConfigurationMismatches_new();
    configurations[i] = configuration_Lumo600Configuration_new();
    CHECK(lumo600_Lumo600_readConfiguration_checkMismatch(sensors[i], configurations[i], mismatches) == SENSOR_OK);
    lumo600_Lumo600_ConfigurationMismatches_delete(mismatches);
    unsigned char value[256] = {0};
    CHECK(configuration_Lumo600Configuration_getParameter_1(configurations[i], 0x0100, 0x0002, value) > 0);
    CHECK(strcmp((const char*)value, serials[i]) == 0);
    CHECK(configuration_Lumo600Configuration_getParameter_1(configurations[i], 0x0700, 0x0100, value) == 2);
    CHECK(word(value) == 2);
    const char delay[2] = {(char)0xFA, 0x00};
    const uint16_t delayLength = 2;
    CHECK(lumo600_Lumo600_setConfigurationParameter(sensors[i], 0x0800, 0x0101, delay, &delayLength) == SENSOR_OK);
    char readBack[256];
    uint16_t length = 0;
    CHECK(lumo600_Lumo600_getConfigurationParameter(sensors[i], 0x0800, 0x0101, readBack, &length) == SENSOR_OK);
    CHECK(length == 2 && memcmp(readBack, delay, 2) == 0);

    /* A door set and read back. */
    uint8_t left = 0, right = 0;
    CHECK(lumo600_DoorController_setDoorState(sensors[i], 2, doors[i], 100, 50) == SENSOR_OK);
    CHECK(lumo600_DoorController_getDoorState(sensors[i], 2, doors[i], &left, &right) == SENSOR_OK);
    CHECK(left == 100 && right == 50);
  }

  /* The first two sensors are one group, the third one of its own. */
  zent_SensorGroupList* groups = drivers_Driver_groupSensors(NULL, list);
  CHECK(drivers_Driver_SensorGroupList_size(groups) == 2);
  for (int32_t g = 0; g < drivers_Driver_SensorGroupList_size(groups); ++g) {
    zent_SensorGroup* group = drivers_Driver_SensorGroupList_at(groups, g);
    const zent_Lumo600* master = lumo600_SensorGroup_getMasterSensor(group);
    CHECK(master == sensors[0] ? lumo600_SensorGroup_getSlaveCount(group) == 1
                               : master == sensors[2] && lumo600_SensorGroup_getSlaveCount(group) == 0);
    lumo600_SensorGroup_delete(group);
  }

  /* The debug data sources the sensors offer. */
  zent_DataSourceInfoList* sources = lumo600_InstallationModeController_DataSourceInfoList_new();
  CHECK(lumo600_InstallationModeController_listDebugDataSources(sensors[0], sources) == SENSOR_OK);
  CHECK(lumo600_InstallationModeController_DataSourceInfoList_size(sources) == 2);
  if (lumo600_InstallationModeController_DataSourceInfoList_size(sources) == 2) {
    char name[64];
    zent_string* text = lumo600_InstallationModeController_DataSourceInfo_getName(string_new(""), sources, 0);
    CHECK(strcmp(textOf(text, name, sizeof name), "trajectories") == 0);
    string_delete(text);
    CHECK(lumo600_InstallationModeController_DataSourceInfo_getSourceId(sources, 1) == 2);
  }

  /* Counts, door changes and pictures into callbacks. */
  zent_CountResultSinkCallbackAdapter* countAdapters[SENSORS];
  zent_DoorStateSinkCallbackAdapter* doorAdapters[SENSORS];
  zent_PictureSinkCallbackAdapter* pictureAdapters[SENSORS];
  int marks[SENSORS] = {0, 0, 0};
  for (int i = 0; i < SENSORS; ++i) {
    live[i].sensor = i;
    countAdapters[i] = lumo600_CountResultSinkCallbackAdapter_new(onCount, &live[i]);
    doorAdapters[i] = lumo600_DoorStateSinkCallbackAdapter_new(onDoor, &live[i]);
    pictureAdapters[i] = lumo600_PictureSinkCallbackAdapter_new(onPicture, &live[i]);
    lumo600_CountResultSinkCallbackAdapter_attachSource(countAdapters[i], sensors[i]);
    lumo600_DoorStateSinkCallbackAdapter_attachSource(doorAdapters[i], sensors[i]);
    lumo600_PictureSinkCallbackAdapter_attachSource(pictureAdapters[i], sensors[i]);
  }
  CHECK(waitFor(offsetof(Live, counts), marks, 4));
  CHECK(waitFor(offsetof(Live, doors), marks, 2));

  /* The recording: the first sensor's recorder makes the file, the others are built on it. */
  char path[512];
  snprintf(path, sizeof path, "%s/ride.uff", dir);
  zent_string* texts[5] = {string_new(path), string_new("ride"), string_new("1.0"), string_new("tester"),
                           string_new("depot")};
  zent_UffRecorder* recorders[SENSORS];
  for (int i = 0; i < SENSORS; ++i) {
    zent_SensorInfoProvider* provider = lumo600_SensorInfoProvider_assignLumo600(sensors[i]);
    recorders[i] = i == 0 ? uff_UffRecorder_new(texts[0], texts[1], texts[2], texts[3], texts[4], provider)
                          : uff_UffRecorder_newExisting(recorders[0], provider);
    CHECK(recorders[i] != NULL);
  }
  for (int i = 0; i < 5; ++i) string_delete(texts[i]);
  for (int i = 0; i < SENSORS; ++i) {
    uff_UffRecorder_attachAll(recorders[i], sensors[i]);
    CHECK(uff_UffRecorder_writeSensorConfiguration(recorders[i], (uint8_t)(i + 1), configurations[i]));
    CHECK(uff_UffRecorder_saveDataSourceInfos(recorders[i], (uint8_t)(i + 1), sources));
    CHECK(uff_UffRecorder_writeInitialDoorState(recorders[i], doors[i], 0, 0));
    uff_UffRecorder_startRecording(recorders[i], 0, 0);
  }
  lumo600_InstallationModeController_DataSourceInfoList_delete(sources);

  /* Installation mode: full pictures up to the limit, which ends the run on every sensor. */
  for (int i = 0; i < SENSORS; ++i) {
    marks[i] = atomic_load(&live[i].counts);
    CHECK(lumo600_Lumo600_enableInstallationMode(sensors[i], ZENT_INSTALLATION_FULL16, &live[i], onInstallationState,
                                                 NULL, PICTURE_LIMIT, 0) == SENSOR_OK);
  }
  const int none[SENSORS] = {0, 0, 0};
  CHECK(waitFor(offsetof(Live, off), none, 1));
  CHECK(waitFor(offsetof(Live, counts), marks, 2));
  for (int i = 0; i < SENSORS; ++i) {
    CHECK(atomic_load(&live[i].on) == 1);
    CHECK(atomic_load(&live[i].pictures) == PICTURE_LIMIT);
    CHECK(lumo600_Lumo600_disableInstallationMode(sensors[i]) == SENSOR_OK);
  }
  for (int i = 0; i < SENSORS; ++i) {
    uff_UffRecorder_stopRecording(recorders[i]);
    CHECK(uff_UffRecorder_waitForEndOfRecording(recorders[i], 2000));
  }
  for (int i = SENSORS - 1; i >= 0; --i) uff_UffRecorder_delete(recorders[i]);

  /* The file read back: three sensors and their configurations, the pictures with the door
   * states beside them, the door changes and the counting events. */
  zent_UffDecoder* decoder = uff_UffDecoder_new();
  zent_string* recorded = string_new(path);
  CHECK(uff_UffDecoder_open(decoder, recorded));
  string_delete(recorded);
  CHECK(uff_UffDecoder_getSensorCount(decoder) == SENSORS);
  CHECK(uff_UffDecoder_getPictureCount(decoder) >= PICTURE_LIMIT);
  CHECK(uff_UffDecoder_getDoorStateCount(decoder) >= SENSORS);
  CHECK(uff_UffDecoder_getSingleApcEventCount(decoder) >= 2);
  for (int i = 0; i < SENSORS; ++i) {
    zent_Lumo600Configuration* replayed = configuration_Lumo600Configuration_new();
    CHECK(uff_UffDecoder_readSensorConfiguration(decoder, (uint8_t)(i + 1), replayed));
    char serial[256] = {0};
    CHECK(configuration_Lumo600Configuration_getParameter_1(replayed, 0x0100, 0x0002, serial) > 0);
    CHECK(strcmp(serial, serials[i]) == 0);
    configuration_Lumo600Configuration_delete(replayed);
  }
  static uint16_t picture[1000];
  uint32_t number = 0;
  uint64_t time = 0;
  uint16_t integration = 0;
  int16_t temperature = 0;
  uint8_t left = 0xEE, right = 0xEE;
  CHECK(uff_UffDecoder_readPictureAndData(decoder, 0, 0, &number, &time, picture, &integration, &temperature, &left,
                                          &right));
  CHECK(number > 0);
  CHECK((left == 0 || left == 100 || left == 255) && (right == 0 || right == 100 || right == 255));
  uff_UffDecoder_close(decoder);
  uff_UffDecoder_delete(decoder);
  remove(path);

  for (int i = 0; i < SENSORS; ++i) {
    lumo600_CountResultSinkCallbackAdapter_delete(countAdapters[i]);
    lumo600_DoorStateSinkCallbackAdapter_delete(doorAdapters[i]);
    lumo600_PictureSinkCallbackAdapter_delete(pictureAdapters[i]);
    configuration_Lumo600Configuration_delete(configurations[i]);
    CHECK(atomic_load(&live[i].wrong) == 0);
  }
  /* Both categories of the first two sensors were counted, the third counts category 1 only. */
  CHECK(atomic_load(&live[0].categoryOne) > 0 && atomic_load(&live[0].categoryTwo) > 0);
  CHECK(atomic_load(&live[2].categoryTwo) == 0);

  /* Teardown as a host program does it: sensor objects, then the driver shut down, unregistered
   * and deleted; the addresses go with the driver. */
  lumo600_Lumo600List_delete(list);
  for (int i = 0; i < SENSORS; ++i) lumo600_Lumo600_delete(sensors[i]);
  drivers_Driver_shutdownDriver(udp);
  drivers_DriverManager_unregisterDriver(registry, udp, true);
  CHECK(!drivers_DriverManager_isValid(registry, udp));
  drivers_udp_UdpDriver_delete(udp);
  CHECK(lastCode == -1);
  if (lastCode != -1) fprintf(stderr, "library error %d: %s\n", (int)lastCode, lastText);
  setZentExceptionHandler(NULL);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: ride SENSORSIM DIR\n");
    return 2;
  }
  /* The third sensor comes from an option file, as a person keeps one. */
  char optionFile[512];
  snprintf(optionFile, sizeof optionFile, "%s/third.sim", argv[2]);
  FILE* file = fopen(optionFile, "w");
  if (file == NULL) return 2;
  fprintf(file,
          "# the sensor at the rear door\n"
          "udp %s\n"
          "sensor 1:%s\n"
          "function-area 2:2\n"
          "set firmware:activedspfirmwareversion=%s\n"
          "stream counts:40\n"
          "stream doors:120\n",
          ips[1], serials[2], firmware[2]);
  fclose(file);
  if (!startSimulator(argv[1], optionFile)) return 1;
  ride(argv[2]);
  CHECK(stopSimulator());
  remove(optionFile);
  if (failures != 0) fprintf(stderr, "%d checks failed\n", failures);
  return failures == 0 ? 0 : 1;
}
