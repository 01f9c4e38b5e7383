/*
 * Drives the protocol object against a simulated analyzer that passes requests on to its CAN
 * sensors. A test puts sensors into the simulator's state, lets a search fill the list of found
 * objects, and then uses one of those objects for EEPROM reads, address changes or refused calls.
 * What the simulator holds afterwards is read back as a copy, so a write is checked at the sensor
 * and not just by its return value. The simulator's state is reached under its lock, and the found
 * objects belong to the fixture, which deletes them by hand.
 */
#include <memory>

#include <gtest/gtest.h>

#include "pendlor/comm/UnitTavoProtCl.h"
#include "tests/pendlor/comm/UtpOnPty.h"
#include "tests/pendlor/comm/PatientAnswerWaits.h"
#include "tests/support/QtWidgetsApplication.h"

namespace {

using namespace pendlor::comm;
using zent::analyzersim::CanSensor;

// In milliseconds. For 200 the broadcast test below reckons with a window of 300, before scaling.
constexpr uint8_t respTimeout = 200;

// The simulated analyzer relays to its CAN sensors.
class CanTunnel : public zent::testing::UtpOnPty {
protected:
  // The base is torn down first, while the found objects still exist. The list is a member and
  // goes later, so its objects have to be deleted here.
  void TearDown() override {
    UtpOnPty::TearDown();
    for (int i = 0; i < found.Count(); ++i) delete found.Objects(i);
  }
  // Replaces the whole sensor list, so settings made on an earlier sensor, such as a changed
  // acknowledgement, go with it.
  void setSensors(std::vector<CanSensor> sensors) {
    analyzer.withLock([&] { analyzer.state().canSensors = std::move(sensors); });
  }
  // Returns a copy taken under the lock, so several expectations can look at one state without
  // holding it. An index past the list makes at() throw.
  CanSensor sensor(size_t i) {
    CanSensor copy;
    analyzer.withLock([&] { copy = analyzer.state().canSensors.at(i); });
    return copy;
  }
  // The object a search and a read of the EEPROM give for the only sensor present.
  TTavoSenB47AssignObject* searchedAndRead(uint32_t physAddr) {
    // Preset to a value that success does not give, so a printed -1 would mean that the call never
    // wrote it.
    int32_t errorNo = -1;
    EXPECT_TRUE(protocol->SearchForPresentCanTavoSensors(1, respTimeout, &found, errorNo));
    EXPECT_EQ(found.Count(), 1);
    // The ASSERT macros need a function returning void. This one returns a pointer, so it leaves
    // with nullptr and the callers assert on that.
    if (found.Count() != 1) return nullptr;
    TTavoSenB47AssignObject* object = found.Objects(0);
    // A sensor with a logical address is found under that one, for example 3, so the test supplies
    // the physical address itself. The object stays in found, and the caller must not delete it.
    object->SetPhysAddr(physAddr);
    EXPECT_TRUE(protocol->QueryCanTavoSensorDevImmaData(object, respTimeout, errorNo)) << errorNo;
    return object;
  }

  // A member, so it is in force for the whole of each test. Its scale enters the expected waiting
  // window of the broadcast test.
  zent::testing::PatientAnswerWaits patient;
  TTavoSenB47CanDevNoList found;
};

TEST_F(CanTunnel, TheSearchSkipsInvalidAddressesAndAnEmptyBusIsNoFailure) {
  int32_t errorNo = -1;
  // Four is asked for and nothing answers, yet the call succeeds with error 0. The first argument
  // is therefore no minimum to be reached.
  ASSERT_TRUE(protocol->SearchForPresentCanTavoSensors(4, respTimeout, &found, errorNo));
  EXPECT_EQ(errorNo, 0);
  EXPECT_EQ(found.Count(), 0);

  // Bit 18 set first, then a logical address and a physical one.
  setSensors({CanSensor::make(0x40001, 0, "X"), CanSensor::make(0x20021, 3, "21_00033"), CanSensor::make(0x20022, 0, "21_00034")});
  // True and an error number can come together: the search went on past 0x40001 and ended well,
  // but errorNo still reports the address it skipped. A caller cannot take a non-zero errorNo
  // alone for failure.
  ASSERT_TRUE(protocol->SearchForPresentCanTavoSensors(3, respTimeout, &found, errorNo));
  EXPECT_EQ(errorNo, CanSenAddrInvalidErrorNo);
  ASSERT_EQ(found.Count(), 2);
  // The string beside each object depends on the kind of address. Logical address 3 gives the
  // string made from 0, while the sensor without a logical address gives the one made from its own
  // 0x20022.
  EXPECT_EQ(found.Objects(0)->Addr(), 3u);
  EXPECT_EQ(found[0], CanAddrToDevNoStr(0));
  EXPECT_EQ(found.Objects(1)->Addr(), 0x20022u);
  EXPECT_EQ(found[1], CanAddrToDevNoStr(0x20022));

  // Only the valid device answering after the invalid one: the last outcome counts.
  setSensors({CanSensor::make(0x20021, 0, "A"), CanSensor::make(0x40001, 0, "X")});
  // The same kinds of sensor as before in the opposite order: 0x20021 is fine, 0x40001 comes last,
  // and now the result is false.
  EXPECT_FALSE(protocol->SearchForPresentCanTavoSensors(2, respTimeout, &found, errorNo));
  EXPECT_EQ(errorNo, CanSenAddrInvalidErrorNo);

  TTavoSenB47CanDevNoList sorted;
  // A sorted list is refused with the same error as a null one, so callers must pass an unsorted
  // list.
  sorted.SetSorted(true);
  EXPECT_FALSE(protocol->SearchForPresentCanTavoSensors(1, respTimeout, &sorted, errorNo));
  EXPECT_EQ(errorNo, TUniversalTavoProtocol::ErrCanSenListInvalid);
  EXPECT_FALSE(protocol->SearchForPresentCanTavoSensors(1, respTimeout, nullptr, errorNo));
  EXPECT_EQ(errorNo, TUniversalTavoProtocol::ErrCanSenListInvalid);
}

TEST_F(CanTunnel, TheEEPROMIsReadIntoTheObjectAndAnswersThatDoNotFitAreRefused) {
  setSensors({CanSensor::make(0x20021, 3, "21_00033")});
  TTavoSenB47AssignObject* object = searchedAndRead(0x20021);
  // Needed because the helper returns nullptr after a failed search, and the lines below
  // dereference the object.
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->SenEEPType(), senetM95040_C505CA);
  EXPECT_EQ(object->SenEEPSize(), 512);
  EXPECT_EQ(object->SenConfDataVerStr(), "0103");
  EXPECT_EQ(object->SenFirmwName(), "FW 2.10");
  EXPECT_EQ(object->SenShortProdName(), "CANSENSOR");
  EXPECT_EQ(object->SenDevNoStr(), "21_00033");
  int32_t errorNo = -1;
  uint32_t addr = 0;
  // The address comes back from the sensor as the logical 3 it was made with, although the object
  // also carries the physical address 0x20021.
  ASSERT_TRUE(protocol->QueryCanTavoSensorAddr(object, respTimeout, addr, errorNo));
  EXPECT_EQ(addr, 3u);
  std::string devNo;
  ASSERT_TRUE(protocol->QueryCanTavoSensorDevImmaData(object, false, respTimeout, devNo, errorNo));
  EXPECT_EQ(devNo, "21_00033");

  // An acknowledgement whose low 7 bits differ; the high bit alone does not matter.
  analyzer.withLock([&] { analyzer.state().canSensors[0].selectAckXor = 0x80; });
  EXPECT_TRUE(protocol->SelectCanTavoSensorEEPArea(object, 1, respTimeout, errorNo));
  // Against the 0x80 before, this changes a bit that counts: 0x80 & 0x7F is 0, while 0x01 & 0x7F
  // is 1.
  analyzer.withLock([&] { analyzer.state().canSensors[0].selectAckXor = 0x01; });
  EXPECT_FALSE(protocol->SelectCanTavoSensorEEPArea(object, 0, respTimeout, errorNo));
  EXPECT_EQ(errorNo, TUniversalTavoProtocol::ErrCanAnswerMismatch);

  // No answer: the select gives no error number, the read gives 1039.
  setSensors({});
  // The object is still valid here, because it belongs to found and only the simulator's list was
  // emptied. Resetting errorNo to -1 shows that the select itself writes the 0.
  errorNo = -1;
  EXPECT_FALSE(protocol->SelectCanTavoSensorEEPArea(object, 0, respTimeout, errorNo));
  EXPECT_EQ(errorNo, 0);
  TCANData bytes{};
  EXPECT_FALSE(protocol->ReadCanTavoSensorEEPArea(object, TCANData{}, respTimeout, bytes, errorNo));
  EXPECT_EQ(errorNo, TUniversalTavoProtocol::ErrCanAnswerMismatch);

  // The object's own checks come before any exchange.
  EXPECT_FALSE(protocol->SelectCanTavoSensorEEPArea(nullptr, 0, respTimeout, errorNo));
  EXPECT_EQ(errorNo, TUniversalTavoProtocol::ErrNoAssignObject);
  TTavoSenB47AssignObject strayAddr;
  // The two addresses differ by one and the write is refused for it. The next object has equal
  // ones and gets as far as the complaint about its EEPROM parameters.
  strayAddr.SetAddr(0x20021);
  strayAddr.SetPhysAddr(0x20022);
  EXPECT_FALSE(protocol->WriteCanTavoSensorAddress(&strayAddr, respTimeout, errorNo));
  EXPECT_EQ(errorNo, CanSenAddrInvalidErrorNo);
  TTavoSenB47AssignObject noEEPParams;
  // This object never went through a search and a read, so nothing has filled in its EEPROM type
  // and size.
  noEEPParams.SetAddr(0x20021);
  noEEPParams.SetPhysAddr(0x20021);
  EXPECT_FALSE(protocol->UpdateCanTavoSensorEEPChecksum(&noEEPParams, 1, respTimeout, errorNo));
  EXPECT_EQ(errorNo, CanSenEEPParamsInvalidErrorNo);
  EXPECT_FALSE(protocol->ChangeCanTavoSensorAddr(nullptr, respTimeout, errorNo));
  EXPECT_EQ(errorNo, TUniversalTavoProtocol::ErrNoAssignObject);
}

TEST_F(CanTunnel, ReAddressingKeepsTheChecksumValid) {
  // From logical 3 to 7: the checksum's complement grows by 4.
  CanSensor logical = CanSensor::make(0x20021, 3, "21_00033");
  logical.eeprom[510] = 0x00;
  logical.eeprom[511] = 0xFF;
  setSensors({logical});
  // Bytes 510 and 511 hold the checksum with the low byte first, so the sensor starts at 0xFF00.
  // Raising byte 41 from 3 to 7 adds 4 to the sum, and the stored value falls by 4 to 0xFEFC, with
  // a borrow from the high byte.
  TTavoSenB47AssignObject* object = searchedAndRead(0x20021);
  ASSERT_NE(object, nullptr);
  object->SetNewAddr(7);
  int32_t errorNo = -1;
  ASSERT_TRUE(protocol->ChangeCanTavoSensorAddr(object, respTimeout, errorNo)) << errorNo;
  EXPECT_EQ(sensor(0).eeprom[41], 7);
  EXPECT_EQ(sensor(0).checksum(), 0xFEFC);

  // A sensor that kept its physical address (byte 41 holds no logical one) given 5.
  for (const uint8_t held : {0x00, 0xFF, 0x40}) {
    // Frees the object of the previous round, which in the first round is the one from the search
    // above. Clearing without deleting would lose it, since TearDown only sees what is still in
    // the list. Until the next search, object points to freed memory.
    for (int i = 0; i < found.Count(); ++i) delete found.Objects(i);
    found.Clear();
    setSensors({CanSensor::make(0x20022, held, "21_00034")});
    object = searchedAndRead(0x20022);
    ASSERT_NE(object, nullptr);
    // Each of the three held values, 0x40 included, counts as no logical address, so the sensor is
    // found under its physical one.
    EXPECT_EQ(object->Addr(), 0x20022u);
    object->SetNewAddr(5);
    ASSERT_TRUE(protocol->ChangeCanTavoSensorAddr(object, respTimeout, errorNo)) << errorNo;
    EXPECT_EQ(errorNo, 0);
    // One copy for the three checks, so they all describe the same moment.
    const CanSensor after = sensor(0);
    EXPECT_EQ(after.eeprom[41], 5) << int(held);
    EXPECT_TRUE(after.checksumValid()) << int(held);
    EXPECT_EQ(after.addr(), 5u);
  }
}

TEST_F(CanTunnel, BroadcastsWaitForTheirAnswersOrTheTimeOut) {
  setSensors({CanSensor::make(0x20021, 3, "A"), CanSensor::make(0x20022, 0, "B")});
  int32_t errorNo = -1;
  EXPECT_TRUE(protocol->ActivateCToverUTPMode(respTimeout, errorNo));
  EXPECT_EQ(protocol->RecEmbCanTavoFrameList().size(), 2u);
  EXPECT_TRUE(protocol->ActivateSensorServiceMode(respTimeout, errorNo));
  EXPECT_TRUE(protocol->TriggerSensorSoftwareReset(respTimeout, errorNo));
  // Two frames after the third broadcast, not six: the list holds the answers of the latest
  // exchange.
  EXPECT_EQ(protocol->RecEmbCanTavoFrameList().size(), 2u);
  // Looks at the second sensor, which shows that the broadcast did not stop at the first.
  EXPECT_TRUE(sensor(1).serviceMode);
  EXPECT_EQ(sensor(1).resets, 1);

  // Enough answers end the wait; too few wait out 1.5 x the time-out.
  bool timeOut = false;
  uint32_t respTimeMs = 0;
  const uint32_t deviceRequest = 7u << 19;
  // 0x1FC00000 covers bits 22 to 28, and 64 << 22 is 0x10000000, the value 64 in those seven bits.
  // The 2 after them is the number of answers to wait for, which both sensors together supply.
  ASSERT_TRUE(protocol->CToverUTPCommunication(deviceRequest, 0, TCANData{}, respTimeout, 0x1FC00000u, 64u << 22, 2, timeOut,
                                               respTimeMs, errorNo));
  EXPECT_FALSE(timeOut);
  // Multiplies before dividing, in whole numbers: 200 gives 300 and 100 gives 150. Only then does
  // the scale apply.
  const auto windowMs = [](uint32_t timeout) { return static_cast<uint32_t>(timeout * 3 / 2 * zent::testing::PatientAnswerWaits::scale); };
  EXPECT_LT(respTimeMs, windowMs(respTimeout));
  // Two sensors can never give three answers, so the wait runs out. The call still returns true,
  // and only timeOut tells the caller, while the two answers received stay in the list. The
  // shorter time-out of 100 keeps the test quick.
  ASSERT_TRUE(protocol->CToverUTPCommunication(deviceRequest, 0, TCANData{}, 100, 0x1FC00000u, 64u << 22, 3, timeOut, respTimeMs,
                                               errorNo));
  EXPECT_TRUE(timeOut);
  EXPECT_GE(respTimeMs, windowMs(100));
  EXPECT_EQ(protocol->RecEmbCanTavoFrameList().size(), 2u);

  // Comes last, because every exchange after this is refused.
  port->Close();
  EXPECT_FALSE(protocol->ActivateCToverUTPMode(respTimeout, errorNo));
  EXPECT_EQ(errorNo, TUniversalTavoProtocol::ErrPortRefused);
}

} // namespace
