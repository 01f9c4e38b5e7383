#pragma once

// The simulated B47 analyzer's flash: a 1 MiB image (erased bytes 0xFF) and a fixture builder
// that writes the configuration blocks at their flash addresses, field by field.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zent::analyzersim {

inline constexpr size_t B47ImageSize = 1u << 20;

class B47Image {
public:
  B47Image() : bytes(B47ImageSize, '\xFF') {}

  void put8(uint32_t addr, uint8_t v) { bytes.at(addr) = static_cast<char>(v); }
  void putLE16(uint32_t addr, uint16_t v) {
    put8(addr, static_cast<uint8_t>(v));
    put8(addr + 1, static_cast<uint8_t>(v >> 8));
  }
  void putLE32(uint32_t addr, uint32_t v) {
    putLE16(addr, static_cast<uint16_t>(v));
    putLE16(addr + 2, static_cast<uint16_t>(v >> 16));
  }
  // The text, then zeros up to the field's size.
  void putText(uint32_t addr, std::string_view text, size_t size);
  void fill(uint32_t addr, size_t size, uint8_t v) {
    for (size_t i = 0; i < size; ++i) put8(static_cast<uint32_t>(addr + i), v);
  }

  uint8_t get8(uint32_t addr) const { return static_cast<uint8_t>(bytes.at(addr)); }
  uint16_t getLE16(uint32_t addr) const { return static_cast<uint16_t>(get8(addr) | get8(addr + 1) << 8); }
  // The bytes of a range that lies inside the image; empty otherwise.
  std::string read(uint32_t addr, size_t count) const;
  // False (nothing written) for a range beyond the image.
  bool write(uint32_t addr, std::string_view data);
  // Sets a range to 0xFF; false beyond the image.
  bool erase(uint32_t addr, size_t count);

private:
  std::string bytes;
};

enum class B47Kind { S, C };
enum class SensorKind { Lumo4, CSeries };

struct B47FixtureSensor {
  SensorKind kind = SensorKind::Lumo4;
  uint32_t address = 1;
  uint8_t elements = 0; // cycle-table elements (codes 0..elements - 1, at most 16); 0: by kind
};

struct B47FixtureFA {
  uint8_t address = 1;
  char applCode = 'A';
  uint16_t cycleTimeUs = 10000;
  std::vector<B47FixtureSensor> sensors{{}};
};

struct B47Fixture {
  B47Kind kind = B47Kind::S;
  uint8_t productionYear = 21;
  uint16_t serialNo = 42;
  uint16_t utpAddress = 1;
  // Further UTP addresses the same analyzer answers at, from that address.
  std::vector<uint16_t> alsoAnswersAt;
  uint8_t cantuVersion = 5, cantuRevision = 91;
  // The name of the firmware the analyzer was loaded with (at most 59 characters).
  std::string firmwareName = "B47SIM_5_91";
  std::vector<B47FixtureFA> functionAreas;

  // A B47S or B47C with faCount FAs (2..4), each with one sensor of the given kind.
  static B47Fixture standard(B47Kind kind, int faCount, SensorKind sensors);
};

// Flash addresses of the blocks the builder writes.
namespace flash {
inline constexpr uint32_t DevImmaConfData = 0x3F00;
inline constexpr uint32_t Kernel1SectorInfo = 0x3FCE;
inline constexpr uint32_t Versioned = 0x4000;
inline constexpr uint32_t ConfigurationTavo = 0x40C0;
inline constexpr uint32_t FunctionAreas = 0x4100; // item i at + 24 i
inline constexpr uint32_t Sensors = 0x4300;       // item i at + 14 i
inline constexpr uint32_t CycleTable = 0x4500;    // item k at + 8 k
inline constexpr uint32_t SensorTypes = 0x5000;   // item i at + 32 i
inline constexpr uint32_t FirmwParamSectorInfo = 0x5FCE;
inline constexpr uint32_t FirmwareName = 0x20000; // 60 name bytes, then their CRC-32 (not written)
} // namespace flash

// The fixture's product name as the device-immanent data hold it.
std::string productIdOf(const B47Fixture& fixture);
void buildB47Image(const B47Fixture& fixture, B47Image& image);

} // namespace zent::analyzersim
