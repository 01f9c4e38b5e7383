#pragma once

// The sensor system: the library's drivers and the one chosen for a ride, the sensors found
// with their objects, configurations and data, the function areas, and the count data that
// the library's callbacks bring. It reports to the main window by posted window messages.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pendlor/foundation/RideOutcome.h"
#include "pendlor/foundation/Worker.h"
#include "pendlor/foundation/StringList.h"
#include "pendlor/foundation/UnitTavoC.h"
#include "pendlor/foundation/UnitTavoLanguage.h"
#include "pendlor/sensorbridge/SignalFileCloser.h"
#include "pendlor/sensorbridge/UnitTavo5ClMessageTarget.h"
#include "pendlor/sensorbridge/UnitTavoVantel.h"
#include "pendlor/sensorbridge/UnitTavoVantelSensorData.h"

class QLabel;
class QProgressBar;

namespace pendlor::sensorbridge {

class TTavo5Sys;

// The user data both callback adapters of a sensor carry.
struct TSensorDataInstMode {
  TTavo5Sys* Tavo5Sys = nullptr; // none while the sensor belongs to no function area
  bool IsGatewaySensor = false;
  uint8_t FANo = 0; // 1-based
};

// The user data of a function area's container-update progress.
struct TFADataContainerUpdate {
  TTavo5Sys* Tavo5Sys = nullptr;
  uint8_t FANo = 0;
};

struct TVantelContainerUpdateCallbackData {
  uint8_t FANo = 0;
  uint16_t FAAddr = 0;
  uint8_t FASenNo = 0;
  std::u16string DeviceNumberStr;
  CONTAINER_UPDATE_STATE UpdateState = UNDEFINED_STATE;
  uint32_t Step = 0;
  uint32_t TotalSteps = 0;
  double StepPercentage = 0;
  double TotalPercentage = 0;
};

struct TVantelDownloadUpdateCallbackData {
  uint8_t FANo = 0;
  uint16_t FAAddr = 0;
  uint8_t FASenNo = 0;
  std::u16string DeviceNumberStr;
  std::u16string StatusStrUpdater;
  std::u16string StatusStrServer;
  DOWNLOADING_UPDATE_STATE Step = DL_UPDATE_STATE_UNDEFINED;
  float StepProgress = 0;
};

// One sensor's result of a container update.
struct TVantelUpdateResultRec {
  CONTAINER_UPDATE_RESULT UpdateResultCode = CONTAINER_UPDATE_FAILED;
  int32_t SkippedListLen = 0;
  std::vector<SensorFirmware> SkippedList;
  int32_t UpdateInfoListLen = 0;
  std::vector<ParameterUpdateInformation> UpdateInfoList;
};
using TVantelUpdateResultRecList = std::vector<TVantelUpdateResultRec>;

struct TVantelSensorIncludeRec {
  std::u16string ProductName;
  std::u16string DeviceNumberStr;
};

struct TVantelSensorIncludeList {
  int32_t SensorCount = 0;
  std::vector<TVantelSensorIncludeRec> SensorIncludeRecs;
};

// The library's callbacks of a sensor's door states and count results; the context is the
// sensor's TSensorDataInstMode. They run on the driver's receive thread.
void DoorStateCallback(void* userData, const zent_DoorState* doorState, uint32_t index, uint32_t count);
void CountResultCallback(void* userData, const zent_CountResult* countResult, uint32_t index, uint32_t count);

// The library's callbacks of a container update (the user data is the function area's
// TFADataContainerUpdate) and of a downloading update (they find the system by the download
// target that PrepareUpdate sets).
void ContainerUpdateProgressCallback(void* userData, zent_Lumo600* sensor, CONTAINER_UPDATE_STATE updateState,
                                     uint32_t step, uint32_t totalSteps, double stepPercentage, double totalPercentage);
void UpdaterStatusCallback(const zent_string* statusText);
void ServerStatusCallback(const zent_string* statusText);
void DownloadProgressCallback(DOWNLOADING_UPDATE_STATE step, float stepProgress);
// The download callbacks no longer store into the system; waits for one that is storing.
void ClearVantelDownloadTargetOf(const TTavo5Sys* owner);

// Posts that failed because the window no longer took them, since the program started.
uint64_t PostMessageErrorCount();
// Counts a failed post and writes "PostMessage error" to standard error (from any thread).
void ReportPostMessageError();

// The ride's failure of a signal file that began recording after its door opening had begun
// (the file misses what came before).
std::u16string LateSignalFileFailure(const std::u16string& path);

// The window messages the sensor system posts.
inline constexpr uint32_t DoorStatusChangeMessageNo = 0x8103;
inline constexpr uint32_t CountResultRecMessageNo = 0x8104;
inline constexpr uint32_t CounterUpdateRecMessageNo = 0x8105;
inline constexpr uint32_t ContainerUpdateProgressMessageNo = 0x8107;

class TTavo5Sys {
public:
  // What the sensor system loses or cannot write during a ride is a failure of outcome, the
  // ride's, which outlives it.
  TTavo5Sys(foundation::TRideOutcome& outcome, bool expertMode, bool developerMode, bool toUseConfigAndUpdateMode,
            bool useUtf8);
  ~TTavo5Sys();
  TTavo5Sys(const TTavo5Sys&) = delete;
  TTavo5Sys& operator=(const TTavo5Sys&) = delete;

  // Registers the drivers, the library's default set or the program's own with the settings'
  // options; true when at least one driver is known. A failure is logged and shown once.
  bool Activate(bool useDefaultDriversWithoutOptions, bool toCheckForLoadableDrivers, bool preferNolf,
                bool activateCan);
  bool Activate(bool activateCan) { return Activate(true, false, false, activateCan); }
  void Deactivate();
  void ClearSys();
  void AssignDestinationWindowHandle(IWindowMessageTarget* target) { fDestinationWindowHandle = target; }
  TVantelDriverTypes GetDefaultEthernetDriver() const;
  // Prepares the driver of the type and selects it for the ride; false, logged and shown when
  // the manager has no driver for it.
  bool StartupSelectedDriver(TVantelDriverTypes driverType, const TVantelUdpDriverOptions& udpDriverOptions,
                             const TVantelCanDriverOptions& canDriverOptions,
                             const TVantelSerialDriverOptions& serialDriverOptions, uint8_t senderAddress);
  // A new sensor object for the address on the selected driver; false when none was made.
  bool GetLumo600ForURL(const std::u16string& sensorAddr, zent_Lumo600*& lumo600);

  // The clears of the sensors and function areas and of the parameter lists.
  void ClearSensorData();
  void ClearFAData();
  void ClearLumo600ParamLists();

  // ---- Count store (the callbacks write, the main window reads) ------------------------------
  bool GetStoredCountDataCatNo(int32_t faIdx, uint8_t categoryId, uint8_t& countDataCatNo) const;
  bool StoreCountDataCatCurrent(uint8_t faNo, const foundation::TTavo5CountDataCat& countDataCat);
  bool StoreCountDataCatSingle(uint8_t faNo, const foundation::TTavo5CountDataCat& countDataCat);
  bool StoreCountDataCatResult(uint8_t faNo, const foundation::TTavo5CountDataCat& countDataCat,
                               bool& allCategoriesValid);
  // The callback's form: a datum of a complete result with its picture. The same category of the
  // same picture as the datum stored last is dropped (false); completed tells that this datum
  // made the result complete.
  bool StoreCountResultDatum(uint8_t faNo, const foundation::TTavo5CountDataCat& countDataCat, uint32_t pictureNo,
                             bool& completed);
  // A door change as the gateway sent it, for telling a repeated datagram from a new change.
  struct TDoorDatum {
    uint16_t FunctionArea = 0;
    uint16_t Door = 0;
    uint32_t PictureNo = 0;
    uint64_t Stamp = 0;
    uint8_t Left = 0;
    uint8_t Right = 0;
    bool operator==(const TDoorDatum&) const = default;
  };
  // False for a repeat of a door change seen lately (same door, picture, stamp and leaves),
  // also one that comes behind later changes; such a datum changes nothing.
  bool TakeDoorDatum(uint8_t faNo, const TDoorDatum& datum);
  // Takes the oldest complete result that the window has not taken, or else what the store
  // holds (the store starts anew). True only when every category was valid.
  bool GetCountResInstMode(uint8_t faNo, foundation::TTavo5CountData& countRes, uint32_t& boarding,
                           uint32_t& alighting);
  uint32_t GetCurrentBoardingSum(uint8_t faNo);
  uint32_t GetCurrentAlightingSum(uint8_t faNo);

  // ---- Signal recording and installation mode per function area -----------------------------
  void SetSignalFilePath(uint8_t faNo, const std::u16string& path);
  bool StartUffRecording(uint8_t faNo, uint8_t leftWingPos, uint8_t rightWingPos, int32_t& errorNo);
  bool StartUffRecording(uint8_t faNo, int32_t& errorNo) { return StartUffRecording(faNo, 255, 255, errorNo); }
  bool StopUffRecording(uint8_t faNo, int32_t& errorNo);
  // The stop of one opening's recording, at its result: ends the area's recording only while it
  // records into this path. A recording that a later opening ended already is left as it is,
  // and the file prepared for the next opening stays.
  bool StopUffRecording(uint8_t faNo, const std::u16string& path, int32_t& errorNo);
  bool EnableInstMode(uint8_t faNo, InstallationModeType installationModeType, int32_t& errorNo);
  bool EnableInstMode(uint8_t faNo, int32_t& errorNo) { return EnableInstMode(faNo, Full16, errorNo); }
  bool EnableInstMode(int32_t& errorNo);
  bool DisableInstMode(uint8_t faNo, int32_t& errorNo);
  bool DisableInstMode(int32_t& errorNo);
  bool DisableInstMode();
  // Until the signal files of every stopped recording are finished.
  void WaitForSignalFiles() { fFileCloser->WaitUntilClosed(); }

  // ---- Datagrams lost below the library ------------------------------------------------------
  // Polled on the GUI thread: the datagrams that the system dropped on the way to the UDP driver
  // (its receive buffer full, the program held up), in runs. A run is every poll that finds the
  // count grown; the first poll that finds it unchanged, or endRun, ends it: it is logged once
  // with its count and noted as a failure of the ride.
  void ReportDatagramLosses(bool endRun = false);
  // Polled on the GUI thread: a sensor of the ride whose installation-mode re-triggers the library
  // finds unanswered is logged once with its URL and the time of the first one, and once more
  // with the time it answers again. Not a failure of the ride: nothing it sent was lost.
  void ReportSilentSensors();
  // The path of the signal file numbered so: a function of the number alone, for the receive
  // thread calls it.
  using TSignalFilePathOf = std::function<std::u16string(int32_t number)>;
  // Before installation mode, for a ride whose openings each get a prepared file of their own:
  // the area's k-th opening from here on records into pathOf(base + k), whatever the window's
  // thread has handled. Each opening (a new row in the window too) ends the running recording
  // on the receive thread (its file then holds its own opening only) and starts the next file,
  // and the file after it is prepared.
  void NumberSignalFiles(uint8_t faNo, int32_t base, TSignalFilePathOf pathOf);
  // Hands the area's next recording to the preparer thread and returns: it makes the recording
  // ready in the path (file, configuration, data sources, the recorders attached), and the
  // door-open datum starts it on the receive thread, so the file holds the opening from its
  // first datum on, however late the window's thread takes it; an opening that comes while it
  // is being made starts it as soon as it is made. Nothing while one is being prepared; with
  // numbered files the path is the next opening's by the numbering. A failure leaves the area
  // without a preparation until it is asked again. A prepared recording that never started is
  // deleted with its file when it is stopped. Also before installation mode, so that the ride's
  // first opening finds its file made: the area's door and count adapters are attached first.
  void PrepareUffRecordingOnDoorOpen(uint8_t faNo, const std::u16string& path, const std::u16string& location);
  // Until every recording handed to the preparer is made (or failed).
  void WaitForPreparedRecordings();
  // At the window's door opening, without waiting for a preparation: true when an opening
  // started this path (also one that a later opening ended already), or the area will record
  // into it as soon as its preparation is done (a prepared one starts now: no door datum
  // counted this opening, so the file misses its start, and the ride says so); false sends the
  // window to its own start.
  bool TakePreparedUffRecording(uint8_t faNo, const std::u16string& path);
  // True when the area records into this path (a prepared one only once it has started).
  bool UffRecordingRunning(uint8_t faNo, const std::u16string& path);

  // ---- Sensor status, counters and doors of a function area's gateway sensor ------------------
  bool GetSenStatuses(uint8_t faNo, uint8_t faSenNo, foundation::TTavo5SenStatuses& senStatuses, int32_t& errorNo);
  bool ResetSenStatuses(uint8_t faNo, uint8_t faSenNo, const foundation::TTavo5SenStatuses& senStatuses,
                        int32_t& errorNo);
  bool GetFAStatuses(uint8_t faNo, foundation::TTavo5FAStatuses& faStatuses, int32_t& errorNo);
  bool GetCountData(uint8_t faNo, char countDataType, uint8_t categoryIdDes, bool resetFlag,
                    foundation::TTavo5CountData& countData, int32_t& errorNo);
  bool ResetCountData(uint8_t faNo, char countDataType, int32_t& errorNo);
  bool SetCountData(uint8_t faNo, char countDataType, uint8_t countingFinished,
                    const foundation::TTavo5CountData& countData, int32_t& errorNo);
  bool GetDoorState(uint8_t faNo, uint8_t& leftWingPos, uint8_t& rightWingPos, int32_t& errorNo);
  bool SetDoorState(uint8_t faNo, uint8_t leftWingPos, uint8_t rightWingPos, int32_t& errorNo);
  bool GetCountResults(uint8_t faNo, foundation::TTavo5CountData& countResults, int32_t& errorNo);
  bool GetTotalCounterStates(uint8_t faNo, foundation::TTavo5CountData& totalCounterStates, int32_t& errorNo);
  bool GetCountResults(uint8_t faNo, uint8_t& countDataCatNoError, int32_t& errorNo);
  bool GetTotalCounterStates(uint8_t faNo, uint8_t& countDataCatNoError, int32_t& errorNo);
  bool GetAllTotalCounterStates();
  bool StoreCountResults(uint8_t faNo, const foundation::TTavo5CountData& countResults, uint8_t& countDataCatNoError);
  bool StoreTotalCounterStates(uint8_t faNo, const foundation::TTavo5CountData& totalCounterStates,
                               uint8_t& countDataCatNoError);
  bool ResetCountResults(uint8_t faNo, int32_t& errorNo);
  bool ResetCountResults(int32_t& errorNo);
  bool SetDoorStateToClosed(uint8_t faNo, int32_t& errorNo) { return SetDoorState(faNo, 0, 0, errorNo); }
  bool SetDoorStateToOpen(uint8_t faNo, int32_t& errorNo) { return SetDoorState(faNo, 100, 100, errorNo); }
  bool SetAllDoorStatesToClosed(int32_t& errorNo);
  bool SetAllDoorStatesToOpen(int32_t& errorNo);
  bool SetAllDoorStatesToClosed();
  bool SetAllDoorStatesToOpen();
  // One error number per function area, of the all-areas forms without an error argument.
  const std::vector<int32_t>& ErrorNos() const { return fErrorNos; }
  // ---- Sensor search -------------------------------------------------------------------------
  // Each starts anew: the sensors found by the driver's scan, by the URL include list, or by the
  // include list read from a file; then their data and their function areas. The label (when
  // given) shows the sensor being read, the progress bar counts the sensors read.
  bool ScanForSensorsAndGetSysData(QLabel* label, QProgressBar* progressBar, int32_t& errorNo,
                                   std::u16string& errorStr);
  bool UseSensorUrlIncludeListToGetSysData(QLabel* label, QProgressBar* progressBar, int32_t& errorNo,
                                           std::u16string& errorStr);
  bool ReadSensorUrlIncludeListFileAndGetSysData(const std::u16string& filePath, QLabel* label,
                                                 QProgressBar* progressBar, int32_t& urlCount, int32_t& errorNo,
                                                 std::u16string& errorStr);
  // The lists of sensor URLs from their files; the count is -1 when a file cannot be read (or
  // is larger than a settings file may be), and SensorUrlListError tells why.
  bool ReadSensorUrlIncludeList(const std::u16string& filePath, int32_t& urlCount);
  bool ReadSensorUrlExcludeList(const std::u16string& filePath, int32_t& urlCount);
  const std::u16string& SensorUrlListError() const { return fSensorUrlListError; }
  bool PerformAddressScan(int32_t& errorNo);
  bool EvalSensorUrlIncludeList(int32_t& errorNo);
  bool QueryDataOfAllSensorsNotExcluded(QLabel* label, QProgressBar* progressBar, int32_t& errorNo);
  // The sensor's configuration, mismatches, debug texts and record; checks the device number
  // when asked.
  bool QuerySensorData(int32_t sensorIdx, bool checkDeviceNumber, int32_t& errorNo);
  bool DetermineFunctionAreas(int32_t& errorNo, std::u16string& errorStr);
  void SetSensorListsLength(int32_t count);
  void SetFAListsLength(int32_t count);
  // Each function area's count categories from its sensor in slot 1, and its count data from them.
  void FillCountCategories();
  void InitCountDataLists();
  // The files of the search; an empty path or folder writes nothing and succeeds.
  bool WriteSensorScanResultFile(const std::u16string& filePath, int32_t& errorNo);
  bool WriteSensorDebugInfoFile(const std::u16string& dDir, const std::u16string& fileNameSuffix, int32_t sensorIdx,
                                std::u16string& errorMsg);
  bool WriteSensorDebugInfoFiles(const std::u16string& dDir, const std::u16string& fileNameSuffix,
                                 std::u16string& errorMsg);

  // ---- Sensor groups and selection ----------------------------------------------------------
  void SetSensorIncludeList(int32_t sensorCount, const TVantelSensorIncludeFlagList& sensorIncludeFlagList,
                            const TVantelSensorDataList& sensorDataList);
  bool ScanForSensorsAndSelectAccordingToUrlIncludeList(int32_t& errorNo);
  bool ScanForSensorsAndSelectAccordingToIncludeList(int32_t& errorNo);
  // Takes the flagged sensors with their data; their objects are the given ones (taken over),
  // or made from their URLs when the sensor list is empty.
  bool AssignTavo5SysData(int32_t sensorCount, const TVantelSensorIncludeFlagList& sensorIncludeFlagList,
                          int32_t& errorNo, const TVantelSensorGroupIdxList& groupIdxList,
                          const TVantelSensorDataList& sensorDataList, const TVantelSensorList& sensorList,
                          const TVantelSensorURLList& urlList);
  bool AssignTavo5SysData(int32_t sensorCount, const TVantelSensorIncludeFlagList& sensorIncludeFlagList,
                          int32_t& errorNo, const TVantelSensorGroupIdxList& groupIdxList,
                          const TVantelSensorDataList& sensorDataList, const TVantelSensorURLList& urlList) {
    return AssignTavo5SysData(sensorCount, sensorIncludeFlagList, errorNo, groupIdxList, sensorDataList, {}, urlList);
  }
  bool IsInSensorIncludeList(const std::u16string& productName, const std::u16string& deviceNumberStr) const;
  bool IsInSensorUrlIncludeList(const std::u16string& url) const;

  // ---- Read accessors (neutral values for an index out of range) ----------------------------
  zent_Lumo600* GetSensor(int32_t sensorIdx) const;
  TSensorData GetSensorData(int32_t sensorIdx) const;
  bool GetSensorDataValid(int32_t sensorIdx) const;
  std::u16string GetSensorInfoStr(int32_t sensorIdx) const;
  std::u16string GetSensorURL(int32_t sensorIdx) const;
  bool GetSensorExcluded(int32_t sensorIdx) const;
  uint16_t GetFAAddr(int32_t faNo) const;
  uint8_t GetFASenCnt(int32_t faNo) const;
  TTavo5FASenAssignments GetFASenAssignments(int32_t faNo) const;
  foundation::TTavo5CountCategories GetFACountCategories(int32_t faNo) const;
  bool GetFAGroupComplete(int32_t faNo) const;
  uint16_t GetFADoorAddr(int32_t faNo) const;
  int32_t GetFANoOfFilteredSensor(int32_t n) const;
  std::u16string GetFilteredSensorInfoStr(int32_t n) const;
  const TSensorDataInstMode* GetSensorDataInstMode(int32_t sensorIdx) const;
  const foundation::TStringList& SensorURLExcludeList() const { return fSensorURLExcludeList; }
  const TVantelSensorIncludeList& SensorIncludeList() const { return fSensorIncludeList; }
  std::u16string GetSensorConfigDebugInfoStr(int32_t sensorIdx) const;
  std::u16string GetSensorConfigUnkToPcDebugInfoStr(int32_t sensorIdx) const;
  std::u16string GetSensorConfigUnkToSeDebugInfoStr(int32_t sensorIdx) const;

  // ---- Parameter lists and configuration write-back ------------------------------------------
  // The lists of every sensor that is not excluded, from its own file in the folder (named by
  // its product name and device number) or from the one file given; logged and reported in msg.
  bool ReadLumo600ParamLists(const std::u16string& lumo600ParamFileDDir, const std::u16string& globalConfigFilePath,
                             bool readMandatory, std::u16string& msg);
  // The IP parameters of every gateway sensor: the base address raised by its function area's
  // address - 1.
  bool WriteIPSettingsToLumo600ParamLists(const std::u16string& ipAddressStrBase, const std::u16string& ipNetworkMaskStr,
                                          const std::u16string& ipAddrGatewayStr, std::u16string& msg);
  bool AddToLumo600ParamLists(const std::u16string& groupName, const std::u16string& paramName,
                              const std::u16string& paramStr, int32_t& errorNo);
  // Switches, writes, saves and resets the sensors that have parameters, then waits for their
  // restart (AddRestartWaitTime + 8 seconds).
  bool UpdateDataOfAllSensorsNotExcluded(QLabel* label, QProgressBar* progressBar, uint32_t addRestartWaitTime,
                                         int32_t& errorNo);
  // The steps of the above for one sensor.
  void ClearLumo600ParamList(int32_t sensorIdx);
  bool ReadLumo600ParamFile(const std::u16string& filePath, int32_t sensorIdx, std::u16string& msg);
  bool WriteIPSettingsToLumo600ParamList(const std::u16string& ipAddress, const std::u16string& netMask,
                                         int32_t sensorIdx, std::u16string& msg, const std::u16string& gateway);
  static bool SetLumo600ParameterByName(zent_Lumo600Configuration* configuration, const std::u16string& groupName,
                                        const std::u16string& paramName, int32_t& errorNo,
                                        const std::u16string& paramStr);
  // The sensor's list into its configuration and to the sensor; its record and debug texts anew.
  bool WriteLumo600ConfigurationFromParamList(int32_t sensorIdx, bool checkDeviceNumber, bool save, bool switchMode,
                                              int32_t& errorNo);
  const std::vector<TVantelLumo600ParamList>& Lumo600ParamLists() const { return fLumo600ParamLists; }

  // ---- Firmware container update ---------------------------------------------------------------
  bool CheckFirmwareFitsHardware(zent_Lumo600* sensor, const std::u16string& l6fcFilePath, bool useUtf8,
                                 int32_t& resultCode, int32_t& errorNo);
  bool CheckL6fcFileMatchOfAllSensorsNotExcluded(const std::u16string& l6fcFilePath, bool useUtf8, std::u16string& msg);
  bool CheckUpdateMethod(uint8_t faNo, const std::u16string& l6fcFilePath, bool useUtf8, UPDATE_METHOD& updateMethod,
                         int32_t& errorNo);
  bool PrepareUpdate(uint8_t faNo, UPDATE_METHOD updateMethod, int32_t& errorNo);
  bool PerformContainerUpdate(uint8_t faNo, const std::u16string& l6fcFilePath, bool useUtf8,
                              bool checkSensorConsistency, bool defaultValues, uint32_t addRestartWaitTime,
                              bool& updateResult, TVantelUpdateResultRecList& updateResultRecList, int32_t& errorNo);
  TVantelContainerUpdateCallbackData ReadContainerUpdateCallbackData(uint16_t& advCnt);
  bool WriteContainerUpdateCallbackData(const TVantelContainerUpdateCallbackData& data);
  TVantelDownloadUpdateCallbackData ReadDownloadUpdateCallbackData(uint16_t& advCnt);
  TVantelDownloadUpdateCallbackData GetDownloadUpdateCallbackData();
  bool WriteDownloadUpdateCallbackData(const TVantelDownloadUpdateCallbackData& data);
  void ClearContainerUpdateCallbackData();
  void BuildTavo5SysWithSingleSensor(const std::u16string& productName, const std::u16string& deviceNumberStr,
                                     const std::u16string& sensorURL, zent_Lumo600* sensor);
  UPDATE_METHOD GetFAUpdateMethod(int32_t faNo) const;
  void SetFAUpdateMethod(int32_t faNo, UPDATE_METHOD method);
  const TFADataContainerUpdate* GetFADataContainerUpdate(int32_t faNo) const;

  // ---- Properties ----------------------------------------------------------------------------
  bool PreferNolf() const { return fPreferNolf; }
  bool ActivateCan() const { return fActivateCan; }
  zent_DriverManager* DriverManager() const { return fDriverManager; }
  zent_Driver* DriverNOLF() const { return fDriverNOLF; }
  zent_Driver* DriverUDP() const { return fDriverUDP; }
  zent_Driver* DriverCAN() const { return fDriverCAN; }
  zent_Driver* DriverSerial() const { return fDriverSerial; }
  bool Activated() const { return fActivated; }
  TVantelDriverTypes VantelDriverType() const { return fVantelDriverType; }
  zent_Driver* Driver() const { return fDriver; }
  const foundation::TStringList& SensorURLIncludeList() const { return fSensorURLIncludeList; }
  foundation::TStringList& SensorURLIncludeList() { return fSensorURLIncludeList; }
  IWindowMessageTarget* DestinationWindowHandle() const { return fDestinationWindowHandle; }
  uint32_t DoorStatusChangeMessage() const { return fDoorStatusChangeMessageNo; }
  uint32_t CounterUpdateRecMessage() const { return fCounterUpdateRecMessageNo; }
  uint32_t CountResultRecMessage() const { return fCountResultRecMessageNo; }
  uint32_t ContainerUpdateProgressMessage() const { return fContainerUpdateProgressMessageNo; }
  bool NolfDriverIsActive() const { return IsVantelDriverActive(fDriverNOLF); }
  bool UdpDriverIsActive() const { return IsVantelDriverActive(fDriverUDP); }
  bool CanDriverIsActive() const { return IsVantelDriverActive(fDriverCAN); }
  bool SerialDriverIsActive() const { return IsVantelDriverActive(fDriverSerial); }
  std::u16string DriverMnemonic() const;
  uint8_t SensorCount() const { return ByteOrZero(fSensorCount); }
  uint8_t SensorCountFiltered() const { return ByteOrZero(fSensorCountFiltered); }
  uint8_t FACount() const { return ByteOrZero(fFACount); }
  void SetFACount(int32_t count) { fFACount = count; }
  void SetLocation(const std::u16string& location) {
    std::lock_guard<std::recursive_mutex> recording(fRecordingMutex);
    fLocation = location;
  }
  const std::vector<TVantelDriverInfo>& DriverInfoList() const { return fDriverInfoList; }

protected:
  foundation::TRideOutcome& fOutcome;
  friend void DoorStateCallback(void*, const zent_DoorState*, uint32_t, uint32_t);
  friend void CountResultCallback(void*, const zent_CountResult*, uint32_t, uint32_t);
  friend void ContainerUpdateProgressCallback(void*, zent_Lumo600*, CONTAINER_UPDATE_STATE, uint32_t, uint32_t, double,
                                              double);
  friend void UpdaterStatusCallback(const zent_string*);
  friend void ServerStatusCallback(const zent_string*);
  friend void DownloadProgressCallback(DOWNLOADING_UPDATE_STATE, float);
  // The function area's sensors for an update: the gateway of slot 1 and the list of slots
  // 2..SenCnt, with the gateway at the list's end or not in it.
  enum class TGatewayInList { No, AtTheEnd };
  bool BuildFASensorList(uint8_t faNo, TGatewayInList gatewayInList, zent_Lumo600*& gateway, TVantelLumo600List& list,
                         int32_t& errorNo) const;
  // Posts the update progress of a function area; "PostMessage error" when it cannot.
  void PostUpdateProgress(uint8_t faNo, intptr_t lParam);
  // The sensor object, data, record or list entry at a sensor index; null when there is none.
  zent_Lumo600* SensorAt(int32_t senIdx) const;
  zent_UffRecorder* RecorderAt(int32_t senIdx) const;
  // The recorders of a function area's sensors, in slot order; empty when it records nothing.
  std::vector<zent_UffRecorder*> RecordersOf(int32_t faIdx) const;
  // The sensor index of a function area's slot, -1 when none.
  int32_t SenIdxOf(int32_t faIdx, int slot) const;
  bool FANoValid(uint8_t faNo) const { return faNo >= 1 && faNo <= FACount() && faNo <= fFADataList.size(); }
  // The common checks of the gateway's operations: 1422 and 1413; null after a failure.
  zent_Lumo600* GatewayOf(uint8_t faNo, int32_t& errorNo) const;
  // The same checks, then 1467 for a sensor number outside the area, 1413 for no object.
  zent_Lumo600* SensorOfSlot(uint8_t faNo, uint8_t faSenNo, int32_t& errorNo) const;
  bool StoreResultCategory(uint8_t faNo, const foundation::TTavo5CountDataCat& countDataCat, const uint32_t* pictureNo,
                           bool& allCategoriesValid, bool& completed);
  bool StoreCountData(uint8_t faNo, const foundation::TTavo5CountData& data, std::vector<foundation::TTavo5CountData>& list,
                      uint8_t& countDataCatNoError);
  // Stops and removes the area's recorders and clears its path, or with only those of the
  // recording into that path; a prepared recording that never started is deleted at once with
  // its file.
  bool EndUffRecording(uint8_t faNo, const std::u16string* only, int32_t& errorNo);
  // The recorders of one file, gateway first, as the closer takes them.
  static TSignalFileRecorders SignalFileOf(const std::vector<zent_UffRecorder*>& recorders);
  // How a file's recorders end: handed to the closer, or deleted at once together with the file
  // (a prepared file that no opening started holds only its declarations).
  enum class TFileEnd { Close, Discard };
  // Detached (a push in flight is awaited) and stopped, then ended so; on a thread that holds no
  // lock that a callback takes.
  void EndFile(const std::u16string& path, const std::vector<zent_UffRecorder*>& recorders, TFileEnd end);
  // The recorder of the area's sensor in slot, started at once.
  bool StartSensorRecording(int32_t faIdx, int slot, uint8_t leftWingPos, uint8_t rightWingPos, int32_t& errorNo);
  zent_UffRecorder* NewFileRecorder(const std::u16string& path, const std::u16string& location,
                                    zent_SensorInfoProvider* provider);
  // The recorder of the area's sensor in slot, attached to the sensor, with the initial door
  // state: the file's own for the gateway, else one beside fileRecorder. Changes no list, so
  // the preparer makes it outside the recording lock; null with the error when none came.
  zent_UffRecorder* NewSensorRecorder(int32_t faIdx, int slot, zent_UffRecorder* fileRecorder, const std::u16string& path,
                                      const std::u16string& location, uint8_t leftWingPos, uint8_t rightWingPos,
                                      int32_t& errorNo);
  // Finishes the signal files of stopped recordings off the caller's thread.
  std::unique_ptr<TSignalFileCloser> fFileCloser = std::make_unique<TSignalFileCloser>(fOutcome);
  // The detached recorders of one file.
  void FinishRecorders(const std::u16string& path, TSignalFileRecorders file, TFileEnd end);
  bool WriteRecorderConfiguration(int32_t senIdx, zent_UffRecorder* recorder, int32_t& errorNo);
  // The sensor's count adapter, made and attached unless it has one; 1477 when none came.
  bool AttachCountAdapter(int32_t senIdx, int32_t& errorNo);
  // The sensor's door adapter, made and attached unless it has one; 1478 when none came.
  bool AttachDoorAdapter(int32_t senIdx, int32_t& errorNo);
  // The door and count adapters of the area's sensors, each unless it has one: also before
  // installation mode, for files made ahead of it.
  void AttachAdaptersOfArea(uint8_t faNo);
  // The gateway's data sources for its files, listed once while installation mode lasts; null
  // when the listing failed. A gateway that left it unanswered is not asked again.
  const zent_DataSourceInfoList* DataSourcesOf(int32_t senIdx, zent_Lumo600* sensor);
  // The kept listing of a sensor index (grown to hold it); empty until a listing succeeded.
  TVantelDataSourceInfoList& DataSourcesSlot(int32_t senIdx);
  // One request to the sensor; empty when it failed, with unanswered when no reply came.
  static TVantelDataSourceInfoList ListDataSources(zent_Lumo600* sensor, bool& unanswered);
  // From the door-state callback at each door change the area takes.
  void DoorChangeOfPreparedArea(uint8_t faNo, bool open);
  // One turn of the preparer's thread: everything handed over since its last turn, the files
  // that openings ended first (detached and handed to the closer), then the files to make.
  // Stopping, a preparation that no opening counts on any more is given up unmade.
  struct TPreparerItem;
  void PreparerTurn(std::vector<TPreparerItem>& items);
  struct TPrepareRequest;
  // Under fPreparedMutex: the request is still to be made (always, until the preparer stops).
  bool PreparationWanted(const TPrepareRequest& request);
  // One request: the listing, the area's path taken under the recording lock, the file made
  // outside it, and the recorders entered under it again.
  void MakePreparedRecording(const TPrepareRequest& request);
  struct TPreparedArea;
  // Under fPreparedMutex: stops the running recorders and hands their file to the preparer.
  void EndRunningLocked(TPreparedArea& area);
  // Under fPreparedMutex: ends what runs, starts the prepared recorders, which record from here
  // on, and asks for the next opening's file when the files are numbered.
  void StartPreparedRecordingLocked(uint8_t faNo, TPreparedArea& area);
  // Under fPreparedMutex, at an opening: ends the recording running when the files are numbered
  // (the preparer finishes its file), starts the area's prepared file or marks the one being
  // made. Nothing once the preparer is stopping: the stop ends what runs.
  void OpenPreparedLocked(uint8_t faNo, TPreparedArea& area);
  // Under fPreparedMutex: the area's next preparation, of the path (numbered so).
  void QueuePreparationLocked(uint8_t faNo, TPreparedArea& area, const std::u16string& path, int32_t number);
  // Under fPreparedMutex, numbered: the preparation of the file after the next one, unless there is one.
  void QueueSpareLocked(uint8_t faNo, TPreparedArea& area);
  // Under fPreparedMutex: the spare becomes the next opening's file; false without one.
  static bool PromoteSpareLocked(TPreparedArea& area);
  // Under fPreparedMutex: gives up the preparation of the ticket (the spare goes with the next
  // file, whose number it follows).
  static void ResetPreparationLocked(TPreparedArea& area, uint64_t ticket);
  void StopPreparer();
  // What becomes of the closer's thread once the last files are handed over.
  enum class TCloserEnd { Leave, WaitUntilClosed, Stop };
  // The one order in which the bridge's threads end their work, at a ride's end and at the
  // bridge's own: the preparer first, for it makes files on the sensors and hands them to the
  // closer; then `endRecordings`, which ends the recordings (handing their files to the
  // closer) and, at the bridge's end, the library's drivers with their receive threads; the
  // closer last, when every file is handed over. The result is endRecordings'.
  bool EndThreadsWork(const std::function<bool()>& endRecordings, TCloserEnd closerEnd);
  // The gateway's data sources listed ahead of a preparation, outside the recording lock, and
  // kept: the file has them from its start. Not once known, nor once the gateway left the
  // listing unanswered (a silent sensor takes the listing's time-out): an opening in that time
  // would find no file made.
  void ListDataSourcesForPreparation(uint8_t faNo);
  // Under fPreparedMutex: the area's stop came while this preparation, which an opening counted
  // on, was being made; Take also takes it off the list.
  bool EndedWhileMaking(uint8_t faNo, uint64_t ticket) const;
  bool TakeEndedWhileMaking(uint8_t faNo, uint64_t ticket);
  // Under fPreparedMutex: the request is still the area's preparation.
  bool PreparationCurrent(uint8_t faNo, uint64_t ticket) const;
  void RemoveCountAdapter(int32_t senIdx);
  void RemoveDoorAdapter(int32_t senIdx);
  // A sensor's installation mode ends once a stop: its first disabling's result stands for the
  // later ones until it is enabled again, so a silent sensor costs its time-out once.
  int32_t DisableInstModeOnce(zent_Lumo600* sensor);
  // The disablings of every area's sensors not yet asked go out at once, each waiting for its
  // own reply on a thread of its own, so that silent sensors cost one time-out together.
  void DisableInstModeOfAllSensors();
  // The sensors of every area's slots, each once, with the sensor index of its first slot.
  std::vector<std::pair<int32_t, zent_Lumo600*>> RideSensors() const;
  template <typename Each> bool ForEachFA(int32_t& errorNo, Each each, bool trueWithoutFA);
  template <typename Each> bool ForEveryFA(Each each);
  static uint8_t ByteOrZero(int32_t value) { return value >= 0 && value <= 255 ? static_cast<uint8_t>(value) : 0; }
  void ResetDriverState();
  void CreateDriversWithOptions();
  void LoadPluginSerialDriver();
  void ReadDriverInfoList();
  bool ReadSensorUrlList(const std::u16string& filePath, const std::u16string& what, foundation::TStringList& list,
                         int32_t& urlCount);
  bool DriverReadyForSearch(int32_t& errorNo);
  // The sensor object of a whole URL; null when the library gives none or throws.
  zent_Lumo600* NewLumo600ForUrl(const std::u16string& url) const;
  // Stores the sensor's object; false with 1411, logged, when there is none.
  bool SetSensorObject(size_t sensorIdx, zent_Lumo600* object, int32_t& errorNo);
  // Makes the sensor objects of the URLs (excluded ones too); false with 1411 when one fails.
  bool MakeSensorObjects(const std::vector<std::u16string>& urls, const std::vector<bool>& excluded,
                         int32_t& errorNo);
  bool ReadCountCategories(int32_t sensorIdx, int32_t& errorNo);
  // Where a search takes its sensors from.
  enum class TSensorSource { AddressScan, UrlIncludeList };
  bool GetSysData(QLabel* label, QProgressBar* progressBar, TSensorSource source, int32_t& errorNo,
                  std::u16string& errorStr);
  // Which list picks the scanned groups' sensors.
  enum class TSensorChoice { ByIncludeList, ByUrlIncludeList };
  bool SelectFromGroups(TSensorChoice choice, int32_t& errorNo);
  const TFAData* FAData(int32_t faNo) const;
  int32_t FilteredSensorIdx(int32_t n, int32_t& faNo) const;

  bool fExpertMode = false;
  bool fDeveloperMode = false;
  zent_DriverManager* fDriverManager = nullptr;
  bool fUseDefaultDriversWithoutOptions = false;
  bool fToCheckForLoadableDrivers = false;
  bool fPreferNolf = false;
  bool fActivateCan = false;
  std::vector<TVantelDriverInfo> fDriverInfoList;
  zent_Driver* fDriverNOLF = nullptr;
  zent_Driver* fDriverUDP = nullptr;
  zent_Driver* fDriverCAN = nullptr;
  zent_Driver* fDriverSerial = nullptr;
  TVantelUdpDriverOptions fUdpDriverOptions;
  TVantelCanDriverOptions fCanDriverOptions;
  TVantelSerialDriverOptions fSerialDriverOptions;
  TVantelDriverTypes fVantelDriverType = sadUnknown;
  std::u16string fDriverMnemonic;
  zent_Driver* fDriver = nullptr;
  bool fActivated = false;
  bool fToUseConfigAndUpdateMode = false;
  TVantelSensorIncludeList fSensorIncludeList;
  foundation::TStringList fSensorURLIncludeList;
  foundation::TStringList fSensorURLExcludeList;
  std::u16string fSensorUrlListError;
  int32_t fSensorCount = 0;
  int32_t fSensorCountFiltered = 0;
  zent_AddressList* fSensorAddrList = nullptr;
  std::vector<bool> fSensorFilterList;
  TVantelSensorURLList fSensorURLList;
  TVantelSensorList fSensorList;
  TVantelSensorDataList fSensorDataList;
  std::vector<zent_Lumo600Configuration*> fSensorConfigList;
  std::vector<zent_ConfigurationMismatches*> fSensorConfigMismatchesList;
  std::vector<std::u16string> fSensorConfigDebugInfoStrList;
  std::vector<std::u16string> fSensorConfigUnkToPcDebugInfoStrList;
  std::vector<std::u16string> fSensorConfigUnkToSeDebugInfoStrList;
  // The configuration's and the mismatch record's debug texts of sensor i, from what it holds now.
  void StoreConfigurationDebugTexts(size_t i);
  std::vector<TVantelLumo600ParamList> fLumo600ParamLists;
  // The library holds the addresses of these records while an adapter exists: a deque never
  // moves its elements when it grows at the end.
  std::deque<TSensorDataInstMode> fSensorDataInstModeList;
  std::vector<zent_UffRecorder*> fSensorRecorderList;
  std::vector<zent_DoorStateSinkCallbackAdapter*> fDoorStateAdapterList;
  std::vector<zent_CountResultSinkCallbackAdapter*> fNewCountsAdapterList;
  std::vector<TVantelDataSourceInfoList> fSensorDataSourcesList;
  // Per sensor index: its listing went unanswered in this installation mode (grown with the
  // kept listings).
  std::vector<bool> fSensorListingUnanswered;
  int32_t fFACount = 0;
  std::vector<TFAData> fFADataList;
  std::deque<TFADataContainerUpdate> fFADataContainerUpdateList;
  std::vector<UPDATE_METHOD> fFAUpdateMethodList;
  std::u16string fLocation;
  bool fUseUtf8 = false;
  std::vector<std::u16string> fSignalFilePathList;
  uint8_t fSenderAddress = 0;
  std::vector<int32_t> fErrorNos;
  // The results of the installation-mode disablings since each sensor's last enabling.
  std::map<zent_Lumo600*, int32_t> fInstModeDisabled;
  // The UDP driver's drop count at the last poll, and the losses of the run under way.
  uint64_t fDatagramsDroppedSeen = 0;
  uint64_t fDatagramLossRun = 0;
  // Each sensor's time of the first unanswered re-trigger, as the last poll logged it.
  std::map<zent_Lumo600*, uint64_t> fRetriggerUnansweredSince;
  std::vector<foundation::TTavo5CountData> fCountDataCurrentList;
  std::vector<foundation::TTavo5CountData> fCountDataResultList;
  std::vector<foundation::TTavo5CountData> fCountDataTotalList;
  // Per function area and category number (1..10): the complete-result datum stored last and
  // the picture it came with.
  struct TResultDatumSeen {
    uint32_t PictureNo = 0;
    foundation::TTavo5CountDataCat Counts;
  };
  std::vector<std::array<std::optional<TResultDatumSeen>, 11>> fCountResultPictureList;
  // Per function area, the door changes its gateway sent lately, newest last.
  std::vector<std::deque<TDoorDatum>> fDoorDatumList;
  // Per function area, the results completed by datums and not yet taken, oldest first: an
  // opening's datums that come before the window took the result before do not mix into it.
  std::vector<std::deque<foundation::TTavo5CountData>> fCompletedResultList;
  std::recursive_mutex fMutex;
  std::recursive_mutex fMutexCallback;
  // Guards the recorders, the adapters and the paths of the recording operations.
  std::recursive_mutex fRecordingMutex;
  // Per function area, the recording handed to the preparer, made and not yet started, and the
  // one an opening started from it. The callbacks take it: what may be called under it, and its
  // place in the lock order, are in the README ("Threads").
  std::mutex fPreparedMutex;
  struct TPreparedArea {
    // Of the next opening's file.
    enum class TState { Idle, Making, Prepared } State = TState::Idle;
    std::u16string Path;
    // Tells a request from a later one of the same area: a stop or a new request changes it.
    uint64_t Ticket = 0;
    // An opening came while it was being made: it starts as soon as it is made.
    bool Opened = false;
    // A preparation failed after an opening had counted on it: the area's next stop reports it.
    int32_t LateErrorNo = 0;
    std::vector<zent_UffRecorder*> Recorders;
    std::u16string Location;
    // The file of the area's latest opening while it records, gateway first (none: empty path).
    std::u16string RunningPath;
    std::vector<zent_UffRecorder*> RunningRecorders;
    // The paths that openings started, newest last: the window names its rows by them, also
    // when it takes an opening later than a whole door cycle.
    std::deque<std::u16string> Started;
    // The numbering of NumberSignalFiles (none: no PathOf), and the openings since.
    TSignalFilePathOf PathOf;
    int32_t NumberBase = 0;
    int32_t Openings = 0;
    // The file's number, when numbered.
    int32_t Number = 0;
    // Numbered, the file after it is made too (never started from here: it moves up first), so
    // that a preparer held up for a door cycle still has a file ready.
    struct TSpare {
      TState State = TState::Idle;
      std::u16string Path;
      uint64_t Ticket = 0;
      int32_t Number = 0;
      std::vector<zent_UffRecorder*> Recorders;
    } Spare;
    uint64_t Tickets = 0;
    // No preparation; the ticket moves on, so that a request in flight is given up. What runs,
    // what openings started, the spare, a failure to report and the numbering stay.
    void Reset() {
      State = TState::Idle;
      Path.clear();
      Opened = false;
      Recorders.clear();
      Ticket = ++Tickets;
    }
  };
  // The files that a later opening ended on the receive thread: the preparer detaches them and
  // hands them to the closer.
  struct TEndedFile {
    std::u16string Path;
    std::vector<zent_UffRecorder*> Recorders;
  };
  std::array<TPreparedArea, 256> fPreparedAreas;
  // Preparations (area, ticket) that an opening counted on and whose stop came while they were
  // made: the preparer makes and closes their files all the same.
  std::vector<std::pair<uint8_t, uint64_t>> fEndedWhileMaking;
  struct TPrepareRequest {
    uint8_t FANo = 0;
    uint64_t Ticket = 0;
    std::u16string Path;
    std::u16string Location;
  };
  struct TPreparerItem {
    std::variant<TEndedFile, TPrepareRequest> What;
  };
  // Where the tests hold the preparer: on its thread, with the area's preparation taken and its
  // file not yet made. Set before the first preparation.
  std::function<void(const std::u16string& path)> fPreparerSeam;
  // Under fPreparedMutex: no opening starts or ends a prepared file, and no preparation is asked
  // for, until the next preparation after the stop.
  bool fPreparerStopping = false;
  // The preparer's thread, started at the first preparation and stopped (draining) first in
  // EndThreadsWork. Everything that waits is taken in one turn, so that the files openings ended
  // reach the closer ahead of the next file's making. After what its body uses.
  foundation::TWorker<TPreparerItem> fPreparer{u"Recording preparer", foundation::TWorkerPolicy::NewestReplaces,
                                               fOutcome,
                                               [this](std::vector<TPreparerItem>& items) { PreparerTurn(items); }};
  IWindowMessageTarget* fDestinationWindowHandle = nullptr;
  uint32_t fDoorStatusChangeMessageNo = 0;
  uint32_t fCounterUpdateRecMessageNo = 0;
  uint32_t fCountResultRecMessageNo = 0;
  uint32_t fContainerUpdateProgressMessageNo = 0;
  TVantelContainerUpdateCallbackData fContainerUpdateCallbackData;
  TVantelDownloadUpdateCallbackData fDownloadUpdateCallbackData;
  uint16_t fContainerUpdateCallbackDataAdvCnt = 0;
};

// The unit's message table (translations only; no built-in texts).
extern foundation::TMsgs UnitTavo5ClMsgs;
// After the settings: with the Tessel setting and no own address given, the PC sends as 252.
void InitializeUnitTavo5Cl();
void FinalizeUnitTavo5Cl();

} // namespace pendlor::sensorbridge
