/*
 * Builds a simulated sensor that answers many request families at once, and changes it from short
 * texts. addWholeSensor runs the handler sets in a fixed order, each leaving its shared state in
 * the WholeSensor, then fills in the configuration and lists the handled requests as supported.
 * The other functions parse a text and apply it to one of these states or to the sensor's faults
 * and watchers. Text they cannot use ends in std::invalid_argument. Each state has a mutex of its
 * own, and no two are locked here at the same time.
 */
#include "tools/sensorsim/WholeSensor.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <utility>

namespace zent::sensorsim {

namespace {

// One request family: what it enters into the table, and the state it keeps.
struct HandlerSet {
  const char* family;
  // Creates the family's state, enters its handlers into the sensor and keeps the state in the
  // WholeSensor, where later sets can find it.
  std::function<void(SensorHost& host, WholeSensor& sensor)> enter;
};

// In this order: a later set takes over the codes that an earlier one entered too (the update's
// restart, working mode and firmware version; the service's support check), and wraps what it
// leaves to the earlier one (the update's configuration reads, ping and discovery).
const std::vector<HandlerSet>& handlerSets() {
  // Built once and shared by all sensors; the entries capture nothing and work on the host and
  // sensor they are given.
  static const std::vector<HandlerSet> sets = {
      {"device", [](SensorHost&, WholeSensor& w) { w.device = addDeviceHandlers(*w.sensor); }},
      {"configuration", [](SensorHost&, WholeSensor& w) { w.configuration = addConfigurationHandlers(*w.sensor); }},
      {"service", [](SensorHost&, WholeSensor& w) { w.service = addServiceHandlers(*w.sensor); }},
      {"counting", [](SensorHost&, WholeSensor& w) { w.counter = addCounterHandlers(*w.sensor); }},
      {"doors", [](SensorHost&, WholeSensor& w) { w.doors = addDoorHandlers(*w.sensor); }},
      {"installation mode",
       [](SensorHost& host, WholeSensor& w) {
         // The one set that needs the host as well as the sensor.
         w.installation = addInstallationModeHandlers(host, *w.sensor, wholeSensorPictureIntervalMs);
       }},
      {"logger", [](SensorHost&, WholeSensor& w) { w.logger = addLoggerHandlers(*w.sensor); }},
      {"fpga", [](SensorHost&, WholeSensor& w) { w.fpga = addFpgaHandlers(*w.sensor); }},
      {"flash", [](SensorHost&, WholeSensor& w) { w.flash = addFlashHandlers(*w.sensor); }},
      {"update",
       [](SensorHost&, WholeSensor& w) {
         w.update = std::make_shared<UpdateState>();
         // Relies on the flash set having run before: the downloaded image then lands in the
         // memory that the flash handlers use. With a null pointer here it would be kept in the
         // update's own state alone, with no size check.
         w.update->flashMemory = w.flash;
         addUpdateHandlers(*w.sensor, w.update);
       }},
      // The update's working-mode answer, which the service's working-mode read then gives.
      {"working mode",
       [](SensorHost&, WholeSensor& w) {
         // The handler that the update set has just entered. It is fetched before setHandler
         // replaces it and is then called from within the replacement.
         const SimulatedSensor::Handler answer = w.sensor->getHandler('U', 0x20, 's');
         // The lambda keeps the shared state and not w, because w is a local of addWholeSensor and
         // the handler lives on after it returns.
         const std::shared_ptr<ServiceState> service = w.service;
         w.sensor->setHandler('U', 0x20, 's', [answer, service](SimulatedSensor& s, const Utp20Message& request, int level) {
           std::vector<Reply> replies = answer(s, request, level);
           for (const Reply& reply : replies) {
             // The mode is taken from the reply and not from the request, so after a refusal the
             // service reports the mode that was answered. No reply, or one whose payload is not a
             // single byte, leaves the service's mode unchanged.
             if (!reply.message || reply.message->getPayloadLen() != 1) continue;
             std::lock_guard<std::mutex> guard(service->mutex);
             service->workingMode = static_cast<uint8_t>(reply.message->getPayload()[0]);
           }
           return replies;
         });
       }},
  };
  return sets;
}

// Being noreturn, it lets the callers go on after a failed check as if the value were good.
[[noreturn]] void refuse(const std::string& what) { throw std::invalid_argument(what); }

// Base 0 lets the prefix decide: "16" and "0x10" give 16, while "010" is octal and gives 8.
long long numberOf(const std::string& text, const std::string& what) {
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  const long long number = std::strtoll(text.c_str(), &end, 0);
  // The empty text needs its own test: strtoll returns 0 for it and leaves end at the terminating
  // zero, as after a good number.
  if (text.empty() || errno != 0 || *end != '\0') refuse("not a number for " + what + ": " + text);
  return number;
}

// "K10g": type letter, version in two hexadecimal digits, command letter.
void codesOf(const std::string& text, uint8_t& type, uint8_t& version, uint8_t& command) {
  if (text.size() != 4) refuse("request codes are a letter, two hexadecimal digits and a letter: " + text);
  char* end = nullptr;
  const std::string digits = text.substr(1, 2);
  const unsigned long number = std::strtoul(digits.c_str(), &end, 16);
  // strtoul by itself takes a sign or a leading space, so "+5" would pass as version 5 without the
  // second test.
  if (*end != '\0' || digits.find_first_of("+- ") != std::string::npos) refuse("not a version in " + text);
  type = static_cast<uint8_t>(text[0]);
  version = static_cast<uint8_t>(number);
  command = static_cast<uint8_t>(text[3]);
}

// Two digits make one byte, so "01FF" gives 0x01 and 0xFF. An empty text gives no bytes and is not
// refused.
std::vector<uint8_t> hexBytes(const std::string& text) {
  if (text.size() % 2 != 0) refuse("hexadecimal payload of odd length: " + text);
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < text.size(); i += 2) {
    const std::string pair = text.substr(i, 2);
    char* end = nullptr;
    const unsigned long value = std::strtoul(pair.c_str(), &end, 16);
    // The same extra test as for the version: "-1" would otherwise be read as a negated number.
    if (*end != '\0' || pair.find_first_of("+- ") != std::string::npos) refuse("not hexadecimal: " + text);
    bytes.push_back(static_cast<uint8_t>(value));
  }
  return bytes;
}

// Empty parts are kept: "a,,b" gives three parts and an empty text gives one empty part. The
// result is therefore never empty, and callers may use parts[0] without a check.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    // After the last separator at is npos, which makes the length larger than the rest; substr
    // then stops at the end of the text.
    parts.push_back(text.substr(start, at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// The update answers the firmware-version read itself (a restart after an update changes it):
// it starts from the version in the configuration.
void takeFirmwareVersion(WholeSensor& w) {
  // Starts as zeros, so the version reads as empty if the configuration has none to give.
  signed char version[16] = {};
  {
    // Released before the update's mutex is taken below; the local array carries the version from
    // one state to the other.
    std::lock_guard<std::mutex> guard(w.configuration->mutex);
    (void)w.configuration->ram.getFirmwareGroup()->getActiveDspFirmwareVersion(version);
  }
  std::lock_guard<std::mutex> guard(w.update->mutex);
  // The text ends at the first zero or, when there is none, after 16 bytes.
  w.update->runningVersion.assign(reinterpret_cast<const char*>(version), strnlen(reinterpret_cast<const char*>(version), sizeof version));
}

// Numbers go in as decimal text, 0x0300 as "768", so that built-in values take the same path
// through setParameterFromText as those a user types.
void setValue(WholeSensor& w, uint16_t group, uint16_t parameter, const std::string& value) {
  std::string error;
  if (!setParameterFromText(*w.configuration, std::to_string(group), std::to_string(parameter), value, error)) {
    refuse(error);
  }
}

} // namespace

WholeSensor addWholeSensor(SensorHost& host, uint8_t utpAddress, const std::string& serialNumber,
                           const MacAddress& mac) {
  WholeSensor w;
  // The WholeSensor keeps a plain pointer to the host's sensor, so it must not be used after that
  // sensor is gone.
  w.sensor = &host.addSensor(utpAddress, serialNumber);
  for (const HandlerSet& set : handlerSets()) set.enter(host, w);

  // What the sensor tells of itself, in its configuration.
  setValue(w, 0x0100, 0x0000, "LUMO600-E 3");
  setValue(w, 0x0300, 0x0500, "1");
  setValue(w, 0x0300, 0x0501, "3.1.0");
  setValue(w, 0x0300, 0x0502, "0xA2");
  // Must follow the setting of 0x0501: version reads are answered from the update's state, which
  // would otherwise still say "1" and not "3.1.0".
  takeFirmwareVersion(w);
  setFunctionArea(w, 1, 1);
  setCategories(w, "1");
  // A sensor on its own is a group of one, with number 1; makeGroup can be called again later with
  // more members.
  makeGroup({&w}, {mac});
  {
    std::lock_guard<std::mutex> guard(w.installation->mutex);
    w.installation->sources = {{1, 256, "trajectories"}, {2, 64, "heights"}};
  }
  {
    std::lock_guard<std::mutex> guard(w.service->mutex);
    // Filled anew from the handler table, and so placed after all sets have entered their codes. A
    // handler added later is not in this list by itself.
    w.service->supported.clear();
    for (const uint32_t code : w.sensor->handledRequests()) {
      // A code holds type, version and command in one byte each, from the top: 'K', 0x10, 'g' is
      // 0x4B1067. The casts cut off the higher bytes.
      w.service->supported.push_back(utp::_messageTypeDef{static_cast<uint8_t>(code >> 16),
                                                          static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)});
    }
  }
  return w;
}

void setFunctionArea(WholeSensor& w, uint16_t functionArea, uint16_t door) {
  // The first assignment names function area 1 and door 1 of their groups.
  setValue(w, 0x0900, 0x0100, "1");
  setValue(w, 0x0900, 0x0101, "1");
  setValue(w, 0x0700, 0x0100, std::to_string(functionArea));
  setValue(w, 0x0800, 0x0100, std::to_string(door));
  // Kept after the configuration has taken both numbers, so a refused value leaves these two
  // fields as they were.
  w.functionArea = functionArea;
  w.door = door;
  std::lock_guard<std::mutex> guard(w.doors->mutex);
  // Naming the entry is enough to create it with default contents. A door that is there already
  // keeps its contents, and doors of earlier assignments stay in the map.
  w.doors->doors[{functionArea, door}];
}

void setParameter(WholeSensor& w, const std::string& text) {
  // The first ':' and the first '=' count, so the value may hold further ones. "768:1281=3.2" has
  // them at 3 and 8 and gives group "768", parameter "1281" and value "3.2".
  const size_t colon = text.find(':');
  const size_t equals = text.find('=');
  if (colon == std::string::npos || equals == std::string::npos || equals < colon) {
    refuse("a configuration value is GROUP:PARAMETER=VALUE: " + text);
  }
  std::string error;
  if (!setParameterFromText(*w.configuration, text.substr(0, colon), text.substr(colon + 1, equals - colon - 1),
                            text.substr(equals + 1), error)) {
    refuse(error);
  }
  // Done after each value, whichever it was. A version that a simulated update has put in place
  // thus gives way to the configured one.
  takeFirmwareVersion(w);
}

void setSensorDataValue(WholeSensor& w, const std::string& text) {
  // Where each value stands in the configuration.
  static const std::map<std::string, std::pair<uint16_t, uint16_t>> places = {
      {"ProductName", {0x100, 0x000}},   {"DeviceNumberStr", {0x100, 0x002}}, {"FirmwareType", {0x300, 0x500}},
      {"FirmwareName", {0x300, 0x501}},  {"OwnAddr", {0x500, 0x400}},         {"GatewayAddr", {0x500, 0x402}},
      {"FASenCnt", {0x500, 0x300}},      {"FAAddr", {0x700, 0x100}},          {"DoorAddr", {0x800, 0x100}},
      {"ModulationFreq", {0x600, 0x000}}, {"DesIntegTime", {0x600, 0x005}},   {"DesPictureRate", {0x600, 0x100}},
      {"XPosition", {0xA00, 0x000}},     {"YPosition", {0xA00, 0x001}},       {"MountingHeight", {0xA00, 0x002}},
      {"LeftWallDist", {0xA00, 0x100}},  {"RightWallDist", {0xA00, 0x101}},
  };
  // Without a '=' the whole text is looked up, and the check below refuses it even if it is a
  // known name. "DoorAddr=2" sets parameter 0x100 of group 0x800 to "2".
  const size_t equals = text.find('=');
  const auto place = places.find(text.substr(0, equals));
  if (equals == std::string::npos || place == places.end()) refuse("a sensor value is NAME=VALUE of a known name: " + text);
  setValue(w, place->second.first, place->second.second, text.substr(equals + 1));
  takeFirmwareVersion(w);
}

// Replaces the whole list: "1,5:2" gives category 1 with the default type 1 and category 5 with
// type 2. An empty text is refused, because its single empty entry is not a number.
void setCategories(WholeSensor& w, const std::string& text) {
  std::vector<utp::_category> categories;
  for (const std::string& entry : split(text, ',')) {
    const std::vector<std::string> parts = split(entry, ':');
    if (parts.size() > 2) refuse("a category is ID[:TYPE]: " + entry);
    const long long id = numberOf(parts[0], "a category");
    const long long type = parts.size() == 2 ? numberOf(parts[1], "a category type") : 1;
    if (id < 0 || id > 255 || type < 0 || type > 255) refuse("a category and its type are 0 to 255: " + entry);
    utp::_category category{};
    category.categoryId = static_cast<uint8_t>(id);
    category.categoryType = utp::TypedEnum<utp::__category_type, unsigned char>(static_cast<unsigned char>(type));
    categories.push_back(category);
  }
  if (categories.size() > 255) refuse("more than 255 categories");
  // The list is complete before the lock is taken, so a refused entry leaves the old categories in
  // force.
  std::lock_guard<std::mutex> guard(w.counter->mutex);
  w.counter->categories = categories;
}

// Reads, for example, "K10g:late:500" as a delay of 500 ms for that one request, or "all:silent"
// as no reply to any. The fault is built up completely before the sensor is touched, so a refused
// text changes nothing.
void setFault(SimulatedSensor& sensor, const std::string& text) {
  const std::vector<std::string> parts = split(text, ':');
  if (parts.size() < 2) refuse("a fault is CODES:KIND[:ARGUMENT]: " + text);
  const bool all = parts[0] == "all";
  uint8_t type = 0, version = 0, command = 0;
  if (!all) codesOf(parts[0], type, version, command);
  const std::string& kind = parts[1];
  using Kind = Fault::Kind;
  // The kinds with their number argument, where the number goes, and where a second number
  // may go (none: the kind takes one only).
  struct Numbered {
    Kind kind;
    // Pointers to members let one table say which field of the fault a number belongs to, so these
    // kinds share one branch below.
    int Fault::*first;
    int Fault::*second = nullptr;
  };
  static const std::map<std::string, Numbered> numbered = {
      {"late", {Kind::Late, &Fault::delayMs}},  {"only", {Kind::AnswerOnlyAttempt, &Fault::number}},
      {"drop", {Kind::DropPart, &Fault::number}}, {"cut", {Kind::Cut, &Fault::number}},
      {"garble", {Kind::Garble, &Fault::number}}, {"level", {Kind::WrongLevel, &Fault::number}},
      {"repeat", {Kind::Repeat, &Fault::number}}, {"lose", {Kind::Lose, &Fault::number, &Fault::count}},
      {"restart", {Kind::Restart, &Fault::delayMs}}, {"echo", {Kind::Echo, &Fault::delayMs}},
  };
  // Fields that the text does not name keep the defaults of Fault, such as the count of "lose"
  // when just one number is given.
  Fault fault;
  if (kind == "none" || kind == "silent") {
    if (parts.size() != 2) refuse("no argument after " + kind + ": " + text);
    fault.kind = kind == "none" ? Kind::None : Kind::NoReply;
  } else if (const auto found = numbered.find(kind); found != numbered.end()) {
    const Numbered& entry = found->second;
    if (entry.second == nullptr && parts.size() != 3) refuse(kind + " takes one number: " + text);
    if (entry.second != nullptr && parts.size() != 3 && parts.size() != 4) refuse(kind + " takes one or two numbers: " + text);
    fault.kind = entry.kind;
    // For "K10g:lose:2:3" this puts 2 into number, and the next line puts 3 into count.
    fault.*(entry.first) = static_cast<int>(numberOf(parts[2], kind));
    if (parts.size() == 4) fault.*(entry.second) = static_cast<int>(numberOf(parts[3], kind));
  } else if (kind == "sender") {
    if (parts.size() != 3) refuse("sender takes one address: " + text);
    const long long address = numberOf(parts[2], "sender");
    if (address < 0 || address > 255) refuse("a UTP address is 0 to 255: " + text);
    fault.kind = Kind::WrongSender;
    fault.sender = static_cast<uint8_t>(address);
  } else if (kind == "reply") {
    if (parts.size() != 3 && parts.size() != 4) refuse("reply takes codes and a payload: " + text);
    fault.kind = Kind::Replace;
    // In "K10g:reply:K10G:01FF" the first codes choose the request and the second ones go into the
    // reply, with 0x01 0xFF as its payload.
    codesOf(parts[2], fault.type, fault.version, fault.command);
    if (parts.size() == 4) fault.payload = hexBytes(parts[3]);
  } else {
    refuse("unknown fault " + kind + ": " + text);
  }
  // Checked once the kind is known, since the table branch above accepts "restart" for single
  // codes too.
  if (fault.kind == Kind::Restart && !all) refuse("a restart is a fault of all: " + text);
  // "all:none" removes the faults, whereas "none" for a single request is entered as a fault of
  // kind None for its codes.
  if (all && fault.kind == Kind::None) {
    sensor.clearFaults();
  } else if (all) {
    sensor.setFault(fault);
  } else {
    sensor.setFault(type, version, command, fault);
  }
}

void printRequests(WholeSensor& w, const std::string& codes) {
  uint8_t type = 0, version = 0, command = 0;
  codesOf(codes, type, version, command);
  // Refused before a watcher is set, so that a mistyped code does not just print nothing for ever.
  if (!w.sensor->getHandler(type, version, command)) refuse("no handler for " + codes);
  // Every request that arrives, whether a fault leaves it unanswered or not.
  w.sensor->setWatcher(type, version, command,
                       [codes](const SimulatedSensor& s, const Utp20Message& request) {
                         // Sensor address in decimal, codes as given, then the payload in
                         // hexadecimal. Address 5 with payload 0x01 0xA3 gives "sensorsim: request
                         // 5 K10g 01A3". The codes are captured by copy because the watcher
                         // outlives this call.
                         std::string line = "sensorsim: request " + std::to_string(s.getUtpAddress()) + " " + codes + " ";
                         static const char digits[] = "0123456789ABCDEF";
                         const auto* payload = reinterpret_cast<const uint8_t*>(request.getPayload());
                         for (size_t i = 0; i < request.getPayloadLen(); ++i) {
                           // The high half comes first: 0xA3 gives 10 and so 'A', then 3. The
                           // payload is read as unsigned bytes so that the shift cannot give a
                           // negative index.
                           line += digits[payload[i] >> 4];
                           line += digits[payload[i] & 15];
                         }
                         std::printf("%s\n", line.c_str());
                         // Output to a pipe or file is buffered, so without this a program reading
                         // along would see the line late.
                         std::fflush(stdout);
                       });
}

// The two lists run in parallel, macs[i] belonging to members[i], so macs needs at least as many
// entries as members. Each member gets the full address list and its own number, counted from 1.
void makeGroup(const std::vector<WholeSensor*>& members, const std::vector<MacAddress>& macs) {
  for (size_t i = 0; i < members.size(); ++i) {
    setGroupIdentity(*members[i]->configuration, macs[i], macs, static_cast<uint8_t>(i + 1));
  }
}

} // namespace zent::sensorsim
