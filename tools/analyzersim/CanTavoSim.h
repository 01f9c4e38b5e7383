#pragma once

// Simulated CAN-TAVO devices: a B47 analyzer with its function areas and sensors, and CAN-TAVO
// sensors of their own. Each device answers the frames meant for it from tables (ini frames,
// EEPROM bytes, UTP messages over CT by letter and version) and plays scripted faults. A bus
// peer puts devices on a virtual CAN bus; tests may also hand frames to a device directly. The
// identifier and UTP-over-CT codecs are this simulator's own.

#include <array>
#include <chrono>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/analyzersim/B47Image.h"

namespace zent::platform::softing {
class VirtualCanNode;
}

namespace zent::analyzersim::can {

struct Frame {
  uint8_t type = 0;   // message type, identifier bits 22..28
  uint8_t cls = 0;    // receiver class, bits 19..21
  uint32_t addr = 0;  // device address, bits 0..18
  std::vector<uint8_t> data;
};

uint32_t identifierOf(const Frame& frame);
Frame frameOfIdentifier(uint32_t identifier, const uint8_t* data, uint8_t length);

// A UTP message (letter, version, payload) split into 113 frames from src: byte 0 total and
// number, frame 1 carries DL, letter, version and 4 payload bytes, later frames 7 each.
std::vector<Frame> splitUtpOverCt(uint32_t src, char letter, uint8_t version, const std::string& payload,
                                  std::optional<uint8_t> dl = std::nullopt);

// Scripted faults of a device; each applies while set.
struct Faults {
  bool silent = false;                    // answers nothing
  bool answerTwice = false;               // every answer frame twice
  bool dlMismatch = false;                // UTP-over-CT answers state one byte too many
  std::optional<uint32_t> fromAddress{};  // answers from another address
  std::optional<uint8_t> eepAck{};        // the EEPROM select acknowledgement byte
  int extraFAFrames = 0;                  // more 'B' frames than the 'A' frame states
  bool noDeviceResponse = false;          // ini data, but no device response
  std::vector<Frame> strayBeforeAnswer{}; // frames of other types before each answer
  // One frame of each UTP-over-CT answer of more than one frame (of this letter; 0: of any)
  // left out, sent twice, or sent after the frame that follows it.
  enum class SplitFault { Drop, Double, SwapWithNext };
  struct SplitAnswerFault {
    SplitFault kind = SplitFault::Drop;
    uint8_t frame = 2;  // 1-based
    char letter = 0;
  };
  std::optional<SplitAnswerFault> splitAnswer{};
  std::optional<size_t> countFrameLength{};  // count results cut to this many data bytes
  uint32_t floodFramesPerSecond = 0;         // a sensor's signal frames at this rate instead of its cycle time
};

// Signal frames per second that a bus of bitRate carries back to back: an extended frame of
// 8 data bytes with its stuff bits and the gap after it takes about 142 bits.
inline uint32_t fullRateFramesPerSecond(uint32_t bitRate) { return bitRate / 142; }

// The answer's frames with the fault applied.
std::vector<Frame> withSplitFault(std::vector<Frame> frames, const Faults::SplitAnswerFault& fault);

class Device {
public:
  virtual ~Device() = default;
  // The answers to one frame from the bus.
  std::vector<Frame> handle(const Frame& frame);
  void setFaults(Faults faults);
  Faults faults() const;
  uint32_t address() const { return deviceAddress; }
  bool isMuzzled() const;
  // When the device's next periodic event (a cycle of signals, a step of a scripted ride) is
  // due, none without one; now lets a device that sent nothing start its clock afresh.
  virtual std::optional<std::chrono::steady_clock::time_point> nextDue(std::chrono::steady_clock::time_point) {
    return std::nullopt;
  }
  // Periodic frames due at this time (signals); none by default.
  virtual std::vector<Frame> tick(std::chrono::steady_clock::time_point) { return {}; }
  size_t requestCount(uint8_t type) const;

protected:
  explicit Device(uint32_t address) : deviceAddress(address) {}
  virtual std::vector<Frame> answer(const Frame& frame) = 0;
  // The faults while answering (the device's lock is held).
  const Faults& active() const { return deviceFaults; }
  uint32_t deviceAddress;
  bool muzzled = false;
  mutable std::mutex mutex;

private:
  Faults deviceFaults;
  std::map<uint8_t, size_t> requests;
};

struct SensorSetup {
  uint32_t address = 0x12345;
  uint8_t typeInfo = 0x7B;          // LUMO4, not mirrored (0x7B stands for 0xFB)
  uint16_t cycleTime = 8000;
  std::vector<uint8_t> elements{1, 2, 3};
  uint8_t faAddress = 1, noInFA = 1;
  // Slots 2 and 3 of the FA assignments (FA address, place in the FA); unused slots are 255.
  std::vector<std::pair<uint8_t, uint8_t>> moreSlots{};
  std::string firmwareName = "LUMO4SW1";
  std::string shortProductName = "LUMO4.08";
  std::string deviceNumber = "21_00042";
  // The signal frames streamed each cycle: 9 (8-bit values), 10 or 11 (16-bit values).
  std::vector<uint8_t> signalTypes{11};
};

// A CAN-TAVO sensor: device response of class 1, four 'R' frames, its EEPROM (firmware name at
// 6..13, short product name at 14..29, device number at 32..39) by select and reads.
class Sensor : public Device {
public:
  explicit Sensor(SensorSetup setup);
  std::array<uint8_t, 256>& eeprom() { return eep; }
  const SensorSetup& setup() const { return sensorSetup; }
  // The four ini frames, as the sensor sends them ('R') or its analyzer describes it ('C').
  std::vector<Frame> iniFrames(uint8_t type, uint32_t src) const;
  // The values of the sensor's elements in the next cycles (16 bits each).
  void setSignalValues(std::vector<uint16_t> values);
  // The status element (element address 128) carries the temperature and the door: in 16-bit
  // frames of type 11 (and of type 10 from C8/C9 firmware) the temperature in the high byte and
  // the door bits in the low byte; in type-10 frames of other firmware and in 8-bit frames the
  // cycles alternate between the door bits and the temperature (bit 8, or bit 7 in 8-bit frames).
  // Door bits: 0x20 open, 0x10 closed.
  void setStatus(uint8_t temperature, bool doorOpen);
  // The frames of one cycle for each of the setup's signal types at each cycle time
  // (microseconds) while not muzzled: byte 0 the frame number, byte 1 the cycle number, then
  // up to three 16-bit values (high byte first) or six 8-bit values. A request 74 is answered
  // with the type-10 frames of one cycle.
  std::vector<Frame> tick(std::chrono::steady_clock::time_point now) override;
  // The next cycle's time while the sensor sends; a muzzled or silent sensor starts afresh
  // when it sends again.
  std::optional<std::chrono::steady_clock::time_point> nextDue(std::chrono::steady_clock::time_point now) override;

protected:
  std::vector<Frame> answer(const Frame& frame) override;

private:
  SensorSetup sensorSetup;
  std::array<uint8_t, 256> eep{};
  bool selected = false;
  std::vector<Frame> cycleFrames(uint8_t type) const;
  std::vector<uint16_t> signalValues;
  uint8_t temperature = 25;
  bool doorOpen = false;
  uint8_t cycleNo = 0;
  std::chrono::steady_clock::time_point nextCycle{};
};

class Analyzer;
struct Answer {
  char letter = 0;
  uint8_t version = 0;
  std::string payload;
};
using Handler = std::function<std::vector<Answer>(Analyzer&, const std::string& payload)>;

struct FASetup {
  uint8_t address = 1;
  // The cycle time the 'B' frame declares, in microseconds: that of the FA's sensors, whose
  // frames make its cycles.
  uint16_t cycleTime = 8000;
  std::vector<SensorSetup> sensors{SensorSetup{}};
};

// A B47 analyzer on CAN: device response of class 2, 'A', one 'B' per FA and four 'C' per
// sensor; UTP over CT from a handler table ('F' 0x10, 'I' 0x11/0x17/0x18, 'M' 0x11 from its
// flash image, 'V' 0x20/0x21); the muzzle command.
class Analyzer : public Device {
public:
  Analyzer(uint32_t address, std::vector<FASetup> fas);
  void setHandler(char letter, uint8_t version, Handler handler);
  B47Image& image() { return flash; }
  uint32_t operationFlags = 0;
  std::string productName = "TAVO-B47C";
  std::string inherentFirmware = "B47 inherent 5.91";
  std::string adaptationFirmware = "B47 CAN 2.10";
  const std::vector<FASetup>& functionAreas() const { return fas; }
  size_t sensorCount() const;
  size_t utpRequestCount(char letter) const;
  // A count result of FA number faNo: byte 1 the number, bytes 3 and 5 two BCD digits each
  // (cut as the faults say).
  Frame countFrame(uint8_t faNo, uint8_t boarding, uint8_t alighting) const;

protected:
  std::vector<Frame> answer(const Frame& frame) override;

private:
  std::vector<FASetup> fas;
  B47Image flash;
  std::map<std::pair<char, uint8_t>, Handler> handlers;
  std::map<char, size_t> utpRequests;
};

// Devices on a virtual CAN bus: a thread takes the bus's frames to every device and sends
// their answers, spaced a little as a busy bus spaces them. The devices' periodic events go
// out on one clock: every event due is sent, the oldest first across the devices, so that a
// late thread sends them late but in their order and none is lost, as devices that keep
// real time would have sent them.
class BusPeer {
public:
  BusPeer(const std::string& busName, uint32_t bitRate);
  ~BusPeer();
  BusPeer(const BusPeer&) = delete;
  BusPeer& operator=(const BusPeer&) = delete;
  void add(Device* device);
  // Sends a scripted frame as one of the devices would.
  void inject(const Frame& frame);
  void start();
  void stop();

private:
  void run();
  std::unique_ptr<platform::softing::VirtualCanNode> node;
  std::vector<Device*> devices;
  std::atomic<bool> stopping{false};
  std::thread thread;
};

} // namespace zent::analyzersim::can
