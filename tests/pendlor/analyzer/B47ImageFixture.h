#pragma once

// B47 firmware images built byte by byte at their flash addresses: whole sectors with their
// information tails, a small configuration (device-immanent data, parameter header, one FA
// with one sensor of two elements) and Mirtel secrets. Shared by the image's tests, its fuzz
// targets and its benchmarks.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "pendlor/analyzer/UnitTavoB47ClMem.h"

namespace pendlor::analyzer::b47image {

inline std::string Le(uint32_t v, size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

inline std::string Padded(std::string_view text, size_t size) {
  std::string s(text.substr(0, size));
  s.resize(size, '\0');
  return s;
}

inline void Poke(TZentMem& mem, uint32_t addr, std::string_view bytes) {
  mem.WriteRawData(addr, static_cast<uint32_t>(bytes.size()), bytes.data());
}

// The 46 bytes of a sector's information data.
inline std::string InfoData(std::string_view name, uint8_t ver, uint8_t rev, std::string_view date = "Mar 14 2019",
                            std::string_view time = "12:34:56", std::string_view ident = "IF1") {
  return Padded(name, 16) + std::string{static_cast<char>(ver), static_cast<char>(rev)} + Padded(date, 12) +
         Padded(time, 10) + Padded(ident, 6);
}

// The whole sector as one flash area of Fill bytes, its tail and its CRC.
inline void AddSector(TTavoB47Mem& mem, int sect, uint8_t ver, uint8_t rev, uint8_t fill = 0x5A) {
  uint32_t sta, end;
  B47FlashESectRange(sect, sta, end);
  int32_t errorNo;
  mem.CreateAndWriteMemArea(sta, end - sta + 1, ipmtFlashEPROM, std::string(end - sta + 1, static_cast<char>(fill)),
                            errorNo);
  Poke(mem, end - 49, InfoData("Sector" + std::to_string(sect), ver, rev));
  mem.CalcAndUpdB47FlashESectCRC32(sect);
}

// One FA (address 0x11, one sensor of type "8KoTo" at 0x101, two elements), parameters of
// structure version ParamVer, device-immanent data of version 1.2 with ProductName.
inline void PutConfig(TZentMem& mem, uint8_t paramRev = 7, std::string_view productName = "TAVO-B47C",
                      uint8_t protId = 0) {
  Poke(mem, 0x3F00, std::string{1, 2} + Padded(productName, 32));
  Poke(mem, 0x3F84, Padded("OSW4", 16));                   // system interface
  Poke(mem, 0x4000, std::string{1, static_cast<char>(paramRev)} + Padded("Setup", 16));
  Poke(mem, 0x4012, Le(38400, 4) + "\x08N\x01" + std::string(1, '\0'));
  Poke(mem, 0x401A, std::string(1, static_cast<char>(protId)));
  Poke(mem, 0x403C, std::string{1, 1} + Le(2, 2) + std::string{1});
  Poke(mem, 0x40C0, Le(7, 2));
  // FA item 0: address, door, cycle time, sensors, function bits.
  Poke(mem, 0x4100, Le(0x11, 2) + std::string(16, '\0') + Le(10000, 2) + std::string{1, 0} + Le(0, 2));
  // Sensor item 0: type 1, address 0x101, assignment FA 1 sensor 1.
  Poke(mem, 0x4300, std::string{1, 0} + Le(0x101, 4) + Le(0, 2) + std::string{1, 1, 0, 0, 0, 0});
  // Cycle items 0 and 1: elements 1 and 2 of sensor 1; item 2 free.
  Poke(mem, 0x4500, std::string{1, 1, 0, 0, 0, 0, 0, 0} + std::string{2, 1, 0, 0, 0, 0, 0, 0} + std::string(8, '\0'));
  Poke(mem, 0x5000, Padded("8KoTo", 32));
  Poke(mem, 0x3EC4, Padded("Project", 60));
}

// Mirtel secrets: pin, user and password of the block at 0x59FE.
inline void PutMirtelSecrets(TZentMem& mem) {
  Poke(mem, 0x59FE + 46, Padded("4711", 10));
  Poke(mem, 0x59FE + 184, Padded("operator", 32));
  Poke(mem, 0x59FE + 216, Padded("s3cret", 16));
}

// A complete firmware of Cantu Ver.Rev: sectors 0..5, and 6 when asked, with a configuration.
inline void CompleteFirmware(TTavoB47Mem& mem, uint8_t ver, uint8_t rev, bool withSect6, uint8_t paramRev = 7) {
  mem.Clear();
  for (int s = 0; s <= (withSect6 ? 6 : 5); ++s) AddSector(mem, s, s == 0 ? ver : 1, s == 0 ? rev : 0);
  PutConfig(mem, paramRev);
  Poke(mem, 0x20000, Padded("B47C_S1_AB47CL", 60));
  mem.CalcAndUpdB47FirmwNameAreaCRC32();
  if (withSect6) {
    Poke(mem, 0x30000, std::string(64, '\xFF'));
  }
  for (int s = 0; s <= (withSect6 ? 6 : 5); ++s) mem.CalcAndUpdB47FlashESectCRC32(s);
  mem.CalcAndUpdB47FirmwParamCRC32();
}

} // namespace pendlor::analyzer::b47image
