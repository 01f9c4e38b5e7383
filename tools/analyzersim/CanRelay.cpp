// The analyzer's 'A' relay: a CAN-TAVO frame from the PC goes to the simulated CAN sensors and
// their answers that pass the request's filter come back, one 'A' answer per CAN frame.

#include "tools/analyzersim/B47Analyzer.h"

namespace zent::analyzersim {

namespace {

// Identifier fields: message type in bits 22..28, receiver class in 19..21, device address in 0..18.
uint32_t ident(uint32_t type, uint32_t recClass, uint32_t devAddr) { return type << 22 | recClass << 19 | (devAddr & 0x7FFFF); }
// A missing byte reads as 0, so short requests can be parsed without a length test at each field.
uint8_t at(const std::string& s, size_t i) { return i < s.size() ? static_cast<uint8_t>(s[i]) : 0; }
uint32_t le32At(const std::string& s, size_t i) {
  return at(s, i) | at(s, i + 1) << 8 | at(s, i + 2) << 16 | static_cast<uint32_t>(at(s, i + 3)) << 24;
}
std::string le32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

struct CanFrame {
  uint32_t id = 0;
  std::string data;
};

// The top bit of the selected area is ignored and the rest wraps: with 512 bytes there are two
// areas, so 0x83 gives 3 % 2 = 1 and offset 256.
size_t areaBase(const CanSensor& s) {
  const size_t areas = s.eeprom.size() / 256;
  return areas == 0 ? 0 : (s.area & 0x7Fu) % areas * 256;
}

// One sensor's answer to a frame, if any.
void sensorAnswers(CanSensor& s, uint32_t type, uint32_t recClass, uint32_t devAddr, const std::string& data,
                   std::vector<CanFrame>& out) {
  // A broadcast needs address 0 as well as its class. A frame for one sensor may use either its
  // current address or its physical one.
  const bool toAll = (recClass == 7 || recClass == 5) && devAddr == 0;
  const bool toMe = recClass == 1 && (devAddr == s.addr() || devAddr == s.physAddr);
  if (toAll) {
    if (type == 0) out.push_back({ident(64, 0, s.addr()), std::string{'\x01', '\x01'}});
    else if (type == 17) out.push_back({ident(18, 0, s.addr()), data.substr(0, 1)});
    else if (type == 15) {
      s.serviceMode = true;
      // Set before the answer is built, because addr() then returns the physical address. Type 16
      // clears it first in the same way, so that answer comes from the logical address again if
      // there is a valid one.
      s.servicing = true;
      out.push_back({ident(31, 0, s.addr()), {}});
    } else if (type == 16) {
      ++s.resets;
      s.servicing = false;
      out.push_back({ident(32, 7, s.addr()), {}});
    }
    return;
  }
  if (!toMe) return;
  const uint32_t me = devAddr;
  const size_t base = areaBase(s);
  if (type == 104) {
    s.area = at(data, 0);
    // A selectAckXor other than 0 makes the acknowledged area differ from the requested one,
    // though the requested one is stored.
    out.push_back({ident(105, 0, me), std::string(1, static_cast<char>(at(data, 0) ^ s.selectAckXor))});
  } else if (type == 100) {
    std::string bytes;
    for (char a : data) bytes += static_cast<char>(s.eeprom[base + static_cast<uint8_t>(a)]);
    out.push_back({ident(101, 0, me), bytes});
  } else if (type == 98) {
    // The data are pairs of address and value, so 8 bytes write four cells; an odd last byte is
    // skipped but still echoed. The checksum is not recomputed here.
    for (size_t i = 0; i + 1 < data.size(); i += 2) s.eeprom[base + at(data, i)] = at(data, i + 1);
    out.push_back({ident(99, 0, me), data});
  }
}

} // namespace

CanSensor CanSensor::make(uint32_t physAddr, uint8_t logAddr, const std::string& devNo) {
  CanSensor s;
  s.physAddr = physAddr;
  s.eeprom.assign(512, 0xFF);
  s.eeprom[0] = 1;
  s.eeprom[1] = 4;
  const auto put = [&](size_t at, std::string text, size_t size) {
    text.resize(size, ' ');
    std::copy(text.begin(), text.end(), s.eeprom.begin() + static_cast<long>(at));
  };
  put(2, "0103", 4);
  put(6, "FW 2.10", 8);
  put(14, "CANSENSOR", 16);
  put(32, devNo, 8);
  s.eeprom[41] = logAddr;
  // Has to come last, since the checksum covers all fields written above.
  s.sealChecksum();
  return s;
}

uint32_t CanSensor::addr() const {
  if (servicing) return physAddr;
  const uint8_t log = eeprom.size() > 41 ? eeprom[41] : 0;
  // Only 1 to 31 counts as a logical address; an erased 0xFF or a 0 falls back to the physical
  // one.
  return log >= 1 && log <= 31 ? log : physAddr;
}

uint16_t CanSensor::checksum() const {
  const size_t n = eeprom.size();
  return static_cast<uint16_t>(eeprom[n - 1] << 8 | eeprom[n - 2]);
}

// The stored value is the complement of the 16-bit sum of all bytes but the last two: a sum of
// 0x1234 is stored as 0xEDCB, low byte first. sealChecksum must add up the same range.
bool CanSensor::checksumValid() const {
  uint16_t sum = 0;
  for (size_t i = 0; i + 2 < eeprom.size(); ++i) sum = static_cast<uint16_t>(sum + eeprom[i]);
  return checksum() == static_cast<uint16_t>(~sum);
}

void CanSensor::sealChecksum() {
  uint16_t sum = 0;
  for (size_t i = 0; i + 2 < eeprom.size(); ++i) sum = static_cast<uint16_t>(sum + eeprom[i]);
  sum = static_cast<uint16_t>(~sum);
  eeprom[eeprom.size() - 2] = static_cast<uint8_t>(sum);
  eeprom[eeprom.size() - 1] = static_cast<uint8_t>(sum >> 8);
}

std::vector<Answer> canRelay(B47Analyzer& a, const UtpFrame& f) {
  if (f.payload.size() < 5) return {{'E', 0x10, std::string{'A', '\0', '\x01'}}};
  const uint32_t id = le32At(f.payload, 0);
  const uint8_t len = std::min<uint8_t>(at(f.payload, 4), 8);
  const std::string data = f.payload.substr(5, len);
  // With 2 data bytes the filter starts at 8, and its mask, value and frame limit need 17 payload
  // bytes in all. A shorter payload leaves the mask 0, which lets every answer through.
  const size_t filterAt = 5u + len + 1u;  // after the response time-out
  const bool filtered = f.payload.size() >= filterAt + 9;
  const uint32_t mask = filtered ? le32At(f.payload, filterAt) : 0;
  const uint32_t value = filtered ? le32At(f.payload, filterAt + 4) : 0;
  const uint8_t maxFrames = filtered ? at(f.payload, filterAt + 8) : 0xFF;
  std::vector<CanFrame> frames;
  for (CanSensor& s : a.state().canSensors) sensorAnswers(s, id >> 22 & 0x7F, id >> 19 & 7, id & 0x7FFFF, data, frames);
  std::vector<Answer> answers;
  for (const CanFrame& c : frames) {
    // The sensors have already acted on the request here, so the filter and the limit only hide
    // answers. A limit of 0 hides them all.
    if ((c.id & mask) != (value & mask) || answers.size() >= maxFrames) continue;
    answers.push_back({'A', 0x50, le32(c.id) + static_cast<char>(c.data.size()) + c.data});
  }
  return answers;
}

} // namespace zent::analyzersim
