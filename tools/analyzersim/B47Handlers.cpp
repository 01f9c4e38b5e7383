// The standard answers of the simulated analyzer, one entry per message letter and version.

#include "tools/analyzersim/B47Analyzer.h"

namespace zent::analyzersim {

namespace {

std::string le16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string le32(uint32_t v) { return le16(static_cast<uint16_t>(v)) + le16(static_cast<uint16_t>(v >> 16)); }
// Reading past the end gives 0, so handlers can look at fields of a short payload without a length
// test; an empty door query asks for FA 0, for example.
uint8_t at(const std::string& s, size_t i) { return i < s.size() ? static_cast<uint8_t>(s[i]) : 0; }
uint32_t le32At(const std::string& s, size_t i) {
  // The lowest byte comes first: 00 00 01 00 gives 0x10000. The top byte is made unsigned before
  // the shift, since as an int it could reach the sign bit.
  return at(s, i) | at(s, i + 1) << 8 | at(s, i + 2) << 16 | static_cast<uint32_t>(at(s, i + 3)) << 24;
}
std::string padded(std::string text, size_t size) {
  text.resize(size, '\0');
  return text;
}

// The answer names the request's letter, then 0, then whatever the caller adds: 'U' at runlevel 3
// gives 'U' 00 03.
std::vector<Answer> ack(char letter, std::string err = {}) { return {{'E', 0x10, std::string{letter, '\0'} + err}}; }

// Version 0x10 has a name field of 16 bytes and 0x11 one of 32. The list at the end has two bytes
// for each area behind its count, so its length follows from that count.
std::vector<Answer> deviceInfo(B47Analyzer& a, uint8_t version) {
  const size_t nameLen = version == 0x10 ? 16 : 32;
  const B47Image& img = a.image();
  // The name field holds the short name; its last byte stays 0.
  std::string name = img.read(flash::DevImmaConfData + 2, 32);
  name = name.substr(0, name.find('\0'));
  if (name.rfind("TAVO-B47", 0) == 0) name = name.substr(8);
  std::string p = padded(name.substr(0, nameLen - 1), nameLen);
  p += static_cast<char>(img.get8(flash::DevImmaConfData + 34));
  p += le16(img.getLE16(flash::DevImmaConfData + 36));
  p += le32(0x00010203);
  const auto& fas = a.fixture().functionAreas;
  p += static_cast<char>(fas.size());
  for (const auto& fa : fas) p += {static_cast<char>(fa.address), fa.applCode};
  return {{'I', version, p}};
}

// Sensors are numbered from 1 through all areas in fixture order: with two in the first area,
// number 3 is the first of the next area that has any. Number 0, which an empty payload also
// gives, is out of range.
std::vector<Answer> sensorData(B47Analyzer& a, const UtpFrame& f) {
  const uint8_t no = at(f.payload, 0);
  std::vector<const B47FixtureSensor*> sensors;
  for (const auto& fa : a.fixture().functionAreas)
    for (const auto& s : fa.sensors) sensors.push_back(&s);
  if (no < 1 || no > sensors.size()) return ack('I', "\x01");
  const B47FixtureSensor& s = *sensors[no - 1u];
  // The fields have fixed widths, the three texts with a 0 behind each: 1 + 17 + 9 + 9 + 8 makes
  // 44 bytes.
  std::string p(1, static_cast<char>(no));
  p += padded(s.kind == SensorKind::Lumo4 ? "LUMO4" : "C-1", 16) + '\0';
  p += padded("21-00" + std::to_string(no), 8) + '\0';
  p += padded("V2.01", 8) + '\0';
  p += padded(le32(s.address), 8);
  return {{'I', 0x18, p}};
}

std::vector<Answer> status(B47Analyzer& a, const UtpFrame&) {
  std::string p;
  for (uint16_t w : a.state().statusWords) p += le16(w);
  p += static_cast<char>(a.state().sensorStatuses.size());
  for (uint16_t w : a.state().sensorStatuses) p += le16(w);
  return {{'S', 0x20, p}};
}

// Version 0x10 sets doors when the payload is whole three-byte records and otherwise asks for one
// FA or all; 0x20 only asks, and adds the new-counts flag. Neither asking nor setting clears that
// flag.
std::vector<Answer> doors(B47Analyzer& a, const UtpFrame& f) {
  auto& doorsByFA = a.state().doors;
  const bool withCounts = f.version == 0x20;
  const auto record = [&](uint8_t fa, const B47State::Door& d) {
    std::string r{static_cast<char>(fa), static_cast<char>(d.left), static_cast<char>(d.right)};
    if (withCounts) r += static_cast<char>(d.newCounts ? 1 : 0);
    return r;
  };
  if (!withCounts && f.payload.size() >= 3 && f.payload.size() % 3 == 0) {
    // Setting door states: the old states, then the new ones.
    std::string before, after;
    for (size_t i = 0; i + 2 < f.payload.size(); i += 3) {
      const uint8_t fa = at(f.payload, i);
      // The old record must be taken before the door is changed. Setting FA 1 from closed to 100,
      // 100 answers 01 00 00 01 64 64. An address without a door yet gets one here.
      before += record(fa, doorsByFA[fa]);
      doorsByFA[fa].left = at(f.payload, i + 1);
      doorsByFA[fa].right = at(f.payload, i + 2);
      after += record(fa, doorsByFA[fa]);
    }
    return {{'D', 0x10, before + after}};
  }
  const uint8_t wanted = at(f.payload, 0);
  std::string p;
  for (const auto& [fa, d] : doorsByFA)
    if (wanted == 0xFF || wanted == fa) p += record(fa, d);
  return {{'D', f.version, p}};
}

// In versions 0x31 and 0x51 two bytes stand in front; they are skipped when reading the rest and
// copied into the answer.
std::vector<Answer> counts(B47Analyzer& a, const UtpFrame& f) {
  if (f.version == 0x50 || f.version == 0x51) {
    // Setting counts: per FA its address, the new-counts flag, boarding, alighting; the answer
    // is the count results as they now stand.
    const size_t first = f.version == 0x51 ? 2 : 0;
    // A record is six bytes and a shorter rest is ignored. 01 01 05 00 03 00 sets FA 1 to 5
    // boarding and 3 alighting with new counts flagged.
    for (size_t i = first; i + 6 <= f.payload.size(); i += 6) {
      const uint8_t fa = at(f.payload, i);
      a.state().counts[fa] = {static_cast<uint16_t>(at(f.payload, i + 2) | at(f.payload, i + 3) << 8),
                              static_cast<uint16_t>(at(f.payload, i + 4) | at(f.payload, i + 5) << 8)};
      a.state().doors[fa].newCounts = at(f.payload, i + 1) == 1;
    }
    std::string p = f.version == 0x51 ? f.payload.substr(0, 2) : std::string();
    for (const auto& [fa, c] : a.state().counts) p += std::string{static_cast<char>(fa), '\0'} + le16(c.first) + le16(c.second);
    // The answer takes the version of the matching query: 0x50 becomes 0x30 and 0x51 becomes 0x31.
    return {{'C', static_cast<uint8_t>(f.version - 0x20), p}};
  }
  const bool withClasses = f.version == 0x31;
  const uint8_t wanted = at(f.payload, withClasses ? 2 : 0);
  std::string p = withClasses ? f.payload.substr(0, 2) : std::string();
  for (const auto& [fa, c] : a.state().counts)
    if (wanted == 0xFF || wanted == fa) p += std::string{static_cast<char>(fa), '\0'} + le16(c.first) + le16(c.second);
  return {{'C', f.version, p}};
}

std::vector<Answer> logger(B47Analyzer& a, const UtpFrame& f) {
  if (at(f.payload, 0) == 'S') {
    uint16_t total = 0;
    std::string entries;
    for (const auto& [ident, count] : a.state().loggerCounts) {
      total = static_cast<uint16_t>(total + count);
      entries += ident + le16(count);
    }
    return {{'L', 0x20, "S" + le16(total) + entries}};
  }
  if (at(f.payload, 0) == 'd') {
    const auto& c = a.state().clock;
    std::string p = "d" + f.payload.substr(1, 2) + std::string(c.begin(), c.begin() + 6) + '\0' + "C" + '\x10' + "rec";
    return {{'L', 0x20, p}};
  }
  return ack('L', "\x02");
}

// A start only sets up the stream; streamDue() produces its cycles later on the same thread.
// Scripted cycle numbers are the exception: they are returned as answers and leave the stream
// alone.
std::vector<Answer> installationMode(B47Analyzer& a, const UtpFrame& f) {
  const char command = static_cast<char>(at(f.payload, 0));
  B47State& st = a.state();
  auto& stream = st.stream;
  if (command == 'E') {
    // The stop is not answered.
    if (stream.running) ++st.streamStops;
    stream.running = false;
    return {};
  }
  if (command != 'S' && command != 'D') return {};
  const uint8_t fa = at(f.payload, 1);
  if (!st.cycleNumbers.empty()) {
    std::vector<Answer> cycles;
    for (uint8_t no : st.cycleNumbers)
      cycles.push_back({'Y', 0x10, cyclePayload(fa, no, st.cycleElements, [no](size_t i) { return uint16_t((no + i) & 0xFFF); })});
    return cycles;
  }
  // A repeated start for the same FA keeps the cycle count, so numbering goes on. Another FA or a
  // stopped stream begins with a cleared one, whose count of 0 makes streamDue() set the time
  // anew.
  if (!stream.running || stream.fa != fa) {
    stream = {};
    stream.fa = fa;
    stream.running = true;
    ++st.streamStarts;
    if (fa == 0xFF) {
      stream.elements = static_cast<uint8_t>(a.image().getLE16(flash::Versioned + 62));
    } else {
      const auto table = st.cycleTables.find(fa);
      // Byte 18 of the FA's table holds the element count; a table too short to have it falls back
      // to the default.
      stream.elements = table != st.cycleTables.end() && table->second.size() > 18 ? at(table->second, 18) : st.cycleElements;
    }
  }
  stream.doorCtrl = command == 'D';
  stream.pc = f.src;
  stream.remaining = f.version == 0x11 ? at(f.payload, 2) : 0;
  return {};
}

} // namespace

// Each pair is two low bytes and one byte of high nibbles: 0x123 and 0x456 become 23 56 14. An odd
// count is rounded up, so with 5 elements value is also asked for index 5.
std::string cyclePayload(uint8_t fa, uint8_t cycleNo, uint8_t elements, const std::function<uint16_t(size_t)>& value) {
  std::string p{static_cast<char>(fa), static_cast<char>(cycleNo)};
  for (size_t i = 0; i < (elements + 1u) / 2; ++i) {
    const uint16_t v1 = value(2 * i) & 0xFFF, v2 = value(2 * i + 1) & 0xFFF;
    p += {static_cast<char>(v1 & 0xFF), static_cast<char>(v2 & 0xFF), static_cast<char>((v1 >> 8) << 4 | (v2 >> 8))};
  }
  return p;
}

// handle() calls these entries with the mutex held, so they reach the state directly and must not
// lock it again. An entry already in the table under the same key is replaced.
void addStandardHandlers(std::map<std::pair<char, uint8_t>, Handler>& table) {
  table[{'E', 0x10}] = [](B47Analyzer&, const UtpFrame& f) {
    return ack('E', f.payload.size() > 2 ? f.payload.substr(2) : std::string());
  };
  for (uint8_t v : {0x10, 0x11}) table[{'I', v}] = [v](B47Analyzer& a, const UtpFrame&) { return deviceInfo(a, v); };
  table[{'I', 0x17}] = [](B47Analyzer& a, const UtpFrame&) {
    std::string p(1, '\x0B');
    for (bool valid : a.state().sectorValid) p += static_cast<char>(valid ? 1 : 0);
    return std::vector<Answer>{{'I', 0x17, p}};
  };
  table[{'I', 0x18}] = sensorData;
  for (uint8_t v : {0x20, 0x21})
    table[{'V', v}] = [v](B47Analyzer& a, const UtpFrame&) { return std::vector<Answer>{{'V', v, a.state().versionText}}; };
  table[{'S', 0x20}] = status;
  table[{'F', 0x10}] = [](B47Analyzer& a, const UtpFrame& f) {
    if (f.payload.size() == 4) a.state().operationFlags = le32At(f.payload, 0);
    return std::vector<Answer>{{'F', 0x10, le32(a.state().operationFlags)}};
  };
  table[{'U', 0x10}] = [](B47Analyzer& a, const UtpFrame& f) {
    // A payload of a single 0 does not get here: handle() takes it as a restart.
    if (!f.payload.empty()) a.state().runlevel = at(f.payload, 0);
    return ack('U', std::string(1, static_cast<char>(a.state().runlevel)));
  };
  table[{'M', 0x10}] = [](B47Analyzer& a, const UtpFrame& f) {
    const uint32_t addr = le32At(f.payload, 0);
    // Address, count and 185 bytes make a payload of 190 and a length byte of 192, the largest
    // that takeUtpFrames accepts.
    const uint8_t count = std::min<uint8_t>(at(f.payload, 4), 185);
    const std::string bytes = a.image().read(addr, count);
    if (bytes.size() != count) return ack('M', "\x01");
    return std::vector<Answer>{{'M', 0x10, le32(addr) + static_cast<char>(count) + bytes}};
  };
  table[{'P', 0x10}] = [](B47Analyzer& a, const UtpFrame& f) {
    const bool ok = f.payload.size() >= 5 && a.image().write(le32At(f.payload, 0), f.payload.substr(5));
    return ok ? ack('P') : ack('P', "\x01");
  };
  table[{'N', 0x10}] = [](B47Analyzer& a, const UtpFrame& f) {
    return a.image().erase(le32At(f.payload, 0), 0x10000) ? ack('N') : ack('N', "\x01");
  };
  table[{'R', 0x10}] = [](B47Analyzer&, const UtpFrame&) { return ack('R'); };
  table[{'Z', 0x10}] = [](B47Analyzer& a, const UtpFrame& f) {
    if (f.payload.size() > 1) {
      // Bytes 2 to 17 list the FAs the table is for, with 0xFF marking a free slot; each FA gets
      // the whole payload. A payload of at most one byte clears all tables.
      for (size_t s = 2; s < 18 && s < f.payload.size(); ++s)
        if (at(f.payload, s) != 0xFF) a.state().cycleTables[at(f.payload, s)] = f.payload;
    } else {
      a.state().cycleTables.clear();
    }
    return ack('Z');
  };
  table[{'T', 0x10}] = [](B47Analyzer& a, const UtpFrame& f) {
    auto& c = a.state().clock;
    if (f.payload.size() == 6) std::copy(f.payload.begin(), f.payload.end(), c.begin());
    return std::vector<Answer>{{'T', 0x10, std::string(c.begin(), c.end())}};
  };
  table[{'L', 0x20}] = logger;
  for (uint8_t v : {0x10, 0x20}) table[{'D', v}] = doors;
  for (uint8_t v : {0x30, 0x31, 0x50, 0x51}) table[{'C', v}] = counts;
  // The switch is acknowledged with its own parameters, then the line changes.
  for (uint8_t v : {0x10, 0x11})
    table[{'B', v}] = [](B47Analyzer& a, const UtpFrame& f) {
      // The rate is only noted here; handle() acts on it after the acknowledgement is sent.
      a.state().switchedBaud = le32At(f.payload, 0);
      return ack('B', f.payload);
    };
  for (uint8_t v : {0x10, 0x11}) table[{'Y', v}] = installationMode;
  table[{'A', 0x50}] = canRelay;
}

} // namespace zent::analyzersim
