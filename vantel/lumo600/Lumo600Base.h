#pragma once

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vantel/configuration/InMemoryConfiguration.h"
#include "vantel/configuration/ParameterGroup.h"
#include "vantel/lumo600/ImmanentDataKeySolver.h"
#include "vantel/runtime/Export.h"
#include "vantel/runtime/Lock.h"
#include "vantel/runtime/Mutex.h"
#include "vantel/utp/Utp20Message.h"
#include "vantel/utp/UtpMessageSupportMessages.h"
#include "vantel/utp/UtpWorkingModeMessages.h"

namespace zent::drivers {
class Sensor;
}

namespace zent::configuration {
class Lumo600Configuration;
}

namespace zent::lumo600 {

// The result of every sensor operation.
enum SENSOR_RESULT : unsigned int {
  SENSOR_OK = 0,
  SENSOR_ERROR = 1,
  SENSOR_UNEXPECTED_REPLY = 2,
  SENSOR_NO_REPLY = 3,
  SENSOR_INCOMPLETE_REPLY = 4,
  SENSOR_INCONSISTENT_REPLY = 5,
  SENSOR_CHECK_FAILED = 8,
};

// The protocol endpoint of one Lumo600 sensor: it turns a request into the sensor's reply (or
// chain of reply parts) over the driver-level Sensor, which must outlive it. Every controller
// derives from it virtually, so a sensor object holds exactly one.
class VANTEL_API Lumo600Base {
public:
  static constexpr int defaultUtpTimeoutMs = 1000;
  static constexpr int stackLevel = 0;
  static constexpr int serviceLevel = 2;
  static constexpr int applicationLevel = 2;

  // Runs on the driver's receive thread under the table's mutex; it sees the message only
  // during the call and neither keeps nor deletes it.
  using SpontaneousHandler = void (*)(Lumo600Base* owner, const Utp20Message* message);

  // The handlers of the spontaneous messages, keyed by type and version.
  class VANTEL_API SpontaneousHandlers {
  public:
    explicit SpontaneousHandlers(Lumo600Base* owner) : owner(owner) {}
    SpontaneousHandlers(const SpontaneousHandlers&) = delete;
    SpontaneousHandlers& operator=(const SpontaneousHandlers&) = delete;

    static uint16_t makeTypeAndVersion(uint8_t type, uint8_t version) {
      return static_cast<uint16_t>(type << 8 | version);
    }
    // Replaces a handler entered for the same type and version.
    void registerHandler(uint8_t type, uint8_t version, SpontaneousHandler handler);
    // Calls the handler of the message's type and version, if any; the message stays the caller's.
    void forward(const Utp20Message* message);

  private:
    synchronization::Mutex mutex;
    std::map<uint16_t, SpontaneousHandler> table;
    Lumo600Base* owner;
  };

  // Holds the sensor's access mutex for as long as it lives, so that the follow-up parts of an
  // operation are read before any other exchange (which drains the mailbox first) can run. The
  // mutex is recursive: exchanges made inside the hold take it again. It may be the driver's
  // mutex, shared by all its sensors, so hold it for an operation and its parts only.
  class VANTEL_API AccessHold {
  public:
    explicit AccessHold(Lumo600Base& base);
    AccessHold(const AccessHold&) = delete;
    AccessHold& operator=(const AccessHold&) = delete;

  private:
    synchronization::Lock lock;
  };

  // A configuration that starts without groups and gains them as parameters turn up.
  class VANTEL_API TemporaryConfiguration : public configuration::InMemoryConfiguration {
  public:
    ~TemporaryConfiguration() override;
    void clear() { BaseConfiguration::clear(); }
    // The group with this id; a new, empty one with the name when there is none.
    configuration::ParameterGroup* addGroup(unsigned short id, const std::string& name);
  };

  // The parameters that only one side of a configuration transfer knows.
  class VANTEL_API ConfigurationMismatches {
  public:
    TemporaryConfiguration& getUnknownToSensor() { return unknownToSensor; }
    TemporaryConfiguration& getUnknownToPc() { return unknownToPc; }
    void clear() {
      unknownToSensor.clear();
      unknownToPc.clear();
    }
    // The parameters (group id, parameter id) that the sensor refused in the last write made
    // with this record, in the order they were sent.
    const std::vector<std::pair<uint16_t, uint16_t>>& getRejectedParameters() const { return rejectedParameters; }
    void clearRejectedParameters() { rejectedParameters.clear(); }
    void addRejectedParameter(uint16_t groupId, uint16_t parameterId) {
      rejectedParameters.emplace_back(groupId, parameterId);
    }

  private:
    TemporaryConfiguration unknownToSensor;
    TemporaryConfiguration unknownToPc;
    std::vector<std::pair<uint16_t, uint16_t>> rejectedParameters;
  };

  explicit Lumo600Base(drivers::Sensor& sensor);
  Lumo600Base(const Lumo600Base&) = delete;
  Lumo600Base& operator=(const Lumo600Base&) = delete;
  virtual ~Lumo600Base();

  // "UTP address @ connection name", cut to size bytes and always terminated (size > 0).
  virtual void getName(char* buffer, int size);
  // The sensor's address: the connection key, "#" and the UTP address. The buffer must hold it.
  virtual void getConnectionName(char* buffer);
  // Always the fixed text "a.b.c.d"; the buffer must hold 8 bytes.
  virtual void getLocalConnectionName(char* buffer);

  drivers::Sensor* getSensor() const { return &sensor; }
  uint8_t getUtpAddress() const { return utpAddress; }
  // Under the Sensor's access mutex, so the receiver never changes in the middle of an exchange.
  void setUtpAddress(uint8_t address);
  void setUtpTimeout(int ms) { utpTimeout = ms; }
  int getUtpTimeout() const { return utpTimeout; }

  // Stored and reported only; no wait applies them.
  int32_t getTimeoutOffset() const { return timeoutOffset; }
  float getTimeoutFactor() const { return timeoutFactor; }
  void resetTimeoutParameters();
  // Measures nothing: returns 1 and leaves offset and factor as they are.
  int determineTimeoutParameters();

  // For every sensor object of the process at once.
  static void enableAutomaticRetries();
  static void disableAutomaticRetries();
  static bool automaticRetriesAreDisabled();

  // False for requests that are never repeated.
  bool automaticRetriesSupported(const Utp20Message* request) const;
  void registerNoRetryMessage(uint8_t type, uint8_t version, uint8_t command);

  // One request and its reply under the Sensor's access mutex: late replies of earlier
  // exchanges are drained from the level's mailbox first, then a fresh copy of the request is
  // sent per attempt (three unless retries are off or the request is never repeated). With
  // more than one part expected, the parts come back linked behind the first. The request is
  // handed over and deleted; the reply, or null when none came, belongs to the caller.
  Utp20Message* doSendAndGetReply(int level, Utp20Message* request, int timeoutMs, int expectedParts,
                                  bool retryIncomplete);
  Utp20Message* doSendAndGetStackReply(Utp20Message* request, int timeoutMs, int expectedParts, bool retryIncomplete);
  Utp20Message* doSendAndGetServiceReply(Utp20Message* request, int timeoutMs, int expectedParts,
                                         bool retryIncomplete);
  Utp20Message* doSendAndGetApplReply(Utp20Message* request, int timeoutMs, int expectedParts, bool retryIncomplete);
  // The same, accepting only a reply from a sensor (sender below 240) to the PC (receiver
  // above 239); anything else is deleted and gives null.
  Utp20Message* sendAndGetStackReply(Utp20Message* request, int timeoutMs, int expectedParts, bool retryIncomplete);
  Utp20Message* sendAndGetServiceReply(Utp20Message* request, int timeoutMs, int expectedParts, bool retryIncomplete);
  Utp20Message* sendAndGetApplReply(Utp20Message* request, int timeoutMs, int expectedParts, bool retryIncomplete);

  // One request of any kind on the application channel. The reply's codes and whole payload
  // go to the caller, whose buffer must hold Utp20Message::capacity bytes; SENSOR_OK whatever
  // the reply says, SENSOR_NO_REPLY when none was accepted.
  SENSOR_RESULT sendUtpCommand(char type, uint8_t version, char command, uint16_t payloadLength, const char* payload,
                               unsigned int timeoutMs, char& replyType, uint8_t& replyVersion, char& replyCommand,
                               uint16_t& replyPayloadLength, char* replyPayload);

  // ---- The sensor's configuration, one request at a time (Lumo600BaseParameters.cpp) ----

  // The largest value that a ParameterValue holds and that the forms of
  // getConfigurationParameter without a capacity copy.
  static constexpr uint16_t maxParameterValueSize = 256;
  // The largest key puzzle and answer of the immanent-data unlock.
  static constexpr uint16_t maxKeyPuzzleSize = 100;

  // One parameter as the sensor describes it. It owns its array default, which is present only
  // for a parameter whose arraySize is not 1.
  class VANTEL_API ParameterInfo {
  public:
    ParameterInfo() = default;
    ParameterInfo(const ParameterInfo& other);
    ParameterInfo& operator=(const ParameterInfo& other);
    ~ParameterInfo() = default;

    // A zero-filled array default of totalSize bytes (at most maxParameterValueSize) that takes
    // the first of the given bytes, as many as fit; length 0 or a size of 0 leave none.
    void setArrayDefault(const uint8_t* bytes, uint16_t length);
    // The number of bytes that arrayDefault holds: what setArrayDefault made, else (for an
    // array default put in from outside) totalSize, at most maxParameterValueSize.
    uint16_t getArrayDefaultLength() const {
      if (!arrayDefault) return 0;
      return arrayDefaultLength != 0 ? arrayDefaultLength : std::min(totalSize, maxParameterValueSize);
    }

    std::string name;
    configuration::ParameterGroup::DataType dataType = configuration::ParameterGroup::UBYTE;
    uint16_t arraySize = 0;
    uint16_t totalSize = 0;
    int32_t minValue = 0;
    int32_t maxValue = 0;
    int32_t defaultValue = 0;
    std::unique_ptr<unsigned char[]> arrayDefault;
    configuration::ParameterGroup::UpdateType updateType = configuration::ParameterGroup::UPDATE_TYPE_2;

  private:
    uint16_t arrayDefaultLength = 0;
  };

  // One value as a group read delivers it: the bytes sent and the parameter's defined length.
  class VANTEL_API ParameterValue {
  public:
    ParameterValue() = default;
    // Keeps at most maxParameterValueSize bytes.
    ParameterValue(unsigned short length, unsigned short definedLength, const void* bytes);

    uint16_t getLen() const { return len; }
    uint16_t getDefinedLen() const { return definedLen; }
    // Copies getLen() bytes.
    void* getValue(void* out) const;

  private:
    uint16_t len = 0;
    uint16_t definedLen = 0;
    unsigned char value[maxParameterValueSize] = {};
  };

  using GroupParameterInfos = std::map<uint16_t, ParameterInfo>;
  using GroupParameterValues = std::map<uint16_t, ParameterValue>;
  // Which parts of a group reply have arrived, by part number.
  using ReceivedParts = std::bitset<1024>;

  SENSOR_RESULT getParameterName(uint16_t groupId, uint16_t parameterId, std::string& name);
  SENSOR_RESULT getGroupName(uint16_t groupId, std::string& name);
  SENSOR_RESULT describeParameterWithoutName(uint16_t groupId, uint16_t parameterId, ParameterInfo& info);
  SENSOR_RESULT describeParameter(uint16_t groupId, uint16_t parameterId, ParameterInfo& info, bool withName);

  // Reads one parameter of the sensor's RAM configuration into buffer, which holds capacity
  // bytes; length receives the number of value bytes, and is 0 once a reply has come that is
  // not taken. A value longer than the capacity is not copied and gives
  // SENSOR_UNEXPECTED_REPLY. The buffer is left alone unless the result is SENSOR_OK.
  SENSOR_RESULT getConfigurationParameter(uint16_t groupId, uint16_t parameterId, char* buffer, uint16_t capacity,
                                          uint16_t& length, bool stack);
  // The same for a buffer of maxParameterValueSize bytes.
  SENSOR_RESULT getConfigurationParameter(uint16_t groupId, uint16_t parameterId, char* buffer, uint16_t& length,
                                          bool stack);
  SENSOR_RESULT getConfigurationParameter(uint16_t groupId, uint16_t parameterId, char* buffer, bool stack);

  // An error reply ('!') is a failure here and a success with the rejected flag set below.
  SENSOR_RESULT setConfigurationParameter(uint16_t groupId, uint16_t parameterId, const char* bytes,
                                          uint16_t length, bool stack);
  SENSOR_RESULT setConfigurationParameterIfKnown(uint16_t groupId, uint16_t parameterId, const char* bytes,
                                                 uint16_t length, bool& rejected, bool stack);
  // Up to three requests, each exchanged with the exchange's own retries.
  SENSOR_RESULT _setConfigurationParameter(uint16_t groupId, uint16_t parameterId, const char* bytes,
                                           uint16_t length, bool stack, bool acceptRejection, bool& rejected);

  // Empties the set first.
  SENSOR_RESULT getParameterGroupIds(std::set<uint16_t>& groupIds);
  // Adds to what the set holds.
  SENSOR_RESULT getParameterIds(uint16_t groupId, std::set<uint16_t>& parameterIds);
  SENSOR_RESULT getParameterGroups(std::map<uint16_t, std::string>& groups);
  SENSOR_RESULT getParameterInfos(uint16_t groupId, GroupParameterInfos& infos, bool withNames);

  // A whole group in one multi-part reply, repeated while new parts keep coming; three requests
  // that bring no new part end it.
  SENSOR_RESULT describeAllGroupParametersWithoutNames(uint16_t groupId, GroupParameterInfos& infos);
  SENSOR_RESULT readAllGroupParameters(uint16_t groupId, GroupParameterValues& values, bool truncateStrings,
                                       bool sendEmptyValueIfDefault);
  // One request and its parts, all under the access hold, so that no other exchange drains or
  // takes a part. Parts numbered above 1023 are discarded as inconsistent.
  SENSOR_RESULT _describeAllGroupParametersWithoutNames(uint16_t groupId, GroupParameterInfos& infos,
                                                        ReceivedParts& received, uint16_t& count);
  SENSOR_RESULT _readAllGroupParameters(uint16_t groupId, GroupParameterValues& values, bool truncateStrings,
                                        bool sendEmptyValueIfDefault, ReceivedParts& received, uint16_t& count);

  SENSOR_RESULT saveConfigurationToFlash();
  SENSOR_RESULT restoreConfigurationFromFlash();
  SENSOR_RESULT activateConfiguration();
  SENSOR_RESULT lockImmanentData();
  // Asks for the key puzzle, has the host's solver answer it and sends the answer. Without a
  // solver the result is SENSOR_ERROR and nothing is sent.
  SENSOR_RESULT unlockImmanentData();
  // puzzle holds maxKeyPuzzleSize bytes; a longer puzzle gives SENSOR_UNEXPECTED_REPLY.
  SENSOR_RESULT requestKeyPuzzle(uint16_t& length, unsigned char* puzzle);
  // An answer longer than maxKeyPuzzleSize is not sent and gives SENSOR_ERROR.
  SENSOR_RESULT unlockImmanentData(uint16_t length, const unsigned char* answer);

  // The host's solver of the immanent-data key puzzle, for every sensor object of the process;
  // not owned, null to remove it. Setting waits until a solver that is running has returned,
  // so a solver must not set one itself.
  static void setImmanentDataKeySolver(ImmanentDataKeySolver* solver);

  // ---- Whole configurations (Lumo600BaseConfigurationTransfer.cpp) ----

  // Called after each transferred parameter: done counts from 0, total is announced at the
  // start. May be null.
  using ConfigurationProgressCallback = void (*)(void* context, uint32_t done, uint32_t total, uint16_t groupId,
                                                 uint16_t parameterId);

  // Fills the configuration from the sensor, by the group requests when the sensor knows them,
  // else parameter by parameter, and records what only one side knows.
  SENSOR_RESULT readConfiguration(configuration::Lumo600Configuration& configuration, ConfigurationMismatches& mismatches,
                                  ConfigurationProgressCallback callback, void* context);
  SENSOR_RESULT readConfiguration(configuration::Lumo600Configuration& configuration,
                                  ConfigurationProgressCallback callback, void* context);
  SENSOR_RESULT _optimizedReadConfiguration(configuration::Lumo600Configuration& configuration,
                                            ConfigurationMismatches& mismatches, ConfigurationProgressCallback callback,
                                            void* context);
  SENSOR_RESULT _legacyReadConfiguration(configuration::Lumo600Configuration& configuration,
                                         ConfigurationMismatches& mismatches, ConfigurationProgressCallback callback,
                                         void* context);
  // Writes the configuration, then the record's sensor-only parameters, into the sensor's RAM
  // configuration. Parameters that the sensor refuses are passed over and listed in the
  // record's rejected parameters.
  SENSOR_RESULT writeConfiguration(configuration::Lumo600Configuration& configuration,
                                   ConfigurationMismatches& mismatches, ConfigurationProgressCallback callback,
                                   void* context);
  SENSOR_RESULT writeConfiguration(configuration::Lumo600Configuration& configuration,
                                   ConfigurationProgressCallback callback, void* context);
  SENSOR_RESULT _writeConfiguration(configuration::InMemoryConfiguration& configuration,
                                    ConfigurationMismatches& mismatches, ConfigurationProgressCallback callback,
                                    void* context);

  // ---- end of the sensor's configuration ----

  // Service operations: reachability, capture, device information, working mode and the
  // messages that the sensor supports. Buffers are written only from an accepted reply.
  using WorkingMode = utp::TypedEnum<utp::__working_mode, unsigned char>;
  // The reply's ping data are read into a scratch area of this size.
  static constexpr uint16_t pingScratchSize = 1500;
  // As many ping bytes as one request carries beside their number.
  static constexpr uint16_t maxPingLength = Utp20Message::capacity - 2;
  // What the callers of _legacyGetDeviceInfo pass, and so what it writes at most.
  static constexpr int legacyDeviceInfoBufferSize = 100;

  // The sensor echoes length bytes of data on the stack channel, within timeoutMs and sent
  // once; SENSOR_ERROR when the echo differs, or when data cannot be sent (more than
  // maxPingLength bytes, or null with a length).
  SENSOR_RESULT pingSensor(const char* data, uint16_t length, int timeoutMs);
  SENSOR_RESULT echoTest(const char* data, uint16_t length, int timeoutMs);
  // The sensor pings its neighbour on the bus; successCount and averageTimeMs come from any
  // good reply, SENSOR_OK only when it names the same address, length and repetitions.
  SENSOR_RESULT pingNeighbour(uint8_t neighbour, uint16_t pingLength, uint16_t repetitions, uint16_t timeoutMs,
                              uint16_t& successCount, uint16_t& averageTimeMs);
  // (timeout + 2) x repetitions + 1000, capped at the largest int.
  static int pingNeighbourWaitMs(uint16_t timeoutMs, uint16_t repetitions);
  // The name of the application that holds the sensor captured, terminated: at most size - 1
  // characters, empty when none. SENSOR_ERROR without a buffer of at least 1 byte.
  SENSOR_RESULT getCaptureState(char* buffer, int size);
  // SENSOR_ERROR, nothing sent, for a null name or one longer than a request carries.
  SENSOR_RESULT captureDevice(const char* applicationName);
  SENSOR_RESULT releaseDevice();
  // The item of the two selectors, terminated, into a buffer of legacyDeviceInfoBufferSize
  // bytes; SENSOR_UNEXPECTED_REPLY when the reply names other selectors.
  SENSOR_RESULT _legacyGetDeviceInfo(uint16_t firstSelector, uint16_t secondSelector, char* buffer);
  SENSOR_RESULT getWorkingMode(WorkingMode& mode);
  // SENSOR_OK only when the sensor echoes the mode.
  SENSOR_RESULT setWorkingMode(WorkingMode mode);
  // supported is set only from a reply that names the same message.
  SENSOR_RESULT checkSupportForMessage(uint8_t type, uint8_t version, uint8_t command, bool& supported);
  // The list is emptied first and stays empty unless the reply is good and whole.
  SENSOR_RESULT listAllSupportedMessages(std::list<utp::_messageTypeDef>& messages);

  SpontaneousHandlers& getSpontaneousHandlers() { return spontaneousHandlers; }

  // 'U' 0x20 '*': pushes the new working mode to the owner's working-mode source, if it is one.
  static void handleSpontaneousWorkingModeMessage(Lumo600Base* owner, const Utp20Message* message);

private:
  void initializeNoRetryMessageHashSet();
  static Utp20Message* acceptedReply(Utp20Message* reply);

  drivers::Sensor& sensor;
  uint8_t utpAddress;
  SpontaneousHandlers spontaneousHandlers;
  std::set<int32_t> noRetryHashes;
  int32_t utpTimeout = defaultUtpTimeoutMs;
  int32_t timeoutOffset = 0;
  float timeoutFactor = 1.0f;
};

} // namespace zent::lumo600
