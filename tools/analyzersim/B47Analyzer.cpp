/*
 * Plays an analyzer on one thread that alternates between producing the stream frames now due and
 * reading the pty. Bytes read go either to the start-up telegram parser or through the frame
 * splitter to the handler table, whose answers the scripted faults reshape before they are
 * written. One mutex guards state, handlers, faults and the request list; it is released before
 * anything is written, so a slow line does not hold up a test. Handlers run with it held and must
 * not call methods that lock it.
 */
#include "tools/analyzersim/B47Analyzer.h"

#include <algorithm>

namespace zent::analyzersim {

// The length byte counts letter and version with the payload, so an empty payload gives 2 and a
// frame of 10 bytes. A payload over 190 bytes makes a length above the 192 that takeUtpFrames
// accepts.
std::string encodeUtpFrame(uint8_t des, uint8_t src, char letter, uint8_t version, const std::string& payload) {
  std::string frame = "TAVO";
  frame += static_cast<char>(des);
  frame += static_cast<char>(src);
  frame += static_cast<char>(payload.size() + 2);
  frame += letter;
  frame += static_cast<char>(version);
  frame += payload;
  uint8_t x = 0;
  for (char c : frame) x ^= static_cast<uint8_t>(c);
  frame += static_cast<char>(x ^ 0xFF);
  return frame;
}

std::vector<UtpFrame> takeUtpFrames(std::string& buffer) {
  std::vector<UtpFrame> frames;
  for (;;) {
    const size_t sync = buffer.find("TAVO");
    if (sync == std::string::npos) {
      // The last three bytes may begin a sync whose end has not arrived, such as "TAV", so they
      // stay.
      buffer.erase(0, buffer.size() > 3 ? buffer.size() - 3 : 0);
      return frames;
    }
    buffer.erase(0, sync);
    if (buffer.size() < 7) return frames;
    const size_t len = static_cast<uint8_t>(buffer[6]);
    if (len < 2 || len > 192) {
      // Only one byte goes, not the claimed length: a real frame may begin inside what this false
      // sync seemed to cover.
      buffer.erase(0, 1);
      continue;
    }
    if (buffer.size() < len + 8) return frames;
    uint8_t x = 0;
    // A frame is len + 8 bytes long with the check byte last: for len 2 the XOR runs over bytes 0
    // to 8 and is compared with byte 9.
    for (size_t i = 0; i < len + 7; ++i) x ^= static_cast<uint8_t>(buffer[i]);
    if (static_cast<uint8_t>(x ^ 0xFF) != static_cast<uint8_t>(buffer[len + 7])) {
      buffer.erase(0, 1);
      continue;
    }
    UtpFrame f;
    f.des = static_cast<uint8_t>(buffer[4]);
    f.src = static_cast<uint8_t>(buffer[5]);
    f.letter = buffer[7];
    f.version = static_cast<uint8_t>(buffer[8]);
    f.payload = buffer.substr(9, len - 2);
    frames.push_back(std::move(f));
    buffer.erase(0, len + 8);
  }
}

std::string lineFaultBytes(B47State::LineFault kind, uint8_t pc, uint8_t src, uint8_t fa) {
  const char door = static_cast<char>(fa == 0xFF ? 1 : fa);
  const std::string opened{door, 100, 100};
  switch (kind) {
  case B47State::LineFault::Noise: return std::string("\x00\x55\xAA\xFFxTAV", 9);
  case B47State::LineFault::BadCheckByte: {
    std::string frame = encodeUtpFrame(pc, src, 'D', 0x10, opened);
    frame.back() = static_cast<char>(frame.back() ^ 0x5A);
    return frame;
  }
  // This frame is well formed, so only its destination tells the PC to ignore it; the address
  // chosen differs from pc even when pc is 253.
  case B47State::LineFault::OtherAddress: return encodeUtpFrame(static_cast<uint8_t>(pc == 253 ? 252 : 253), src, 'D', 0x10, opened);
  }
  return {};
}

// No thread runs until start(), so the state is filled without the lock. The counts differ from
// area to area: the third one starts with 12 boarding and 2 alighting.
B47Analyzer::B47Analyzer(platform::serial::PseudoTerminal& pty, const B47Fixture& fixture) : pty(pty), deviceFixture(fixture) {
  buildB47Image(deviceFixture, flashImage);
  addStandardHandlers(handlers);
  for (size_t i = 0; i < deviceFixture.functionAreas.size(); ++i) {
    const uint8_t fa = deviceFixture.functionAreas[i].address;
    deviceState.doors[fa] = {};
    deviceState.counts[fa] = {static_cast<uint16_t>(10 + i), static_cast<uint16_t>(i)};
    for (size_t k = 0; k < deviceFixture.functionAreas[i].sensors.size(); ++k) deviceState.sensorStatuses.push_back(0);
  }
  deviceState.sectorValid.fill(true);
}

B47Analyzer::~B47Analyzer() { stop(); }

void B47Analyzer::start() {
  stopping = false;
  {
    std::lock_guard<std::mutex> guard(mutex);
    deviceState.inStartUpProtocol = deviceState.startUp != StartUpProtocol::UTP;
  }
  pty.clearWake();
  thread = std::thread([this] { run(); });
}

void B47Analyzer::stop() {
  // The flag is set before the wake so that the loop sees it once its read returns. A second call
  // finds nothing to join, but a handler must not call this: the thread would join itself.
  stopping = true;
  pty.wake();
  if (thread.joinable()) thread.join();
  pty.clearWake();
}

void B47Analyzer::setHandler(char letter, uint8_t version, Handler handler) {
  std::lock_guard<std::mutex> guard(mutex);
  handlers[{letter, version}] = std::move(handler);
}

void B47Analyzer::setFaults(Faults f) {
  std::lock_guard<std::mutex> guard(mutex);
  faults = std::move(f);
}

std::vector<Request> B47Analyzer::requests() const {
  std::lock_guard<std::mutex> guard(mutex);
  return seen;
}

size_t B47Analyzer::requestCount() const {
  std::lock_guard<std::mutex> guard(mutex);
  return seen.size();
}

std::string B47Analyzer::readImage(uint32_t addr, size_t count) const {
  std::lock_guard<std::mutex> guard(mutex);
  return flashImage.read(addr, count);
}

// f must not call requests(), setFaults() or another locking method, as the mutex is not
// recursive.
void B47Analyzer::withLock(const std::function<void()>& f) {
  std::lock_guard<std::mutex> guard(mutex);
  f();
}

void B47Analyzer::run() {
  std::string buffer;
  uint8_t chunk[512];
  while (!stopping) {
    const int waitMs = streamDue();
    if (waitMs < 0) {
      pty.close();
      return;
    }
    const long n = pty.readSome(chunk, sizeof chunk, waitMs);
    if (n < 0) return;
    if (n == 0) continue;
    // The line as the bytes arrived: the program may change it right after writing.
    const platform::serial::LineSettings line = pty.lineSettings();
    const std::string raw(reinterpret_cast<const char*>(chunk), static_cast<size_t>(n));
    bool echo = false, inStartUp = false, silent = false;
    uint32_t lineBaud = 0;
    {
      std::lock_guard<std::mutex> guard(mutex);
      echo = faults.echoEveryByte;
      inStartUp = deviceState.inStartUpProtocol;
      lineBaud = deviceState.utpLineBaud;
      silent = std::chrono::steady_clock::now() < silentUntil;
    }
    if (echo) pty.writeAll(chunk, static_cast<size_t>(n));
    // A restarting analyzer loses what arrives, including a half-read frame. The echo came first
    // because it belongs to the adapter, which does not restart.
    if (silent) {
      buffer.clear();
      continue;
    }
    buffer += raw;
    if (inStartUp) {
      takeStartUpTelegram(buffer, line);
      continue;
    }
    // After a switch the analyzer's line runs at the rate asked; bytes at another rate are noise.
    if (lineBaud != 0 && static_cast<uint32_t>(line.baud) != lineBaud) {
      buffer.clear();
      continue;
    }
    for (const UtpFrame& frame : takeUtpFrames(buffer)) handle(frame, raw);
  }
}

void B47Analyzer::handle(const UtpFrame& frame, const std::string& raw) {
  std::vector<Answer> answers;
  Faults f;
  {
    std::lock_guard<std::mutex> guard(mutex);
    const auto& more = deviceFixture.alsoAnswersAt;
    // Frames for other addresses stay out of the request list. Accepted ones are listed before
    // faults and handlers are looked at, so an unanswered request counts too.
    if (frame.des != address() && frame.des != 255 && std::find(more.begin(), more.end(), frame.des) == more.end()) return;
    seen.push_back({frame, std::chrono::steady_clock::now()});
    f = faults;
    // Runlevel 0: a restart without an answer.
    if (frame.letter == 'U' && frame.payload == std::string(1, '\0')) {
      ++deviceState.restarts;
      // Until this time run() discards its input. Afterwards any line rate is accepted again, as
      // before a switch.
      silentUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(deviceState.startUpMs);
      deviceState.inStartUpProtocol = deviceState.startUp != StartUpProtocol::UTP;
      deviceState.utpLineBaud = 0;
      return;
    }
    const auto it = handlers.find({frame.letter, frame.version});
    if (it != handlers.end()) answers = it->second(*this, frame);
  }
  std::vector<std::string> writes;
  if (f.localEcho) writes.push_back(encodeUtpFrame(frame.des, frame.src, frame.letter, frame.version, frame.payload));
  (void)raw;
  if (f.noAnswer || answers.empty()) {
    send(writes, f.writeGapUs);
    return;
  }
  if (f.nakErrNo != 0) answers = {{'E', 0x10, std::string{frame.letter, static_cast<char>(f.nakErrNo)}}};
  if (f.lateMs > 0) {
    // A local echo goes out at once and only the answer is late; clearing the list keeps the echo
    // from being sent again.
    send(writes, f.writeGapUs);
    writes.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(f.lateMs));
  }
  // A broadcast is answered from the analyzer's own address, any other request from the address it
  // was sent to, which may be one of the additional ones.
  const uint8_t src = f.sourceAddress.value_or(frame.des == 255 ? address() : frame.des);
  std::vector<std::string> frames;
  for (Answer a : answers) {
    // Changes are made before encoding, so an altered answer still has a matching length and check
    // byte.
    if (f.alterAnswer) f.alterAnswer(a);
    if (f.wrongVersion) ++a.version;
    const std::string encoded = f.noiseBefore + encodeUtpFrame(frame.src, src, a.letter, a.version, a.payload);
    frames.push_back(encoded);
    if (f.twoAnswers) frames.push_back(encoded);
  }
  if (f.twoFramesInOneWrite) {
    std::string all;
    for (const auto& e : frames) all += e;
    frames = {all};
  }
  for (const auto& e : frames) {
    if (f.splitWrites && e.size() > 1) {
      writes.push_back(e.substr(0, e.size() / 2));
      writes.push_back(e.substr(e.size() / 2));
    } else {
      writes.push_back(e);
    }
  }
  send(writes, f.writeGapUs);
  // A switch back to the start-up protocol takes effect after its acknowledgement.
  if (frame.letter == 'B' && frame.payload.size() == 11) {
    std::lock_guard<std::mutex> guard(mutex);
    const std::string tag = frame.payload.substr(7);
    if (deviceState.startUp == StartUpProtocol::IBIS && tag == "IBIS") deviceState.inStartUpProtocol = true;
    if (deviceState.startUp == StartUpProtocol::J1708 && tag == "1708") deviceState.inStartUpProtocol = true;
    // A rate of 0 means any, and a "TAVO" switch leaves it so; only a line already tied to a rate
    // moves to the new one.
    if (deviceState.inStartUpProtocol) deviceState.utpLineBaud = 0;
    else if (tag == "TAVO" && deviceState.utpLineBaud != 0) deviceState.utpLineBaud = deviceState.switchedBaud;
  }
}

namespace {

// Drops the bytes before the two-byte start; false (keeping a last byte that may begin it)
// when there is none.
bool dropUpTo(std::string& buffer, const char* start) {
  const size_t at = buffer.find(start);
  if (at == std::string::npos) {
    buffer.erase(0, buffer.empty() ? 0 : buffer.size() - 1);
    return false;
  }
  buffer.erase(0, at);
  return true;
}

} // namespace

void B47Analyzer::takeStartUpTelegram(std::string& buffer, const platform::serial::LineSettings& line) {
  std::lock_guard<std::mutex> guard(mutex);
  const uint8_t own = address();
  if (deviceState.startUp == StartUpProtocol::IBIS) {
    // "b!", the address character, "TAVO", the baud rate's digits when not 38400, CR, check byte.
    for (;;) {
      if (!dropUpTo(buffer, "b!")) return;
      const size_t cr = buffer.find('\r');
      if (cr == std::string::npos || cr + 1 >= buffer.size()) return;
      const std::string telegram = buffer.substr(0, cr + 2);
      buffer.erase(0, cr + 2);
      uint8_t x = 0;
      for (size_t i = 0; i + 1 < telegram.size(); ++i) x ^= static_cast<uint8_t>(telegram[i]) & 0x7F;
      const bool checked = static_cast<uint8_t>(telegram.back()) == (0x7F ^ x);
      if (!checked || telegram.size() < 9 || telegram.compare(3, 4, "TAVO") != 0) continue;
      if (static_cast<uint8_t>(telegram[2]) != 48 + own) continue;
      if (line.baud != 1200 || line.stopBits != (deviceState.ibis8N1 ? 1 : 2)) continue;
      // Nine characters are fixed: seven before the digits, then CR and check byte. A telegram of
      // 14 thus carries five digits, such as 19200.
      const std::string digits = telegram.substr(7, telegram.size() - 9);
      uint32_t baud = 38400;
      if (!digits.empty()) {
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 7) continue;
        baud = static_cast<uint32_t>(std::stoul(digits));
      }
      deviceState.switchTelegrams.push_back(telegram);
      deviceState.inStartUpProtocol = false;
      deviceState.utpLineBaud = baud;
      // Bytes behind the telegram came in at the start-up rate, so they are not kept for the UTP
      // side.
      buffer.clear();
      return;
    }
  }
  // J1708: AA FE, the address byte, 'I', Len, 'B' 0x11, the switch payload, the check byte.
  for (;;) {
    if (!dropUpTo(buffer, "\xAA\xFE")) return;
    if (buffer.size() < 5) return;
    const size_t len = static_cast<uint8_t>(buffer[4]);
    if (buffer.size() < len + 6) return;
    const std::string telegram = buffer.substr(0, len + 6);
    uint8_t sum = 0;
    for (char c : telegram) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    const uint8_t addrByte = own == 2 ? 0xEF : own == 3 ? 0xF0 : 0xC5;
    const bool valid = sum == 0 && static_cast<uint8_t>(telegram[2]) == addrByte && telegram[3] == 'I' && len == 13 &&
                       telegram[5] == 'B' && telegram[6] == 0x11 && telegram.compare(14, 4, "TAVO") == 0;
    if (!valid || line.baud != 9600 || line.stopBits != 1) {
      // An intact telegram at wrong line settings goes as a whole; a bad one loses a single byte,
      // so a start inside it is still found.
      buffer.erase(0, valid ? telegram.size() : 1);
      continue;
    }
    buffer.erase(0, telegram.size());
    uint32_t baud = 0;
    // The rate is little-endian, so the loop runs from the last byte down: 00 96 00 00 gives
    // 0x9600, which is 38400.
    for (int i = 3; i >= 0; --i) baud = baud << 8 | static_cast<uint8_t>(telegram[7 + static_cast<size_t>(i)]);
    deviceState.switchTelegrams.push_back(telegram);
    deviceState.inStartUpProtocol = false;
    deviceState.utpLineBaud = baud;
    buffer.clear();
    return;
  }
}

int B47Analyzer::streamDue() {
  std::vector<std::string> writes;
  int waitMs = 200;
  int gapUs = 0;
  {
    std::lock_guard<std::mutex> guard(mutex);
    B47State& st = deviceState;
    auto& stream = st.stream;
    if (!stream.running || st.streamHalted) return waitMs;
    gapUs = faults.writeGapUs;
    const auto now = std::chrono::steady_clock::now();
    // A new stream is timed from now; the time left by an earlier one would release a burst of
    // cycles.
    if (stream.cycles == 0) nextCycleAt = now;
    // With an interval, a call produces at most one cycle. Without one nextCycleAt stays put, so
    // the batch size bounds the loop.
    const int batch = st.cycleIntervalUs > 0 ? 1 : std::max(st.cyclesPerWrite, 1);
    std::string frames;
    for (int k = 0; k < batch && now >= nextCycleAt && stream.running && !st.streamHalted; ++k) {
      const uint64_t count = ++stream.cycles;
      // The number on the wire is the count's low byte: cycle 256 goes out as 0, while scripted
      // events use the full count.
      const uint8_t cycleNo = static_cast<uint8_t>(count);
      if (!st.skippedCycles.count(count)) {
        const uint8_t fa = stream.fa;
        const auto& value = st.elementValue;
        const std::string payload = cyclePayload(fa, cycleNo, stream.elements, [&](size_t i) {
          return value ? value(fa, i, cycleNo) : static_cast<uint16_t>((cycleNo + i) & 0xFFF);
        });
        frames += encodeUtpFrame(stream.pc, address(), 'Y', 0x10, payload);
      }
      std::vector<B47State::DoorChange> due;
      for (const auto& change : st.doorChanges)
        if (change.atCycle == count) due.push_back(change);
      for (const auto& c : st.doorCycles) {
        if (c.period == 0 || count < c.period) continue;
        // With period 100 and openFor 30 the door opens at cycle 100, closes at 130 and opens
        // again at 200. The test above keeps cycle 30 from closing a door that has not opened.
        const uint64_t phase = count % c.period;
        if (phase == 0) due.push_back({count, c.fa, 100, 100, 0, 0});
        if (phase == c.openFor % c.period && c.openFor != 0) due.push_back({count, c.fa, 0, 0, c.boarding, c.alighting});
      }
      for (const auto& change : due) {
        B47State::Door& door = st.doors[change.fa];
        door.left = change.left;
        door.right = change.right;
        // A closing ends the door cycle: its counts become the FA's count result, replacing the
        // last one (which a 'C' 0x50 count set may have reset).
        if (change.left == 0 && change.right == 0) {
          door.newCounts = true;
          st.counts[change.fa] = {change.boarding, change.alighting};
        }
        std::string records;
        for (const auto& [fa, d] : st.doors)
          if (stream.fa == 0xFF || fa == stream.fa)
            records += {static_cast<char>(fa), static_cast<char>(d.left), static_cast<char>(d.right)};
        frames += encodeUtpFrame(stream.pc, address(), 'D', 0x10, records);
      }
      for (const auto& fault : st.lineFaults)
        if (fault.every != 0 && count % fault.every == 0) frames += lineFaultBytes(fault.kind, stream.pc, address(), stream.fa);
      if (stream.remaining != 0 && --stream.remaining == 0) stream.running = false;
      if (st.haltAtCycle != 0 && count == st.haltAtCycle) st.streamHalted = true;
      // Leaving the loop, not the method, lets the frames built so far go out before run() gets -1
      // and closes the line.
      if (st.hangUpAtCycle != 0 && count == st.hangUpAtCycle) {
        st.hungUp = true;
        break;
      }
      // Adding to the due time, not to the current time, keeps the mean rate: after a slow write
      // or a halt the missed cycles follow without a wait.
      if (st.cycleIntervalUs > 0) nextCycleAt += std::chrono::microseconds(st.cycleIntervalUs);
    }
    if (!frames.empty()) writes.push_back(std::move(frames));
    if (st.hungUp) waitMs = -1;
    else if (stream.running) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextCycleAt - std::chrono::steady_clock::now());
      waitMs = static_cast<int>(std::clamp<int64_t>(left.count(), 0, 200));
    }
  }
  send(writes, gapUs);
  return waitMs;
}

void B47Analyzer::send(const std::vector<std::string>& writes, int writeGapUs) {
  for (const auto& w : writes) {
    if (!pacing) {
      pty.writeAll(reinterpret_cast<const uint8_t*>(w.data()), w.size());
      // Separate writes reach the reader apart.
      if (writes.size() > 1 && writeGapUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(writeGapUs));
      continue;
    }
    const int baud = std::max(pty.lineSettings().baud, 1);
    // A byte takes ten bit times with its start and stop bit: 1041 microseconds at 9600 baud. The
    // rate is read again for each write, as the program may change it.
    const auto perByte = std::chrono::microseconds(10'000'000 / baud);
    for (char c : w) {
      pty.writeAll(reinterpret_cast<const uint8_t*>(&c), 1);
      std::this_thread::sleep_for(perByte);
    }
  }
}

} // namespace zent::analyzersim
