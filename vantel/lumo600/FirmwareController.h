#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vantel/firmware/fileserver/HttpServerSettings.h"
#include "vantel/lumo600/FirmwareUpdateTypes.h"
#include "vantel/lumo600/FlashController.h"
#include "vantel/lumo600/SensorInfo.h"
#include "vantel/lumo600/SensorInfoProvider.h"
#include "vantel/runtime/Export.h"
#include "vantel/runtime/Mutex.h"

namespace zent::legacy {
struct _EMBEDDED_FILE;
class Lumo600FirmwareContainerDecoder;
}

namespace zent::hexfiles {
class HexFileStreamReader;
}

namespace zent::configuration {
class Lumo600Configuration;
}

namespace zent::lumo600 {

class Lumo600;
class SensorGroup;

// Held while the downloading update writes its three container-callback statics and while its
// progress callback reads them and calls the callbacks.
VANTEL_API extern synchronization::Mutex callbackMutex;
// Process-wide, false at load: when on, a sensor that cannot report its active firmware is
// asked through the older device-information request.
VANTEL_API extern bool enableSensorInfoLegacyFallback;

// Free the three name buffers, or the data buffer, that the container decoder made in an
// embedded-file record, and null the pointers. The record's owner calls them when it is done.
VANTEL_API void deleteEmbeddedFileInfoStrings(legacy::_EMBEDDED_FILE& file);
VANTEL_API void deleteEmbeddedFileData(legacy::_EMBEDDED_FILE& file);

// The application version that a container names: from its file-name chunk, or from the name
// of its first file with "Application_". A name without a version gives 0 and true.
VANTEL_API bool getApplicationVersionFromFilenameChunk(legacy::Lumo600FirmwareContainerDecoder& decoder,
                                                       unsigned int& version);
VANTEL_API bool getApplicationVersionFromLoaderFile(legacy::Lumo600FirmwareContainerDecoder& decoder,
                                                    unsigned int& version);
// The text between the last "_" up to the first "." after "Application_", and that "."; empty
// without either: X_Application_3.ldr gives 3, Application_1_0815.ldr gives 0815.
VANTEL_API std::string versionFromFilePath(const std::string& path);

// The firmware side of a sensor object: the sensor information that it reads from the sensor
// once and keeps until it is invalidated, the firmware version and the update methods that a
// list of sensors supports, and the process-wide state of the firmware updates. Its members
// are not guarded: one thread at a time uses a sensor object. Operations on a list of sensors
// are static.
class VANTEL_API FirmwareController : public FlashController, public SensorInfoProvider {
public:
  // The firmware parts of a sensor.
  enum SensorFirmware : int32_t {
    APPLICATION_FIRMWARE = 0,
    COMMUNICATION_FIRMWARE = 1,
    FPGA1_FIRMWARE = 2,
    FPGA2_FIRMWARE = 3,
  };
  using SensorFirmwareList = std::list<SensorFirmware>;

  // One container parameter that was not applied.
  struct _ParameterUpdateInformation {
    uint16_t groupId = 0;
    uint16_t parameterId = 0;
    CONTAINER_PARAMETER_RESULT result = CONTAINER_WRONG_PARAMETER_VALUE;
  };
  using ParameterUpdateInformationList = std::list<_ParameterUpdateInformation>;

  // The result of one sensor in a container update. A new record counts as failed until the
  // update sets its result.
  struct _UpdateInformation {
    // The parts left as they were because the sensor already had them.
    SensorFirmwareList unchangedFirmware;
    CONTAINER_UPDATE_RESULT result = CONTAINER_UPDATE_FAILED;
    ParameterUpdateInformationList notAppliedParameters;
  };

  using Lumo600List = std::list<Lumo600*>;
  using FirmwareControllerList = std::list<FirmwareController*>;
  using UpdateResultMap = std::map<Lumo600*, _UpdateInformation>;
  // The fit check's result code, one of the FIT_ values.
  using FirmwareFitHardwareResult = int32_t;
  static constexpr FirmwareFitHardwareResult FIT_OK = 0;
  // No result yet, or an exception while the image was read.
  static constexpr FirmwareFitHardwareResult FIT_CHECK_FAILED = 1;
  static constexpr FirmwareFitHardwareResult FIT_UNSUPPORTED_FILE = 2;
  static constexpr FirmwareFitHardwareResult FIT_CONTAINER_OPEN_FAILED = 3;
  static constexpr FirmwareFitHardwareResult FIT_NO_APPLICATION_FILE = 4;
  static constexpr FirmwareFitHardwareResult FIT_HEX_DECODE_FAILED = 5;
  static constexpr FirmwareFitHardwareResult FIT_NO_IMAGE_DATA = 6;
  static constexpr FirmwareFitHardwareResult FIT_OUT_OF_MEMORY = 7;
  static constexpr FirmwareFitHardwareResult FIT_NO_VERSION = 10;
  static constexpr FirmwareFitHardwareResult FIT_SUPPORT_QUERY_FAILED = 11;
  static constexpr FirmwareFitHardwareResult FIT_REVISION_QUERY_FAILED = 12;
  static constexpr FirmwareFitHardwareResult FIT_UNKNOWN_REVISION = 13;
  static constexpr FirmwareFitHardwareResult FIT_FIRMWARE_TOO_OLD = 14;
  using FirmwareFitHardwareResultMap = std::map<Lumo600*, FirmwareFitHardwareResult>;
  using UpdateMethodSet = std::set<UPDATE_METHOD>;
  // The address-based update's working record of one sensor.
  struct SensorInformation {
    // The sensor's hardware id; 0 when the hardware is not identified.
    uint32_t serialPrefix = 0;
    // The container's FPGA files of that hardware id, in index order.
    std::list<int32_t> fpgaFiles;
    // 1 while the application runs.
    uint8_t activeDspFirmware = 0;
    char activeDspFirmwareVersion[16] = {};
  };

  // Callbacks; a null one means no reports.
  using PartProgressCallback = void (*)(void* context, unsigned int step, unsigned int steps, double partPercent,
                                        double totalPercent);
  using ContainerUpdateCallback = void (*)(void* user, Lumo600* sensor, CONTAINER_UPDATE_STATE state,
                                           unsigned int step, unsigned int steps, double stepPercent,
                                           double totalPercent);
  using StatusLineCallback = void (*)(const std::string& line);
  using DownloadingProgressCallback = void (*)(DOWNLOADING_UPDATE_STATE state, float progress);

  // What the container update hands its part operations as their context.
  struct ContainerUpdateUserData {
    void* userData = nullptr;
    ContainerUpdateCallback callback = nullptr;
    // The sensor currently reported.
    Lumo600* sensor = nullptr;
    CONTAINER_UPDATE_STATE state = UNDEFINED_STATE;
    // The current step of this sensor, from 1.
    uint32_t step = 0;
    uint32_t totalSteps = 0;
    uint32_t firmwareSteps = 0;
    bool hasParameterUpdate = false;
    bool resetToDefaults = false;
  };

  // Interface of the caller of the group configuration: it may change each sensor's
  // configuration before it is written.
  class VANTEL_API ConfigurationInterceptor {
  public:
    virtual ~ConfigurationInterceptor() = default;
    virtual void reviewConfiguration(unsigned char sensorIndex, unsigned char sensorCount,
                                     configuration::Lumo600Configuration& configuration) = 0;
  };

  // Where the firmware info blocks lie, and their size without and with the CRC.
  static constexpr uint32_t START_FIRMWARE_INFO_APPL = 0x1FFEB0;
  static constexpr uint32_t START_FIRMWARE_INFO_BOOT = 0xFFEB0;
  static constexpr uint32_t FIRMWARE_INFO_SIZE = 332;
  static constexpr uint32_t FIRMWARE_INFO_WITH_CRC_SIZE = 336;
  // The icon name that the sensor information gives a sensor that could not be asked its
  // kind: the one that an unreadable sensor name gives as well.
  static constexpr const char* defaultFallbackIconName = "eval";

  // Flash areas of the two firmware images: their bases, and the limit below which an image
  // (HEX addresses are offsets from the base) must end.
  static constexpr uint32_t APPLICATION_BASE = 0x20200000;
  static constexpr uint32_t APPLICATION_LIMIT = 0x200000;
  static constexpr uint32_t BOOTLOADER_BASE = 0x20000000;
  static constexpr uint32_t BOOTLOADER_LIMIT = 0x100000;
  static constexpr uint32_t FLASH_SECTOR_SIZE = 0x20000;
  // The flash slots of the first and the second FPGA, one sector each.
  static constexpr uint32_t FIRST_FPGA_SLOT = 0x201E0000;
  static constexpr uint32_t SECOND_FPGA_SLOT = 0x201C0000;
  // The largest FPGA file that the path variants read.
  static constexpr uint32_t MAX_FPGA_FILE_SIZE = 0x20400;

  // Where the info block takes the write time, the user's and the computer's name from: the
  // system's clock and names unless a test sets others. An empty function is the system's.
  struct InfoBlockSources {
    std::function<std::time_t()> clock;
    std::function<std::string()> userName;
    std::function<std::string()> computerName;
  };
  // Set it while no update runs.
  static void setInfoBlockSources(InfoBlockSources sources);

  explicit FirmwareController(drivers::Sensor& sensor);
  ~FirmwareController() override;

  // Intel HEX images into the application or boot-loader area, each followed by its firmware
  // info block; the info-block forms decode the file and write the block alone. 0 for success,
  // 1 for a bad image, a wrong watermark or no memory (all found before anything is erased),
  // else the failed flash request's result.
  virtual SENSOR_RESULT performApplicationFirmwareUpdate(const std::string& path, void* context,
                                                         PartProgressCallback callback);
  virtual SENSOR_RESULT performApplicationFirmwareUpdate(char* data, unsigned long size, const std::string& fileName,
                                                         const std::string& fileTime, void* context,
                                                         PartProgressCallback callback);
  virtual SENSOR_RESULT writeApplicationFirmwareInfoBlock(const std::string& path, void* context,
                                                          PartProgressCallback callback);
  virtual SENSOR_RESULT performBootloaderFirmwareUpdate(const std::string& path, void* context,
                                                        PartProgressCallback callback);
  virtual SENSOR_RESULT performBootloaderFirmwareUpdate(char* data, unsigned long size, const std::string& fileName,
                                                        const std::string& fileTime, void* context,
                                                        PartProgressCallback callback);
  virtual SENSOR_RESULT writeBootloaderFirmwareInfoBlock(const std::string& path, void* context,
                                                         PartProgressCallback callback);

  // An FPGA configuration file into the slot of the first or the second FPGA, and the slot
  // compared with a file. 1 for a refused file or a mismatch, else the flash request's result.
  virtual SENSOR_RESULT loadFpgaImage(const std::string& path, bool first, void* context,
                                      PartProgressCallback callback);
  virtual SENSOR_RESULT loadFpgaImage(const unsigned char* data, unsigned int size, bool first, void* context,
                                      PartProgressCallback callback);
  virtual SENSOR_RESULT performFpgaImageVerification(const std::string& path, bool first, void* context,
                                                     PartProgressCallback callback);
  virtual SENSOR_RESULT performFpgaImageVerification(const unsigned char* data, unsigned int size, bool first,
                                                     void* context, PartProgressCallback callback);

  // With refresh, the cached record is dropped first. Reads that fail give "???" texts or zero
  // numbers and mark the record; a record comes back in every case.
  SensorInfo getSensorInfo(bool refresh) override;
  void invalidateSensorInfo() override;
  bool hasSensorInfo() const override { return cachedSensorInfo != nullptr; }

  // A HEX image compared with the flash, from its lowest data address; the info block is not
  // compared. 1 for a bad image, a wrong watermark or the first difference.
  virtual SENSOR_RESULT performBootloaderFirmwareVerification(const std::string& path, void* context,
                                                              PartProgressCallback callback);
  virtual SENSOR_RESULT performBootloaderFirmwareVerification(char* data, unsigned long size, void* context,
                                                              PartProgressCallback callback);
  virtual SENSOR_RESULT performApplicationFirmwareVerification(const std::string& path, void* context,
                                                               PartProgressCallback callback);
  virtual SENSOR_RESULT performApplicationFirmwareVerification(char* data, unsigned long size, void* context,
                                                               PartProgressCallback callback);

  // What the HEX operations above lead to; application picks the area, infoOnly leaves the
  // image sectors alone.
  SENSOR_RESULT performFirmwarePartUpdate(hexfiles::HexFileStreamReader& reader, const std::string& fileName,
                                          const std::string& fileTime, void* context, PartProgressCallback callback,
                                          bool application, bool infoOnly);
  SENSOR_RESULT performFirmwarePartUpdate(const std::string& path, void* context, PartProgressCallback callback,
                                          bool application, bool infoOnly);
  SENSOR_RESULT performFirmwarePartUpdate(char* data, unsigned long size, std::string fileName,
                                          const std::string& fileTime, void* context, PartProgressCallback callback,
                                          bool application, bool infoOnly);
  SENSOR_RESULT performFirmwarePartVerification(hexfiles::HexFileStreamReader& reader, void* context,
                                                PartProgressCallback callback, bool application);
  // Whether the image buffer, up to the highest data address, holds the boot-loader watermark.
  // Always 0.
  SENSOR_RESULT findBootloaderWatermark(bool& found);

  // The HEX reader's callback of the HEX operations: the controller is the context.
  static void _hexFileCallback(void* controller, uint32_t address, const unsigned char* data, unsigned char length);
  void hexFileCallback(uint32_t address, const unsigned char* data, unsigned char length);

  // Whether a firmware file (an application loader, "ldr", or a container, "l6fc") fits each
  // sensor's hardware: one result per sensor into the map. True when every entry of the map,
  // earlier ones included, is FIT_OK. One check runs at a time in the process.
  static bool performFirmwareFitsHardwareCheck(const std::string& path, Lumo600List& sensors,
                                               FirmwareFitHardwareResultMap& results, void* unused);
  static bool firmwareFitsHardwareForSensors(const std::string& path, Lumo600List& sensors,
                                             FirmwareFitHardwareResultMap& results, void* unused);
  // This sensor followed by others; false without a check when the controller is not part of
  // a Lumo600.
  bool firmwareFitsHardware(const std::string& path, Lumo600List& others, FirmwareFitHardwareResultMap& results,
                            void* unused);
  // This sensor alone; FIT_CHECK_FAILED when the controller is not part of a Lumo600.
  FirmwareFitHardwareResult firmwareFitsHardware(const std::string& path, void* unused);
  // One image against one sensor; the reader decodes the image anew.
  static bool firmwareFitsHardwareCheck(hexfiles::HexFileStreamReader& reader, const std::string& name,
                                        Lumo600* sensor, FirmwareFitHardwareResult& result, void* unused);
  // The HEX reader's callback of the fit check, on the check's statics; the context is unused.
  static void hexFileReleaseInfoCallback(void* unused, uint32_t address, const unsigned char* data,
                                         unsigned char length);
  // The version info text in the check's image buffer. Always 0.
  static SENSOR_RESULT findFirmwareInfoWatermark(bool& found, char*& position);
  // The fit check's first half: the application version, from the image's version info block
  // or else from the name. FIT_OK, or the code that ends the check.
  static FirmwareFitHardwareResult readApplicationVersion(hexfiles::HexFileStreamReader& reader,
                                                          const std::string& name, uint16_t& version);

  // The HEX operations' first half, up to the first flash request: both passes into the image
  // buffer and the watermark check. 0, or 1 with the buffer gone.
  SENSOR_RESULT prepareFirmwareImage(hexfiles::HexFileStreamReader& reader, bool application, bool verification,
                                     void* context, PartProgressCallback callback);
  // The watermark rule of both areas: throws the library exception (code 0) for an
  // application image that holds the boot-loader watermark and a boot-loader image without it.
  static void checkBootloaderWatermark(bool found, bool application, bool verification);
  // The firmware info block of an image: written by whom, when, from which file and through
  // which connection, with the image's length and CRC and its own CRC at the end.
  std::array<unsigned char, FIRMWARE_INFO_WITH_CRC_SIZE> makeFirmwareInfoBlock(const unsigned char* image,
                                                                               uint32_t length,
                                                                               const std::string& fileName,
                                                                               const std::string& fileTime);
  // An FPGA file as the slot holds it: the 32-bit length n, the pair-swapped image, 0xFF to the
  // end of the sector; slotBytes gets n + 4, the part to be written. False for a refused file.
  static bool prepareFpgaSlot(const unsigned char* data, unsigned int size, std::vector<unsigned char>& slot,
                              uint32_t& slotBytes);

  // The icon name of the sensor information while another application holds the sensor or
  // its capture state cannot be read.
  void setFallbackIconName(const std::string& name) { fallbackIconName = name; }
  const std::string& getFallbackIconName() const { return fallbackIconName; }

  // Set by the owner of the sensor objects; the controller itself never reads them.
  SensorGroup* getSensorGroup() const { return sensorGroup; }
  void setSensorGroup(SensorGroup* group) { sensorGroup = group; }
  uint16_t getGroupIndex() const { return groupIndex; }
  void setGroupIndex(unsigned short index) { groupIndex = index; }

  // The active application firmware's version, read on the service channel and split at ".";
  // a number without a part of its own is 0. False when the version cannot be read; the
  // outputs are then left alone.
  static bool getFirmwareVersion(Lumo600& sensor, unsigned int& first, unsigned int& second, unsigned int& third,
                                 unsigned int& fourth);
  // Whether the sensor knows the install request of the downloading update; false when the
  // query itself failed, and supported is then not meaningful.
  static bool getDownloadingUpdateSupport(Lumo600& sensor, bool& supported);
  // The update methods that every sensor of the list supports (UPDATE_METHOD_NONE alone when
  // they share none); false when a sensor's version could not be read.
  static bool getSupportedUpdateMethodsForSensors(Lumo600List& sensors, UpdateMethodSet& methods);
  // Null clears one. No lock guards them: set them before an update starts.
  static void setDownloadingUpdateCallbacks(StatusLineCallback updaterLines, StatusLineCallback serverLines,
                                            DownloadingProgressCallback progress);
  // The sensors download the container from a file server of their own for the call and
  // install it themselves: one sensor updater per group master (UTP address 1), whose outcome
  // the master's slaves take. Only the results' result fields are set. True when every
  // master's update succeeded; the server's exceptions pass on after it has been destroyed.
  static bool performDownloadingUpdate(const std::string& path, Lumo600List& sensors, UpdateResultMap& results,
                                       void* user, ContainerUpdateCallback callback);

  // ---- Container updates (FirmwareControllerContainerUpdate.cpp) ----
  // This sensor followed by others, or alone; false without doing anything when this
  // controller is not part of a Lumo600. True when the update as a whole succeeded; each
  // sensor's own outcome is its entry in results.
  bool performContainerUpdate(const std::string& path, Lumo600List& others, UpdateResultMap& results,
                              bool checkConsistency, void* user, ContainerUpdateCallback callback);
  bool performContainerUpdate(const std::string& path, UpdateResultMap& results, bool checkConsistency, void* user,
                              ContainerUpdateCallback callback);
  bool performContainerUpdateDefaults(const std::string& path, Lumo600List& others, UpdateResultMap& results,
                                      bool checkConsistency, bool resetToDefaults, void* user,
                                      ContainerUpdateCallback callback);
  static bool performContainerUpdateForSensors(const std::string& path, Lumo600List& sensors,
                                               UpdateResultMap& results, bool checkConsistency, void* user,
                                               ContainerUpdateCallback callback);
  // Containers of application version 3 or more go to the downloading update; older ones are
  // written part by part.
  static bool performContainerFirmwareUpdate(const std::string& path, Lumo600List& sensors, UpdateResultMap& results,
                                             bool checkConsistency, bool resetToDefaults, void* user,
                                             ContainerUpdateCallback callback);
  // From the file-name chunk, else from the nested container of an embedded compressed file,
  // else from the loader files. False when it is not a container or the version cannot be read.
  static bool getApplicationVersionFromFile(const std::string& path, unsigned int& version);
  // Every configured member of each sensor's group is in the list, by MAC address. Marks the
  // sensors in results; true when none was marked.
  static bool checkSensorsConsistency(Lumo600List& sensors, UpdateResultMap& results);
  // The built-in serial prefix -> hardware id entries, over those with the same keys.
  static void getDefaultSensorSerialPrefix(std::map<unsigned char, unsigned int>& table);
  // The parts of a container, each tried twice with updateContainerCallback and the
  // ContainerUpdateUserData context; an update sets skipped when the sensor has the part
  // already. With stripId an FPGA image goes without the 8 bytes after its sync word.
  static bool updateContainerApplication(Lumo600& sensor, legacy::_EMBEDDED_FILE& file, bool& skipped, void* context);
  static bool verifyContainerApplication(Lumo600& sensor, legacy::_EMBEDDED_FILE& file, void* context);
  static bool updateContainerCommunication(Lumo600& sensor, legacy::_EMBEDDED_FILE& file, bool& skipped,
                                           void* context);
  static bool verifyContainerCommunication(Lumo600& sensor, legacy::_EMBEDDED_FILE& file, void* context);
  static bool updateContainerFpga(Lumo600& sensor, legacy::_EMBEDDED_FILE& file, bool first, bool stripId,
                                  bool& skipped, void* context);
  static bool verifyContainerFpga(Lumo600& sensor, legacy::_EMBEDDED_FILE& file, bool first, bool stripId,
                                  void* context);
  // Sleeps totalMs in slices, reporting i / slices for each sensor after slice i.
  static void waitForSensors(Lumo600List& sensors, ContainerUpdateUserData& context, unsigned int totalMs,
                             unsigned int slices);
  // The part progress callback of the container update: weighs the part's total by the step
  // it belongs to and reports it to the caller's callback.
  static void updateContainerCallback(void* context, unsigned int step, unsigned int steps, double partPercent,
                                      double totalPercent);
  // The progress of configuration reads and writes, as a part's percentage.
  static void configurationContainerCallback(void* context, uint32_t done, uint32_t total, uint16_t groupId,
                                             uint16_t parameterId);

  // ---- Container parameters and group configuration (FirmwareControllerParameterUpdate.cpp) ----
  // Applies the container's update parameters to the sensor's configuration, after a reset to
  // defaults when asked, and writes and saves it. configuration and mismatches come in empty.
  // False when it was not written and saved; the sensor's entry in results holds the reason.
  static bool performContainerParameterUpdate(Lumo600& sensor, legacy::Lumo600FirmwareContainerDecoder& decoder,
                                              configuration::Lumo600Configuration& configuration,
                                              Lumo600Base::ConfigurationMismatches& mismatches, bool resetToDefaults,
                                              UpdateResultMap& results, void* context);
  // Every parameter to its default, keeping what identifies the sensor: its MAC-derived IP
  // address, its own MAC as the first member, and its FPGA temperature calibration.
  static void resetToDefaultOperation(configuration::Lumo600Configuration& configuration);
  // This sensor and others become one group: numbered from 1, the network settings for the
  // first, every member's MAC in every configuration; the interceptor reviews each before it
  // is written. The first failing request's result is returned. The port argument is not used:
  // every sensor keeps the default port.
  virtual SENSOR_RESULT configureSensorGroup(const FirmwareControllerList& others, const unsigned char (&ipAddress)[4],
                                             const unsigned char (&netMask)[4], const unsigned char (&gateway)[4],
                                             unsigned short port, const unsigned char (&sntp1)[4],
                                             const unsigned char (&sntp2)[4], ConfigurationInterceptor& interceptor);
  virtual SENSOR_RESULT configureStandalone(const unsigned char (&ipAddress)[4], const unsigned char (&netMask)[4],
                                            const unsigned char (&gateway)[4], unsigned short port,
                                            const unsigned char (&sntp1)[4], const unsigned char (&sntp2)[4],
                                            ConfigurationInterceptor& interceptor);

  // Process-wide state of the updates; one downloading update and one fit check run at a time.
  // The running downloading update's callback, user pointer and sensor, under callbackMutex.
  static ContainerUpdateCallback m_containerCallback;
  static void* m_instanceForContainerCallback;
  static Lumo600* m_sensorForContainerCallback;
  // Each log line of the sensor updaters, each log line of the update file server, and the
  // updaters' progress.
  static StatusLineCallback m_cbStatusUpdater;
  static StatusLineCallback m_cbStatusServer;
  static DownloadingProgressCallback m_cbUpdateProgress;
  // The update file server's settings for downloading updates: empty texts and zero numbers
  // until the C interface copies a record in.
  static fileserver::HttpServerSettings httpServerSettings;
  // Image buffer and address range of the firmware-fits-hardware check.
  static std::unique_ptr<unsigned char[]> releaseInfoFirmware;
  static uint32_t minHexFileReleaseInfoAddress;
  static uint32_t maxHexFileReleaseInfoAddress;
  static bool determineHexFileReleaseInfoAddressRange;

protected:
  // The HEX operations' state: while the range mode is on, the reader's callback only records
  // the lowest and highest address; the image buffer exists only during one operation.
  bool hexFileAddressRangeMode = false;
  uint32_t minHexFileAddress = 0;
  uint32_t maxHexFileAddress = 0;
  std::unique_ptr<unsigned char[]> firmwareImage;
  int32_t firmwareImageEnd = 0;

private:
  SensorInfo readSensorInfo();
  SENSOR_RESULT verifyText(char* data, unsigned long size, void* context, PartProgressCallback callback,
                           bool application);

  std::unique_ptr<SensorInfo> cachedSensorInfo;
  SensorGroup* sensorGroup = nullptr;
  uint16_t groupIndex = 0;
  std::string fallbackIconName = defaultFallbackIconName;
};

// The progress callback that the downloading update gives each sensor updater: it reports to
// the running update's container callback and to the downloading progress callback, both
// under callbackMutex.
VANTEL_API void redirectingUpdateProgressCallback(DOWNLOADING_UPDATE_STATE state, float progress);

} // namespace zent::lumo600
