/*
 * Plays sensors and an analyzer on a virtual CAN bus. The thread of BusPeer decodes each received
 * frame and offers it to the devices; Device::handle counts it, lets the device's own answer
 * method build the reply and then applies the configured faults. Between receptions the same
 * thread asks nextDue and calls tick for the frames that sensors send unasked. The device's mutex
 * guards the state that this thread shares with callers of the setters and counters. Devices are
 * added before start and must outlive the running thread.
 */
#include "tools/analyzersim/CanTavoSim.h"

#include <algorithm>
#include <chrono>

#include "platform/softing/VirtualCanNode.h"

namespace zent::analyzersim::can {

namespace {

std::string le16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string le32(uint32_t v) { return le16(static_cast<uint16_t>(v)) + le16(static_cast<uint16_t>(v >> 16)); }
uint8_t at(const std::string& s, size_t i) { return i < s.size() ? static_cast<uint8_t>(s[i]) : 0; }

// Also cuts: text longer than size loses its end, which keeps the fields after it at fixed
// offsets.
std::string padded(std::string text, size_t size, char fill = '\0') {
  text.resize(size, fill);
  return text;
}

// An answer has class 0 and carries the sender's address, not the receiver's.
Frame reply(uint8_t type, uint32_t src, std::vector<uint8_t> data) { return Frame{type, 0, src, std::move(data)}; }

constexpr uint8_t DeviceRequest = 0, AnaIniRequest = 1, SenIniRequest = 2, Muzzle = 17, SignalRequest = 74, DeviceResponse = 64;
constexpr uint8_t AnaIni = 65, FAIni = 66, SenIniOfAna = 67, SenIni = 82;
constexpr uint8_t EepRead = 100, EepData = 101, EepSelect = 104, EepSelectAck = 105;
constexpr uint8_t UtpRequest = 112, UtpAnswer = 113;

// A broadcast to the device's class, or a frame for its own address and class.
bool meantFor(const Frame& f, uint8_t ownClass, uint32_t addr) {
  // Class 7 reaches both kinds of device, 5 only sensors and 6 only the analyzer; the address is
  // not looked at for these.
  if (f.cls == 7 || (ownClass == 1 && f.cls == 5) || (ownClass == 2 && f.cls == 6)) return true;
  return f.cls == ownClass && f.addr == addr;
}

} // namespace

// Packs 7 bits of type, 3 of class and 19 of address into 29 bits and drops higher bits: type 64,
// class 0, address 5 gives 0x10000005. frameOfIdentifier undoes it.
uint32_t identifierOf(const Frame& frame) {
  return (static_cast<uint32_t>(frame.type & 0x7F) << 22) | (static_cast<uint32_t>(frame.cls & 7) << 19) |
         (frame.addr & 0x7FFFF);
}

Frame frameOfIdentifier(uint32_t identifier, const uint8_t* data, uint8_t length) {
  Frame f;
  f.type = static_cast<uint8_t>((identifier >> 22) & 0x7F);
  f.cls = static_cast<uint8_t>((identifier >> 19) & 7);
  f.addr = identifier & 0x7FFFF;
  f.data.assign(data, data + std::min<uint8_t>(length, 8));
  return f;
}

// Puts length, letter and version before the payload and cuts the whole into pieces of 7 bytes,
// each led by a byte with the frame total and its own number. A payload of 10 gives 13 bytes in
// two frames, led by 0x21 and 0x22, with length 12. The total has only four bits, so 15 frames or
// 102 payload bytes are the limit.
std::vector<Frame> splitUtpOverCt(uint32_t src, char letter, uint8_t version, const std::string& payload,
                                  std::optional<uint8_t> dl) {
  std::string rest = std::string{static_cast<char>(dl.value_or(static_cast<uint8_t>(payload.size() + 2))), letter,
                                 static_cast<char>(version)} +
                     payload;
  std::vector<std::string> parts;
  while (!rest.empty()) {
    parts.push_back(rest.substr(0, 7));
    rest.erase(0, 7);
  }
  std::vector<Frame> frames;
  const auto total = static_cast<uint8_t>(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    std::vector<uint8_t> data{static_cast<uint8_t>((total << 4) | (i + 1))};
    data.insert(data.end(), parts[i].begin(), parts[i].end());
    frames.push_back(reply(UtpAnswer, src, std::move(data)));
  }
  return frames;
}

std::vector<Frame> withSplitFault(std::vector<Frame> frames, const Faults::SplitAnswerFault& fault) {
  const size_t at = fault.frame - 1u;
  // Frame numbers start at 1, and a 0 makes the index above wrap, so it is rejected before use. An
  // answer of a single frame is never altered.
  if (frames.size() < 2 || fault.frame == 0 || at >= frames.size()) return frames;
  switch (fault.kind) {
  case Faults::SplitFault::Drop: frames.erase(frames.begin() + static_cast<std::ptrdiff_t>(at)); break;
  // Inserting an element of the vector into itself is allowed by the standard, even when the
  // storage has to grow.
  case Faults::SplitFault::Double: frames.insert(frames.begin() + static_cast<std::ptrdiff_t>(at), frames[at]); break;
  case Faults::SplitFault::SwapWithNext:
    // The last frame has no successor, so swapping it changes nothing.
    if (at + 1 < frames.size()) std::swap(frames[at], frames[at + 1]);
    break;
  }
  return frames;
}

// ---- Device ----

std::vector<Frame> Device::handle(const Frame& frame) {
  // Held through answer and the handlers it calls, which therefore use the state without locking.
  std::lock_guard lock(mutex);
  // Counts every frame offered, including those for other devices and those a silent device
  // ignores.
  ++requests[frame.type];
  if (deviceFaults.silent) return {};
  std::vector<Frame> answers = answer(frame);
  // Stray frames go out only ahead of a real answer, so a frame the device ignores draws none.
  if (answers.empty()) return answers;
  for (Frame& f : answers)
    if (deviceFaults.fromAddress) f.addr = *deviceFaults.fromAddress;
  std::vector<Frame> out = deviceFaults.strayBeforeAnswer;
  for (const Frame& f : answers) {
    out.push_back(f);
    // The copy follows its own frame directly, so a two-frame answer goes out as 1, 1, 2, 2. Stray
    // frames are not doubled and keep their own address.
    if (deviceFaults.answerTwice) out.push_back(f);
  }
  return out;
}

void Device::setFaults(Faults faults) {
  std::lock_guard lock(mutex);
  deviceFaults = std::move(faults);
}

Faults Device::faults() const {
  std::lock_guard lock(mutex);
  return deviceFaults;
}

bool Device::isMuzzled() const {
  std::lock_guard lock(mutex);
  return muzzled;
}

size_t Device::requestCount(uint8_t type) const {
  std::lock_guard lock(mutex);
  const auto it = requests.find(type);
  return it == requests.end() ? 0 : it->second;
}

// ---- Sensor ----

Sensor::Sensor(SensorSetup setup) : Device(setup.address), sensorSetup(std::move(setup)) {
  eep.fill(0xFF);
  auto put = [this](size_t at, const std::string& text, size_t size) {
    const std::string field = padded(text, size, ' ');
    std::copy(field.begin(), field.end(), eep.begin() + static_cast<std::ptrdiff_t>(at));
  };
  put(6, sensorSetup.firmwareName, 8);
  put(14, sensorSetup.shortProductName, 16);
  put(32, sensorSetup.deviceNumber, 8);
}

// Describes the sensor in four frames numbered 1 to 4 in their first byte. The analyzer uses it
// too, with another type, so both descriptions have one layout.
std::vector<Frame> Sensor::iniFrames(uint8_t type, uint32_t src) const {
  const SensorSetup& s = sensorSetup;
  std::vector<uint8_t> elems = s.elements;
  // Unused places hold 255. Six elements go into the third frame and five into the fourth.
  elems.resize(11, 255);
  std::vector<uint8_t> first{1, 0x05, s.faAddress, s.noInFA, 255, 255, 255, 255};
  for (size_t k = 0; k < s.moreSlots.size() && k < 2; ++k) {
    first[4 + 2 * k] = s.moreSlots[k].first;
    first[5 + 2 * k] = s.moreSlots[k].second;
  }
  // Address and cycle time go high byte first here, unlike the low-byte-first numbers in the UTP
  // payloads: a cycle time of 10000 is sent as 0x27, 0x10.
  return {
      reply(type, src, first),
      reply(type, src,
            {2, s.typeInfo, static_cast<uint8_t>(s.address >> 16), static_cast<uint8_t>(s.address >> 8),
             static_cast<uint8_t>(s.address), 1, static_cast<uint8_t>(s.cycleTime >> 8),
             static_cast<uint8_t>(s.cycleTime & 0xFF)}),
      reply(type, src,
            {3, static_cast<uint8_t>(s.elements.size()), elems[0], elems[1], elems[2], elems[3], elems[4], elems[5]}),
      reply(type, src, {4, elems[6], elems[7], elems[8], elems[9], elems[10]}),
  };
}

void Sensor::setSignalValues(std::vector<uint16_t> values) {
  std::lock_guard lock(mutex);
  signalValues = std::move(values);
}

void Sensor::setStatus(uint8_t temp, bool open) {
  std::lock_guard lock(mutex);
  temperature = temp;
  doorOpen = open;
}

// Builds one cycle from a copy of the set values, so door and temperature never overwrite them.
// Missing values count as 0 and surplus ones are dropped. The caller advances cycleNo.
std::vector<Frame> Sensor::cycleFrames(uint8_t type) const {
  const bool eightBit = type == 9;
  const std::string& name = sensorSetup.shortProductName;
  const std::string stem = name.substr(0, 4);
  const bool c8c9 = stem == "C8To" || stem == "C8Ko" || stem == "C9To" || stem == "C9Ko";
  const uint8_t door = doorOpen ? 0x20 : 0x10;
  const bool tempCycle = (cycleNo & 1) != 0;
  std::vector<uint16_t> values = signalValues;
  values.resize(sensorSetup.elements.size(), 0);
  for (size_t i = 0; i < values.size(); ++i) {
    if (sensorSetup.elements[i] != 128) continue;
    // Element 128 carries door and temperature. These types hold both at once: 25 degrees with an
    // open door is 0x1920. The others alternate, with the door in even cycles and the temperature
    // in odd ones, marked by a higher bit: 0x99 in 8 bits or 0x119 in 16.
    if (type == 11 || (type == 10 && c8c9))
      values[i] = static_cast<uint16_t>(temperature << 8 | door);
    else if (!tempCycle)
      values[i] = door;
    else
      values[i] = eightBit ? static_cast<uint16_t>(0x80 | (temperature & 0x7F)) : static_cast<uint16_t>(0x100 | temperature);
  }
  // Two of the eight data bytes are taken by frame number and cycle number, which leaves room for
  // six 8-bit or three 16-bit values.
  const size_t perFrame = eightBit ? 6 : 3;
  std::vector<Frame> frames;
  for (size_t i = 0, n = 1; i < values.size(); i += perFrame, ++n) {
    std::vector<uint8_t> data{static_cast<uint8_t>(n & 0x0F), cycleNo};
    for (size_t j = i; j < std::min(values.size(), i + perFrame); ++j) {
      if (!eightBit) data.push_back(static_cast<uint8_t>(values[j] >> 8));
      data.push_back(static_cast<uint8_t>(values[j] & 0xFF));
    }
    // Six bytes is the short 8-bit layout without a cycle number: pad a frame of four values.
    if (eightBit && data.size() == 6) data.push_back(0);
    frames.push_back(reply(type, deviceAddress, std::move(data)));
  }
  return frames;
}

std::vector<Frame> Sensor::tick(std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(mutex);
  if (muzzled || active().silent || now < nextCycle) return {};
  std::vector<Frame> frames;
  // All signal types of a cycle share one cycle number, so it advances only after the last of
  // them.
  auto oneCycle = [&] {
    for (uint8_t type : sensorSetup.signalTypes)
      for (Frame& f : cycleFrames(type)) frames.push_back(std::move(f));
    ++cycleNo;
  };
  const uint32_t flood = active().floodFramesPerSecond;
  if (flood == 0) {
    // Cycles keep the cycle time (the bus peer ticks at nextDue's times); a caller that ticks
    // far behind them starts them afresh.
    const auto period = std::chrono::microseconds(std::max<uint16_t>(sensorSetup.cycleTime, 4000));
    // Counting from the due time rather than from now keeps a late tick from shifting the rest:
    // due at 10 ms and ticked at 13 ms with a 10 ms period, the next is due at 20 ms. The period
    // is at least 4 ms.
    nextCycle = now - nextCycle > std::chrono::milliseconds(100) ? now + period : nextCycle + period;
    oneCycle();
    return frames;
  }
  // Every cycle that is due at the flood's rate; a sender that fell far behind starts afresh.
  if (now - nextCycle > std::chrono::milliseconds(100)) nextCycle = now;
  // The restart above limits the catching up to about 100 ms of frames.
  while (now >= nextCycle) {
    const size_t before = frames.size();
    oneCycle();
    // Each cycle uses up the time its frames take at the wanted rate: 4 frames at 1000 per second
    // move the due time by 4000 microseconds.
    nextCycle += std::chrono::microseconds(1000000ull * (frames.size() - before) / flood);
  }
  return frames;
}

std::optional<std::chrono::steady_clock::time_point> Sensor::nextDue(std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(mutex);
  // While the sensor is muzzled or silent, the due time is moved along to now, so sending resumes
  // at once and without a burst of missed cycles. A due time still at the clock's zero means no
  // cycle was scheduled yet.
  const bool sending = !muzzled && !active().silent;
  // A flood has no cycle time to keep: one that fell far behind starts afresh too.
  if (!sending || nextCycle == std::chrono::steady_clock::time_point{} ||
      (active().floodFramesPerSecond != 0 && now - nextCycle > std::chrono::milliseconds(100)))
    nextCycle = now;
  if (!sending) return std::nullopt;
  return nextCycle;
}

std::vector<Frame> Sensor::answer(const Frame& f) {
  if (!meantFor(f, 1, deviceAddress)) return {};
  switch (f.type) {
  case DeviceRequest:
    return active().noDeviceResponse ? std::vector<Frame>{} : std::vector<Frame>{reply(DeviceResponse, deviceAddress, {1, 0x7B})};
  case SenIniRequest:
    return iniFrames(SenIni, deviceAddress);
  case Muzzle:
    // Only a first byte of 1 muzzles; another value or an empty frame lifts it. Neither is
    // answered.
    muzzled = !f.data.empty() && f.data[0] == 1;
    return {};
  case SignalRequest: {
    // A muzzled sensor gives no signals even on request. Otherwise the request uses up a cycle
    // number, just as a timed cycle does.
    if (muzzled) return {};
    std::vector<Frame> frames = cycleFrames(10);
    ++cycleNo;
    return frames;
  }
  case EepSelect:
    // Only area 0 can be read afterwards; selecting another ends access. The eepAck fault changes
    // the acknowledgement, not the selection.
    selected = !f.data.empty() && f.data[0] == 0;
    return {reply(EepSelectAck, deviceAddress, {active().eepAck.value_or(selected ? 0 : 0x40)})};
  case EepRead: {
    // A read names exactly eight cells, one address byte each, which need not be adjacent.
    if (!selected || f.data.size() != 8) return {};
    std::vector<uint8_t> bytes;
    for (uint8_t a : f.data) bytes.push_back(eep[a]);
    return {reply(EepData, deviceAddress, bytes)};
  }
  default:
    return {};
  }
}

// ---- Analyzer ----

namespace {

// Fills in the standard answers by letter and version. An empty result means that no answer is
// sent.
void addStandardCanHandlers(std::map<std::pair<char, uint8_t>, Handler>& table) {
  table[{'F', 0x10}] = [](Analyzer& a, const std::string& p) {
    // Four bytes set the flags; any other length only reads them. The answer holds the flags after
    // the change.
    if (p.size() == 4)
      a.operationFlags = static_cast<uint32_t>(at(p, 0) | at(p, 1) << 8 | at(p, 2) << 16) | static_cast<uint32_t>(at(p, 3)) << 24;
    return std::vector<Answer>{{'F', 0x10, le32(a.operationFlags)}};
  };
  table[{'I', 0x11}] = [](Analyzer& a, const std::string&) {
    std::string p = padded(a.productName, 32);
    p += static_cast<char>(21);
    // This and the 21 before it equal the serialNo and productionYear defaults of B47Fixture,
    // which the constructor writes to flash, so both sources tell the same.
    p += le16(42);
    p += le32(0x00010203);
    p += static_cast<char>(a.functionAreas().size());
    for (const FASetup& fa : a.functionAreas()) p += {static_cast<char>(fa.address), 'A'};
    return std::vector<Answer>{{'I', 0x11, p}};
  };
  table[{'I', 0x17}] = [](Analyzer&, const std::string&) {
    std::string p(1, '\x0B');
    p += std::string(11, '\x01');
    return std::vector<Answer>{{'I', 0x17, p}};
  };
  table[{'I', 0x18}] = [](Analyzer& a, const std::string& p) {
    const uint8_t no = at(p, 0);
    std::vector<const SensorSetup*> sensors;
    for (const FASetup& fa : a.functionAreas())
      for (const SensorSetup& s : fa.sensors) sensors.push_back(&s);
    // Sensors are numbered from 1 across all areas: with two in the first area, number 3 is the
    // first of the second area. An empty payload reads as 0 and gets no answer.
    if (no < 1 || no > sensors.size()) return std::vector<Answer>{};
    const SensorSetup& s = *sensors[no - 1u];
    std::string out(1, static_cast<char>(no));
    out += padded(s.shortProductName, 16) + '\0';
    out += padded(s.deviceNumber, 8) + '\0';
    out += padded(s.firmwareName, 8) + '\0';
    out += padded(le32(s.address), 8);
    return std::vector<Answer>{{'I', 0x18, out}};
  };
  table[{'M', 0x11}] = [](Analyzer& a, const std::string& p) {
    const uint32_t addr = static_cast<uint32_t>(at(p, 0) | at(p, 1) << 8 | at(p, 2) << 16);
    // 98 bytes plus the 4 echoed ahead of them make 102, the most that fits into 15 frames.
    const uint8_t count = std::min<uint8_t>(at(p, 3), 98);
    const std::string bytes = a.image().read(addr, count);
    // The image returns nothing for a range beyond its end, so such a request stays unanswered.
    if (bytes.size() != count) return std::vector<Answer>{};
    return std::vector<Answer>{{'M', 0x11, p.substr(0, 3) + static_cast<char>(count) + bytes}};
  };
  for (uint8_t v : {0x20, 0x21})
    table[{'V', v}] = [v](Analyzer& a, const std::string&) {
      return std::vector<Answer>{{'V', v, padded(v == 0x20 ? a.inherentFirmware : a.adaptationFirmware, 59) + '\0'}};
    };
  table[{'D', 0x10}] = [](Analyzer&, const std::string& p) {
    return std::vector<Answer>{{'D', 0x10, std::string{static_cast<char>(at(p, 0)), '\0', '\0'}}};
  };
}

} // namespace

Analyzer::Analyzer(uint32_t address, std::vector<FASetup> fasIn) : Device(address), fas(std::move(fasIn)) {
  addStandardCanHandlers(handlers);
  // The flash gets a standard layout with one Lumo4 per area, not the given setup: six areas here
  // still give an image with four.
  const int imageFAs = std::clamp(static_cast<int>(fas.size()), 2, 4);
  buildB47Image(B47Fixture::standard(B47Kind::C, imageFAs, SensorKind::Lumo4), flash);
}

void Analyzer::setHandler(char letter, uint8_t version, Handler handler) {
  std::lock_guard lock(mutex);
  handlers[{letter, version}] = std::move(handler);
}

size_t Analyzer::sensorCount() const {
  size_t n = 0;
  for (const FASetup& fa : fas) n += fa.sensors.size();
  return n;
}

size_t Analyzer::utpRequestCount(char letter) const {
  std::lock_guard lock(mutex);
  const auto it = utpRequests.find(letter);
  return it == utpRequests.end() ? 0 : it->second;
}

// Only builds the frame; sending it is up to the caller. Counts are two decimal digits in one
// byte, so 37 becomes 0x37 and 105 loses its hundred and becomes 0x05.
Frame Analyzer::countFrame(uint8_t faNo, uint8_t boarding, uint8_t alighting) const {
  auto bcd = [](uint8_t v) { return static_cast<uint8_t>(((v / 10) % 10) << 4 | v % 10); };
  Frame frame = reply(127, deviceAddress, {0, faNo, 0, bcd(boarding), 0, bcd(alighting), 0, 0});
  std::lock_guard lock(mutex);
  // The fault can only shorten the frame, never lengthen it.
  if (active().countFrameLength) frame.data.resize(std::min(frame.data.size(), *active().countFrameLength));
  return frame;
}

std::vector<Frame> Analyzer::answer(const Frame& f) {
  if (!meantFor(f, 2, deviceAddress)) return {};
  const Faults& faults = active();
  switch (f.type) {
  case DeviceRequest:
    return faults.noDeviceResponse ? std::vector<Frame>{} : std::vector<Frame>{reply(DeviceResponse, deviceAddress, {2, 0x47})};
  case Muzzle:
    muzzled = !f.data.empty() && f.data[0] == 1;
    return {};
  case AnaIniRequest: {
    std::vector<Frame> out{reply(AnaIni, deviceAddress, {static_cast<uint8_t>(fas.size()), static_cast<uint8_t>(sensorCount())})};
    const int faFrames = static_cast<int>(fas.size()) + faults.extraFAFrames;
    for (int i = 0; i < faFrames; ++i) {
      // Extra frames repeat the real areas under invented addresses: with two areas and one extra,
      // the third frame describes the first area as 102. The counts sent before still give the
      // true number.
      const FASetup& fa = fas[static_cast<size_t>(i) % fas.size()];
      out.push_back(reply(FAIni, deviceAddress,
                          {static_cast<uint8_t>(i < static_cast<int>(fas.size()) ? fa.address : 100 + i), 0, 1,
                           static_cast<uint8_t>(fa.sensors.size()), static_cast<uint8_t>(fa.cycleTime >> 8),
                           static_cast<uint8_t>(fa.cycleTime & 0xFF)}));
    }
    for (const FASetup& fa : fas)
      for (const SensorSetup& s : fa.sensors)
        // The analyzer describes each sensor under the sensor's own address.
        for (Frame& frame : Sensor(s).iniFrames(SenIniOfAna, s.address)) out.push_back(std::move(frame));
    return out;
  }
  case UtpRequest: {
    // Frame 1 of 1: n, then the message's letter, version and payload.
    if (f.data.size() < 4 || f.data[0] != 0x11 || f.data[1] + 2u != f.data.size()) return {};
    // A request has to fit into one frame, which leaves at most 4 bytes of payload after the four
    // leading ones.
    const char letter = static_cast<char>(f.data[2]);
    const uint8_t version = f.data[3];
    const std::string payload(f.data.begin() + 4, f.data.end());
    // Counted before the lookup, so a request without a handler shows up in utpRequestCount too.
    ++utpRequests[letter];
    const auto it = handlers.find({letter, version});
    if (it == handlers.end()) return {};
    std::vector<Frame> out;
    for (const Answer& a : it->second(*this, payload)) {
      std::optional<uint8_t> dl;
      // One more than the true length, which is the payload plus 2.
      if (faults.dlMismatch) dl = static_cast<uint8_t>(a.payload.size() + 3);
      std::vector<Frame> frames = splitUtpOverCt(deviceAddress, a.letter, a.version, a.payload, dl);
      if (faults.splitAnswer && (faults.splitAnswer->letter == 0 || faults.splitAnswer->letter == a.letter))
        frames = withSplitFault(std::move(frames), *faults.splitAnswer);
      for (Frame& frame : frames) out.push_back(std::move(frame));
    }
    return out;
  }
  default:
    return {};
  }
}

// ---- Bus peer ----

BusPeer::BusPeer(const std::string& busName, uint32_t bitRate)
    : node(std::make_unique<platform::softing::VirtualCanNode>(busName, bitRate)) {}

// Ends the thread before the node it uses goes away; destroying a std::thread that is still
// joinable would end the program.
BusPeer::~BusPeer() { stop(); }

// Keeps only the pointer. The running thread walks this list without a lock.
void BusPeer::add(Device* device) { devices.push_back(device); }

namespace {

platform::softing::BusFrame busFrameOf(const Frame& out) {
  platform::softing::BusFrame sent;
  sent.identifier = identifierOf(out);
  sent.extended = true;
  sent.dataLength = static_cast<uint8_t>(std::min<size_t>(out.data.size(), 8));
  std::copy(out.data.begin(), out.data.begin() + sent.dataLength, sent.data);
  return sent;
}

} // namespace

void BusPeer::inject(const Frame& frame) { node->send(busFrameOf(frame)); }

void BusPeer::start() {
  // Cleared before the thread exists, or the loop could end at once after an earlier stop. A
  // running peer has to be stopped before it is started again.
  stopping = false;
  thread = std::thread([this] { run(); });
}

void BusPeer::stop() {
  stopping = true;
  // The flag is set first, so the loop sees it when it wakes. The joinable test makes a second
  // call harmless, as when the destructor follows an explicit stop.
  if (node) node->wake();
  if (thread.joinable()) thread.join();
}

void BusPeer::run() {
  while (!stopping) {
    const auto now = std::chrono::steady_clock::now();
    for (;;) {
      Device* next = nullptr;
      std::chrono::steady_clock::time_point at{};
      for (Device* device : devices) {
        const auto due = device->nextDue(now);
        // Picks the earliest due device each time, so cycles of several sensors go out in time
        // order; on a tie the one added first wins. As now stays fixed, the loop ends once all due
        // times lie beyond it.
        if (due && *due <= now && (next == nullptr || *due < at)) {
          next = device;
          at = *due;
        }
      }
      if (next == nullptr) break;
      // Ticks at the due time, not at the current one, so a delay of this thread does not shift
      // the sensor's schedule.
      for (const Frame& out : next->tick(at)) node->send(busFrameOf(out));
    }
    const auto received = node->receive(2);
    if (!received || received->bitRateError || !received->frame.extended) continue;
    const auto& bf = received->frame;
    const Frame frame = frameOfIdentifier(bf.identifier, bf.data, bf.dataLength);
    // Every device sees every frame and decides by class and address whether to answer, so a
    // broadcast is answered in the order of adding.
    for (Device* device : devices)
      for (const Frame& out : device->handle(frame)) node->send(busFrameOf(out));
  }
}

} // namespace zent::analyzersim::can
