/*
 * Turns the description of an analyzer into the bytes of its flash. A fixture goes to
 * buildB47Image, which writes its fields through the put and fill methods of an image that starts
 * out all 0xFF. A bad address is met in two ways: put8 and the methods built on it throw
 * std::out_of_range, while read, write and erase test the range first and report failure with the
 * image unchanged.
 */
#include "tools/analyzersim/B47Image.h"

#include <algorithm>

namespace zent::analyzersim {

// Longer text is cut, and then no zero ends it: "B47" in 6 bytes is followed by three zeros, a
// 6-letter text by none.
void B47Image::putText(uint32_t addr, std::string_view text, size_t size) {
  for (size_t i = 0; i < size; ++i) put8(static_cast<uint32_t>(addr + i), i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

std::string B47Image::read(uint32_t addr, size_t count) const {
  // Comparing count with the space left avoids a sum that could wrap, and the first test keeps the
  // subtraction from going below zero. A count of 0 also gives an empty string, so a caller tells
  // failure by comparing lengths.
  if (addr > bytes.size() || count > bytes.size() - addr) return {};
  return bytes.substr(addr, count);
}

bool B47Image::write(uint32_t addr, std::string_view data) {
  if (addr > bytes.size() || data.size() > bytes.size() - addr) return false;
  // As many bytes go in as come out, so the image keeps its size.
  bytes.replace(addr, data.size(), data);
  return true;
}

bool B47Image::erase(uint32_t addr, size_t count) {
  if (addr > bytes.size() || count > bytes.size() - addr) return false;
  bytes.replace(addr, count, count, '\xFF');
  return true;
}

// With faCount 3 the areas get addresses 1 to 3 and codes A to C, and each one's sensor shares its
// number. The element count stays 0, which leaves it to elementsOf.
B47Fixture B47Fixture::standard(B47Kind kind, int faCount, SensorKind sensors) {
  B47Fixture f;
  f.kind = kind;
  for (int i = 0; i < faCount; ++i) {
    B47FixtureFA fa;
    fa.address = static_cast<uint8_t>(i + 1);
    fa.applCode = static_cast<char>('A' + i);
    fa.sensors = {{sensors, static_cast<uint32_t>(i + 1)}};
    f.functionAreas.push_back(fa);
  }
  return f;
}

std::string productIdOf(const B47Fixture& fixture) { return fixture.kind == B47Kind::S ? "TAVO-B47S" : "TAVO-B47C"; }

namespace {

const char* sensorTypeName(SensorKind kind) { return kind == SensorKind::Lumo4 ? "LUMO4" : "C-1"; }
// The totals and the cycle table both count through here, so they agree. A count of 20 is cut to
// 16.
uint8_t elementsOf(const B47FixtureSensor& s) {
  if (s.elements != 0) return std::min<uint8_t>(s.elements, 16);
  return s.kind == SensorKind::Lumo4 ? 4 : 2;
}

} // namespace

// Bytes between the fields keep what the image held before, 0xFF in a fresh one.
void buildB47Image(const B47Fixture& fixture, B47Image& image) {
  using namespace flash;
  // Device-immanent data, structure 1.2.
  image.put8(DevImmaConfData + 0, 1);
  image.put8(DevImmaConfData + 1, 2);
  image.putText(DevImmaConfData + 2, productIdOf(fixture), 32);
  image.put8(DevImmaConfData + 34, fixture.productionYear);
  image.put8(DevImmaConfData + 35, 0);
  image.putLE16(DevImmaConfData + 36, fixture.serialNo);
  image.putText(DevImmaConfData + 38, "C167CR", 16);
  image.putLE32(DevImmaConfData + 72, 20000000);
  image.putLE32(DevImmaConfData + 76, 5000000);
  image.putLE16(DevImmaConfData + 96, 256);
  image.putText(DevImmaConfData + 98, "RTC-8563", 16);
  image.putLE16(DevImmaConfData + 114, 32);
  image.putText(DevImmaConfData + 116, fixture.kind == B47Kind::C ? "CAN" : "SSC", 16);
  image.putText(DevImmaConfData + 132, "RS485", 16);
  // Kernel sector: its version is the Cantu platform version.
  image.putText(Kernel1SectorInfo + 0, "Cantu", 16);
  image.put8(Kernel1SectorInfo + 16, fixture.cantuVersion);
  image.put8(Kernel1SectorInfo + 17, fixture.cantuRevision);
  image.putText(Kernel1SectorInfo + 18, "Mar 05 2024", 12);
  image.putText(Kernel1SectorInfo + 30, "14:07:09", 10);
  image.putText(Kernel1SectorInfo + 40, "B47", 6);
  image.putText(FirmwareName, fixture.firmwareName, 60);

  // The firmware parameters' sector: the date they were programmed.
  image.putText(FirmwParamSectorInfo + 0, "Param", 16);
  image.put8(FirmwParamSectorInfo + 16, 1);
  image.put8(FirmwParamSectorInfo + 17, 7);
  image.putText(FirmwParamSectorInfo + 18, "Mar 07 2014", 12);
  image.putText(FirmwParamSectorInfo + 30, "10:20:30", 10);

  // Firmware parameters 1.7.
  size_t sensorCount = 0, elementCount = 0;
  // Three areas with one Lumo4 each give 3 sensors and 12 elements. The sums cover the whole
  // fixture but the tables below stop at 16 areas and 16 sensors, so only a fixture within those
  // limits gets matching totals.
  for (const auto& fa : fixture.functionAreas) {
    sensorCount += fa.sensors.size();
    for (const auto& s : fa.sensors) elementCount += elementsOf(s);
  }
  image.put8(Versioned + 0, 1);
  image.put8(Versioned + 1, 7);
  image.putText(Versioned + 2, "analyzersim", 16);
  image.putLE32(Versioned + 18, 38400);
  image.put8(Versioned + 22, 8);
  image.put8(Versioned + 23, 'N');
  image.put8(Versioned + 24, 1);
  image.put8(Versioned + 25, 0);
  image.put8(Versioned + 26, 0);
  image.fill(Versioned + 27, 33, 0);
  image.put8(Versioned + 60, static_cast<uint8_t>(fixture.functionAreas.size()));
  image.put8(Versioned + 61, static_cast<uint8_t>(sensorCount));
  image.putLE16(Versioned + 62, static_cast<uint16_t>(elementCount));
  image.put8(Versioned + 64, 2);
  image.put8(Versioned + 65, 0);
  image.putLE16(Versioned + 66, fixture.kind == B47Kind::C ? 250 : 0);
  image.putLE16(Versioned + 68, 600);

  image.putLE16(ConfigurationTavo + 0, fixture.utpAddress);
  image.putText(ConfigurationTavo + 2, "TAVO", 6);
  image.putLE16(ConfigurationTavo + 8, 10);

  // Function areas, sensors, cycle table and the two sensor types.
  image.fill(FunctionAreas, 16 * 24, 0);
  image.fill(Sensors, 16 * 14, 0);
  image.fill(CycleTable, 256 * 8, 0);
  // Both indexes run on across the areas because the tables are flat. With one Lumo4 per area, the
  // second area's sensor is item 1 at 0x430E and its elements are cells 4 to 7, from 0x4520.
  size_t sensorNo = 0, element = 0;
  for (size_t i = 0; i < fixture.functionAreas.size() && i < 16; ++i) {
    const auto& fa = fixture.functionAreas[i];
    const uint32_t item = FunctionAreas + static_cast<uint32_t>(24 * i);
    image.putLE16(item + 0, fa.address);
    image.putLE32(item + 6, 0x0A001000); // positive door-signal logic
    image.putLE16(item + 18, fa.cycleTimeUs);
    image.put8(item + 20, static_cast<uint8_t>(fa.sensors.size()));
    for (size_t k = 0; k < fa.sensors.size() && sensorNo < 16; ++k, ++sensorNo) {
      const auto& s = fa.sensors[k];
      const uint32_t sen = Sensors + static_cast<uint32_t>(14 * sensorNo);
      // The number is the place of the type's name in SensorTypes, counted from 1, so it has to
      // follow the order in which the names are written below.
      image.put8(sen + 0, s.kind == SensorKind::Lumo4 ? 1 : 2);
      image.putLE32(sen + 2, s.address);
      image.put8(sen + 8, static_cast<uint8_t>(i + 1));
      image.put8(sen + 9, static_cast<uint8_t>(k + 1));
      for (uint8_t e = 0; e < elementsOf(s) && element < 256; ++e, ++element) {
        const uint32_t cell = CycleTable + static_cast<uint32_t>(8 * element);
        image.put8(cell + 0, e);
        image.put8(cell + 1, static_cast<uint8_t>(sensorNo + 1));
      }
    }
  }
  image.putText(SensorTypes + 0, sensorTypeName(SensorKind::Lumo4), 16);
  image.fill(SensorTypes + 16, 16, 0);
  image.putText(SensorTypes + 32, sensorTypeName(SensorKind::CSeries), 16);
  image.fill(SensorTypes + 48, 16, 0);
}

} // namespace zent::analyzersim
