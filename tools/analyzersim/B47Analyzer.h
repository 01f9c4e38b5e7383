#pragma once

// A simulated B47 analyzer on the master side of a pty: it speaks UTP at its address, answers
// from a handler table keyed by message letter and version, keeps a 1 MiB flash image, records
// every request with its time and plays scripted faults. Its frame codec is its own.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/serial/PseudoTerminal.h"
#include "tools/analyzersim/B47Image.h"

namespace zent::analyzersim {

inline constexpr uint8_t pcAddress = 254;

// "TAVO", destination, source, length of letter + version + payload, letter, version, payload,
// NOT of the XOR of all bytes before it.
std::string encodeUtpFrame(uint8_t des, uint8_t src, char letter, uint8_t version, const std::string& payload);

struct UtpFrame {
  uint8_t des = 0, src = 0;
  char letter = 0;
  uint8_t version = 0;
  std::string payload;
};

// Takes every whole, well-formed frame out of the buffer; bytes that cannot start one are
// dropped, a partial frame stays.
std::vector<UtpFrame> takeUtpFrames(std::string& buffer);

struct Request {
  UtpFrame frame;
  std::chrono::steady_clock::time_point at;
};

struct Answer {
  char letter = 0;
  uint8_t version = 0;
  std::string payload;
};

// Scripted faults; each applies to every answer while set.
struct Faults {
  bool noAnswer = false;
  int lateMs = 0;                                // delay before answering
  std::optional<uint8_t> sourceAddress{};        // answer from another address
  std::function<void(Answer&)> alterAnswer{};    // another FA, count or payload
  bool wrongVersion = false;                     // version + 1
  uint8_t nakErrNo = 0;                          // answer 'E' 0x10 with this ERRNO instead
  bool localEcho = false;                        // every request read back first
  std::string noiseBefore{};                     // bytes before each answer frame
  bool splitWrites = false;                      // each answer frame in two writes
  bool twoFramesInOneWrite = false;              // the answer and the next in one write
  bool twoAnswers = false;                       // each answer sent twice
  int writeGapUs = 5000;                         // pause between separate writes
  bool echoEveryByte = false;                    // an echoing adapter: every byte read comes back
};

// A CAN-TAVO sensor behind the analyzer's 'A' relay: an EEPROM of 256-byte areas (type, size
// code, names, the logical address at 41 of area 0; the checksum in the last two bytes of the
// last area). It answers at its logical address when byte 41 holds one, else at its physical one;
// in service mode at its physical one until its next reset.
struct CanSensor {
  uint32_t physAddr = 0x20021;
  std::vector<uint8_t> eeprom;   // whole EEPROM
  uint8_t area = 0;              // selected area
  bool serviceMode = false;      // was put into service mode
  bool servicing = false;        // in service mode now: answers at its physical address until a reset
  int resets = 0;
  uint8_t selectAckXor = 0;      // scripted fault: the select acknowledgement altered

  // A 512-byte sensor (type 1, size code 4) named devNo, with a valid checksum.
  static CanSensor make(uint32_t physAddr, uint8_t logAddr, const std::string& devNo);
  uint32_t addr() const;
  uint16_t checksum() const;
  // The checksum is NOT of the 16-bit sum of every other byte.
  bool checksumValid() const;
  void sealChecksum();
};

// The protocol the analyzer waits in after power-on or a restart.
enum class StartUpProtocol { UTP, IBIS, J1708 };

class B47Analyzer;
using Handler = std::function<std::vector<Answer>(B47Analyzer&, const UtpFrame&)>;

// The state the standard handlers answer from, beside the image.
struct B47State {
  std::string versionText = "<TAVO-B47 V5.91>";
  uint32_t operationFlags = 0;
  uint8_t runlevel = 3;
  std::array<uint16_t, 5> statusWords{};
  std::vector<uint16_t> sensorStatuses;
  std::array<bool, 11> sectorValid{};
  struct Door {
    uint8_t left = 0, right = 0;
    bool newCounts = false;
  };
  std::map<uint8_t, Door> doors;                                   // by FA address
  std::map<uint8_t, std::pair<uint16_t, uint16_t>> counts;         // count result by FA: boarding, alighting
  std::array<uint8_t, 8> clock{24, 3, 5, 14, 7, 9, 0, 10};         // 'T' answer bytes
  std::vector<std::tuple<char, uint16_t>> loggerCounts{{'C', 2}};  // 'L' 'S' entries
  std::map<uint8_t, std::string> cycleTables;                      // 'Z' payload by FA
  uint32_t switchedBaud = 0;                                       // the last 'B' switch's speed
  // The installation mode. With cycleNumbers set, a 'Y' start is answered at once with one
  // cycle per number, each of cycleElements elements (rounded up to pairs). Otherwise the start
  // ('S' or 'D', the FA, NumCycles when given) begins a stream: a cycle every cycleIntervalUs
  // (0: as fast as the line takes them, cyclesPerWrite at a time) for one FA (the element count
  // of its 'Z' table, else cycleElements) or for all FAs (FA 255, every configured element).
  // NumCycles ends the stream after that many cycles, 0 never; a repeated start renews the
  // count without renumbering, and 'Y' 'E' stops the stream. Cycle numbers count from 1 and
  // wrap at 256.
  std::vector<uint8_t> cycleNumbers;
  uint8_t cycleElements = 4;
  struct Stream {
    bool running = false;
    bool doorCtrl = false;
    uint8_t fa = 0;
    uint8_t pc = pcAddress;
    uint8_t elements = 0;
    uint32_t remaining = 0;                                        // 0: endless
    uint64_t cycles = 0;                                           // produced since the start
  } stream;
  int cycleIntervalUs = 10000;
  int cyclesPerWrite = 1;
  int streamStarts = 0, streamStops = 0;
  // Scripted events of the stream, by its cycle count: cycles produced but never sent (the PC
  // sees a gap), and door changes, sent as 'D' 0x10 frames once that cycle is out (one record
  // for a stream of one FA, every FA's record for a stream of all); a door that closes has new
  // counts. While streamHalted is set no cycle goes out and the mode stays on.
  std::set<uint64_t> skippedCycles;
  // A door that closes makes boarding and alighting its FA's count result: the counts of that
  // opening, not a running total.
  struct DoorChange {
    uint64_t atCycle = 0;
    uint8_t fa = 0;
    uint8_t left = 0, right = 0;
    uint16_t boarding = 0, alighting = 0;
  };
  std::vector<DoorChange> doorChanges;
  // Doors that open every period cycles (from cycle period on) for openFor cycles, then close.
  struct DoorCycle {
    uint8_t fa = 0;
    uint64_t period = 0, openFor = 0;
    uint16_t boarding = 0, alighting = 0;
  };
  std::vector<DoorCycle> doorCycles;
  bool streamHalted = false;
  uint64_t haltAtCycle = 0;                                        // sets streamHalted after that cycle; 0: never
  // After that cycle the analyzer's end of the line closes (the PC reads a hang-up) and the
  // analyzer is gone; 0: never.
  uint64_t hangUpAtCycle = 0;
  bool hungUp = false;
  // Faults of the line between the stream's frames: after every `every`-th cycle the fault's
  // bytes go out. The frames among them say the stream's FA's door opened, which a PC that
  // took them would show as an opening.
  enum class LineFault {
    Noise,         // bytes that start no frame, the last of them a partial sync
    BadCheckByte,  // a door frame whose check byte is wrong
    OtherAddress,  // a door frame for another PC address
  };
  struct LineFaultEvery {
    LineFault kind = LineFault::Noise;
    uint64_t every = 0;
  };
  std::vector<LineFaultEvery> lineFaults;
  // The 12-bit value of an element (0-based) in a cycle; by default the cycle number + element.
  std::function<uint16_t(uint8_t fa, size_t element, uint8_t cycleNo)> elementValue;
  std::vector<CanSensor> canSensors;                               // behind the 'A' relay
  // The start-up protocol: IBIS waits for its telegram at 1200 baud (7E2, or 8N1 with ibis8N1),
  // J1708 for its switch frame at 9600 8N1; either switches the line to UTP at the rate asked,
  // and a 'B' with the tag "IBIS" or "1708" switches it back. Runlevel 0 restarts the analyzer:
  // it stays silent for startUpMs and comes back in its start-up protocol.
  StartUpProtocol startUp = StartUpProtocol::UTP;
  bool ibis8N1 = false;
  bool inStartUpProtocol = false;                                  // set by start() when startUp is not UTP
  uint32_t utpLineBaud = 0;                                        // the UTP rate after a switch; 0: any
  int startUpMs = 0;                                               // the analyzer's own takes 2000
  int restarts = 0;
  std::vector<std::string> switchTelegrams;                        // every start-up telegram taken
};

class B47Analyzer {
public:
  B47Analyzer(platform::serial::PseudoTerminal& pty, const B47Fixture& fixture);
  ~B47Analyzer();
  B47Analyzer(const B47Analyzer&) = delete;
  B47Analyzer& operator=(const B47Analyzer&) = delete;

  void start();
  void stop();

  void setHandler(char letter, uint8_t version, Handler handler);
  void setFaults(Faults faults);
  // Writes each byte at the time the line's speed (as the program set it) takes.
  void setPacing(bool on) { pacing = on; }

  std::vector<Request> requests() const;
  size_t requestCount() const;

  B47Image& image() { return flashImage; }
  B47State& state() { return deviceState; }
  const B47Fixture& fixture() const { return deviceFixture; }
  uint8_t address() const { return static_cast<uint8_t>(deviceFixture.utpAddress); }
  // Runs f with the analyzer's state locked (tests change it while it runs).
  void withLock(const std::function<void()>& f);
  // The image's bytes as the analyzer's thread has written them, read under its lock.
  std::string readImage(uint32_t addr, size_t count) const;

private:
  void run();
  void handle(const UtpFrame& frame, const std::string& raw);
  void send(const std::vector<std::string>& writes, int writeGapUs);
  // The stream's cycles and door changes now due; the milliseconds until the next one (200
  // without a stream), -1 once the line is to hang up.
  int streamDue();
  // The start-up protocol's side of run(): takes a switch telegram out of the buffer.
  void takeStartUpTelegram(std::string& buffer, const platform::serial::LineSettings& line);

  platform::serial::PseudoTerminal& pty;
  B47Fixture deviceFixture;
  B47Image flashImage;
  B47State deviceState;
  std::map<std::pair<char, uint8_t>, Handler> handlers;
  Faults faults;
  std::atomic<bool> pacing{false};
  mutable std::mutex mutex;
  std::vector<Request> seen;
  std::atomic<bool> stopping{false};
  std::chrono::steady_clock::time_point silentUntil{};
  std::chrono::steady_clock::time_point nextCycleAt{};
  std::thread thread;
};

// The standard handlers: 'E', 'I' 0x10/0x11/0x17/0x18, 'V', 'S', 'F', 'U', 'M', 'P', 'N', 'R',
// 'Z', 'T', 'L', 'D', 'C', 'B', the 'Y' installation mode and the 'A' relay to the CAN sensors.
void addStandardHandlers(std::map<std::pair<char, uint8_t>, Handler>& table);
// The bytes of a line fault in a stream from src to the PC at pc, for the stream's FA.
std::string lineFaultBytes(B47State::LineFault kind, uint8_t pc, uint8_t src, uint8_t fa);
// A 'Y' 0x10 cycle payload: the FA, the cycle number, two 12-bit values in each three bytes.
std::string cyclePayload(uint8_t fa, uint8_t cycleNo, uint8_t elements, const std::function<uint16_t(size_t)>& value);
std::vector<Answer> canRelay(B47Analyzer& analyzer, const UtpFrame& frame);

} // namespace zent::analyzersim
