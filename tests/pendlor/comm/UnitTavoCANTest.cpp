/*
 * Checks how CAN identifiers and data are packed, how addresses are classified and printed, and
 * how sensors get addresses without duplicates. A sensor object carries its current, physical and
 * new address; the list works out the new ones from the current ones and leaves the current ones
 * as they are. The change text then compares the two, so addresses have to be determined or set
 * before it is asked for. A new address of 0 stands for going back to the physical address.
 */
#include "pendlor/comm/UnitTavoCAN.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace pendlor::comm;

TCanTavoFrame frameWithIdentifier(uint32_t identifier) {
  TCanTavoFrame frame;
  TCANFrame raw;
  raw.Identifier = identifier;
  frame.SetCANFrame(raw);
  return frame;
}

// The identifier holds the address in bits 0 to 18, the class in bits 19 to 21 and the type in
// bits 22 to 28. Type 113 over all ones gives 113 << 22 = 0x1C400000 plus the untouched 0x3FFFFF,
// so 0x1C7FFFFF. Values too wide for their field lose the upper bits: address 0x80001 becomes 1.
TEST(CanTavoFrame, PropertyWritesKeepTheOtherFieldsAndClearBits29To31) {
  enum Field { Type, Class, Addr };
  const struct {
    uint32_t before;
    Field field;
    uint32_t value;
    uint32_t after;
  } cases[] = {
      {0xFFFFFFFF, Type, 113, 0x1C7FFFFF},
      {0xFFFFFFFF, Type, 0, 0x003FFFFF},
      {0xFFFFFFFF, Class, 0, 0x1FC7FFFF},
      {0xFFFFFFFF, Addr, 0, 0x1FF80000},
      {0x00000000, Addr, 0x80001, 0x00000001},
      {0xE0000000, Class, 5, 0x00280000},
      {0x00000000, Type, 0xFF, 0x1FC00000},
  };
  for (const auto& c : cases) {
    TCanTavoFrame frame = frameWithIdentifier(c.before);
    if (c.field == Type) frame.SetMsgType(c.value);
    if (c.field == Class) frame.SetRecClass(c.value);
    if (c.field == Addr) frame.SetDevAddr(c.value);
    EXPECT_EQ(frame.CANFrame().Identifier, c.after) << std::hex << c.before << " " << c.field << " " << c.value;
  }

  TCanTavoFrame built;
  built.SetMsgType(74);
  built.SetRecClass(5);
  built.SetDevAddr(0);
  EXPECT_EQ(built.CANFrame().Identifier, 0x12A80000u);
  EXPECT_EQ(built.MsgType(), 74u);
  EXPECT_EQ(built.RecClass(), 5u);
  EXPECT_EQ(built.DevAddr(), 0u);
}

TEST(CanTavoFrame, DataAboveEightBytesIsRefusedAndLeavesEverythingUntouched) {
  TCanTavoFrame frame = frameWithIdentifier(0x00400001);
  ASSERT_TRUE(frame.SetData(2, {0x11, 0x22, 0x33}));
  EXPECT_EQ(frame.TavoCanMsgStr(), u"00400001:02[11,22]");

  EXPECT_FALSE(frame.SetData(9, {1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(frame.TavoCanMsgStr(), u"00400001:02[11,22]");

  uint8_t len = 0xAA;
  // The sevens show which bytes GetData writes: just the first two for length 2, and none when it
  // refuses.
  TCANData data = {7, 7, 7, 7, 7, 7, 7, 7};
  ASSERT_TRUE(frame.GetData(len, data));
  EXPECT_EQ(len, 2);
  EXPECT_EQ(data, (TCANData{0x11, 0x22, 7, 7, 7, 7, 7, 7}));

  // A received record may carry a length above 8: it is shown with at most 8 bytes and not
  // copied out.
  TCANFrame raw;
  raw.Identifier = 0x1FFFFFFF;
  raw.DataLen = 200;
  raw.Data = {1, 2, 3, 4, 5, 6, 7, 8};
  frame.SetCANFrame(raw);
  EXPECT_EQ(frame.TavoCanMsgStr(), u"1FFFFFFF:C8[01,02,03,04,05,06,07,08]");
  len = 0xAA;
  data = {7, 7, 7, 7, 7, 7, 7, 7};
  EXPECT_FALSE(frame.GetData(len, data));
  EXPECT_EQ(len, 0xAA);
  EXPECT_EQ(data, (TCANData{7, 7, 7, 7, 7, 7, 7, 7}));

  EXPECT_EQ(frameWithIdentifier(0).TavoCanMsgStr(), u"00000000:00[]");
}

TEST(CanTavoFrame, AddressChecksOfTheDeviceAddress) {
  // Logical addresses are 1 to 31 and physical ones 32 to 0x3FFFF; 0 and everything from 0x40000
  // up belong to neither range.
  const struct {
    uint32_t addr;
    bool logical, physical;
  } cases[] = {{0, false, false}, {1, true, false}, {31, true, false}, {32, false, true},
               {0x3FFFF, false, true}, {0x40000, false, false}, {0x7FFFF, false, false}};
  for (const auto& c : cases) {
    TCanTavoFrame frame;
    frame.SetDevAddr(c.addr);
    EXPECT_EQ(frame.HasValidLogAddr(), c.logical) << c.addr;
    EXPECT_EQ(frame.HasValidDevAddr(), c.physical) << c.addr;
    EXPECT_EQ(frame.HasValidAddr(), c.logical || c.physical) << c.addr;
  }
}

TEST(CanAddressTexts, Forms) {
  EXPECT_EQ(CanAddrToStr(0x05A3C7), u"05 A3 C7");
  EXPECT_EQ(CanAddrToStr(0x7FFFF), u"07 FF FF");
  EXPECT_EQ(CanAddrToHex(31), u"1F");
  EXPECT_EQ(CanAddrToHex(32), u"00020");
  EXPECT_EQ(CanAddrToHex(0x3FFFF), u"3FFFF");
  EXPECT_EQ(CanAddrToHex(0), u"00");
  EXPECT_EQ(CanAddrToHexWithPrefix(5), u"0x05");
  // The first number is the address >> 14, the second its low 14 bits: 0x4C123 gives 19 and 0x123
  // = 291. With bit 18 set, a space and at least four digits follow; with it clear, an underscore
  // and five digits.
  EXPECT_EQ(CanAddrToDevNoStr(0x4C123), u"19 0291");
  EXPECT_EQ(CanAddrToDevNoStr(0x0C123), u"03_00291");
  EXPECT_EQ(CanAddrToDevNoStr(0x7FFFF), u"31 16383");
  EXPECT_EQ(CanAddrToDevNoStr(0x3FFFF), u"15_16383");
}

TEST(CanSensorAssignObject, SetMethodsTrimCutAndMap) {
  TTavoSenB47AssignObject o;
  o.SetSenEEPType(3);
  EXPECT_EQ(o.SenEEPType(), senetunknown);
  o.SetSenEEPType(2);
  EXPECT_EQ(o.SenEEPType(), senetAT89C51CC03);
  // The size is given in units of 128 bytes, so 4 means 512 and 16 means 2048.
  o.SetSenEEPSize(4);
  EXPECT_EQ(o.SenEEPSize(), 512);
  o.SetSenEEPSize(16);
  EXPECT_EQ(o.SenEEPSize(), 2048);
  // Trimming comes before the cut to four characters; the other way round, the leading blanks
  // would use up two of them and leave "1.".
  o.SetSenConfDataVerStr("  1.23456 ");
  EXPECT_EQ(o.SenConfDataVerStr(), "1.23");
  o.SetSenShortProdName(" Lumo Sensor Type 4711 long ");
  EXPECT_EQ(o.SenShortProdName(), "Lumo Sensor Type");
  o.SetSenDevNoStr("\t12345678901");
  EXPECT_EQ(o.SenDevNoStr(), "12345678");
  o.SetSenFirmwName("FW 1.0  ");
  EXPECT_EQ(o.SenFirmwName(), "FW 1.0");
  EXPECT_EQ(o.SenInfo(), u"Lumo Sensor Type, FW 1.0");

  TTavoSenB47AssignObject copy;
  copy.SetBasedOnB47QueryFlag();
  o.SetAddr(3);
  o.SetPhysAddr(0x12345);
  o.SetNewAddr(4);
  o.SetAssigned(true);
  copy.Assign(o);
  // The source never had this flag set, so Assign leaves the target's own flag alone.
  EXPECT_TRUE(copy.BasedOnB47Query());
  EXPECT_EQ(copy.Addr(), 3u);
  EXPECT_EQ(copy.PhysAddr(), 0x12345u);
  EXPECT_EQ(copy.NewAddr(), 4u);
  EXPECT_TRUE(copy.Assigned());
  EXPECT_EQ(copy.SenFirmwName(), "FW 1.0");

  copy.ResetDevImmaData();
  EXPECT_EQ(copy.SenEEPType(), senetunknown);
  EXPECT_EQ(copy.SenEEPSize(), 0);
  EXPECT_TRUE(copy.SenConfDataVerStr().empty() && copy.SenShortProdName().empty() && copy.SenDevNoStr().empty() &&
              copy.SenFirmwName().empty());
  EXPECT_EQ(copy.Addr(), 3u);
}

TEST(CanSensorAssignObject, Validity) {
  // Error 1037 stands for the addresses and 1042 for the EEPROM, where type 1 goes with 4 units
  // and type 2 with 16.
  const struct {
    uint32_t addr, physAddr;
    uint8_t eepType, eepUnits;
    bool fromB47;
    bool valid;
    int32_t errorNo;
  } cases[] = {
      {0, 0x100, 1, 4, false, false, 1037},       // neither logical nor physical
      {0x100, 0x100, 1, 4, false, true, 0},       // physical, the own address
      {0x100, 0x101, 1, 4, false, false, 1037},   // physical, another one
      {5, 0x100, 1, 4, false, true, 0},           // logical over a physical address
      {5, 7, 1, 4, true, false, 1037},            // logical over no physical address
      {5, 0x100, 2, 16, false, true, 0},          // the other EEPROM
      {5, 0x100, 1, 16, false, false, 1042},      // size does not fit the type
      {5, 0x100, 0, 4, false, false, 1042},       // unknown type
      {5, 0x100, 0, 0, true, true, 0},            // from a B47 query: no EEPROM check
      {0x40000, 0x40000, 1, 4, true, false, 1037} // beyond the physical range
  };
  for (const auto& c : cases) {
    TTavoSenB47AssignObject o;
    o.SetAddr(c.addr);
    o.SetPhysAddr(c.physAddr);
    o.SetSenEEPType(c.eepType);
    o.SetSenEEPSize(c.eepUnits);
    if (c.fromB47) o.SetBasedOnB47QueryFlag();
    // Starting at -1 proves that a valid object also writes the number, as 0.
    int32_t errorNo = -1;
    EXPECT_EQ(o.Valid(errorNo), c.valid) << c.addr << " " << c.physAddr;
    EXPECT_EQ(errorNo, c.errorNo) << c.addr << " " << c.physAddr;
    EXPECT_EQ(o.Valid(), c.valid);
  }
}

// A list of sensors by their current addresses (and physical addresses 0x100 + line).
struct SensorList {
  explicit SensorList(const std::vector<uint32_t>& addrs) {
    for (uint32_t addr : addrs) {
      auto o = std::make_unique<TTavoSenB47AssignObject>();
      o->SetAddr(addr);
      o->SetPhysAddr(0x100 + static_cast<uint32_t>(objects.size()));
      list.AddObject(u"S" + std::u16string(1, char16_t(u'A' + objects.size())), o.get());
      // Moving the pointer does not move the sensor, so the raw pointer given to the list stays
      // good while the vector grows.
      objects.push_back(std::move(o));
    }
  }
  std::vector<uint32_t> newAddrs() const {
    std::vector<uint32_t> r;
    for (const auto& o : objects) r.push_back(o->NewAddr());
    return r;
  }
  // Owns the sensors the list points to; declared before the list, it is destroyed after it.
  std::vector<std::unique_ptr<TTavoSenB47AssignObject>> objects;
  TTavoSenB47CanDevNoList list;
};

TEST(CanSensorList, MinimumChangeMovesAllButTheLastOfAGroup) {
  SensorList three({5, 5, 5, 1, 0x200});
  three.list.DetermineUniqueCanSenAddrs(lsaatMinimumChange);
  // Address 1 is taken, so the first two sensors at 5 get 2 and 3 and the last keeps 5. The
  // physical address 0x200 is left as it is.
  EXPECT_EQ(three.newAddrs(), (std::vector<uint32_t>{2, 3, 5, 1, 0x200}));

  std::vector<uint32_t> expected;
  for (uint32_t i = 2; i <= 31; ++i) expected.push_back(i);
  expected.push_back(1);
  SensorList thirtyOne(std::vector<uint32_t>(31, 1));
  thirtyOne.list.DetermineUniqueCanSenAddrs(lsaatMinimumChange);
  EXPECT_EQ(thirtyOne.newAddrs(), expected);

  // With 32 sensors at 1, the first thirty use up 2 to 31 and the last keeps 1, so the one before
  // it finds no free logical address and gets 0.
  expected.back() = 0;
  expected.push_back(1);
  SensorList thirtyTwo(std::vector<uint32_t>(32, 1));
  thirtyTwo.list.DetermineUniqueCanSenAddrs(lsaatMinimumChange);
  EXPECT_EQ(thirtyTwo.newAddrs(), expected);
}

TEST(CanSensorList, AllLogicalAllPhysicalAndTheLowestFreeAddress) {
  SensorList sensors({7, 0x300, 7});
  sensors.list.DetermineUniqueCanSenAddrs(lsaatAllLogical);
  EXPECT_EQ(sensors.newAddrs(), (std::vector<uint32_t>{1, 2, 3}));
  // Only logically addressed sensors reserve an address: the physical one's 2 is free.
  EXPECT_EQ(sensors.list.GetLowestAvailLogCanSenAddr(), 2u);
  // Unlike the search for a free address, this count includes the physically addressed sensor.
  EXPECT_EQ(sensors.list.GetCanSenAddrOccurCnt(2), 1);
  sensors.objects[2]->SetNewAddr(1);
  EXPECT_TRUE(sensors.list.IsNonUniqueCanSenAddr(1));
  sensors.list.DetermineUniqueCanSenAddrs(lsaatAllPhysical);
  EXPECT_EQ(sensors.newAddrs(), (std::vector<uint32_t>{0, 0, 0}));
  EXPECT_EQ(sensors.list.GetLowestAvailLogCanSenAddr(), 1u);
}

TEST(CanSensorList, ChangeListText) {
  SensorList sensors({5, 5, 0x105});
  sensors.list.DetermineUniqueCanSenAddrs(lsaatMinimumChange);
  sensors.objects[1]->SetNewAddr(0); // back to its physical address
  sensors.list.AddObject(u"none", nullptr);
  // An unchanged address is printed once, without an arrow, and a new address of 0 is shown as the
  // physical one, 0x101 for the second sensor. A null object leaves just its name, and no line
  // break follows the last entry.
  EXPECT_EQ(sensors.list.TavoSenB47CanAddrChangeListStr(),
            u"SA: 0x05 -> 0x01\r\nSB: 0x05 -> 0x00101\r\nSC: 0x00105\r\nnone: ");
  EXPECT_EQ(SensorList({}).list.TavoSenB47CanAddrChangeListStr(), u"");
}

} // namespace
