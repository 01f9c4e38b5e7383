#pragma once

// The program settings a CAN device query needs: the ini values of the CAN interface (500 kbit/s,
// the answer window of the rides against the simulated analyzer), the adapter library's name, and
// an element-combination list that knows the LUMO4 sensors of the simulated devices.

#include <memory>

#include "pendlor/analyzer/UnitTavoCycleTabList.h"
#include "pendlor/comm/UnitTavoCANCl.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "tests/support/SimulatedAnalyzers.h"

inline void UseCanQuerySettings() {
  pendlor::foundation::TavoIni = std::make_unique<pendlor::foundation::TTavoIni>();
  pendlor::foundation::TavoIni->TavoIniFileWriteProc = nullptr;
  pendlor::foundation::TavoIni->CANBaudRate = 500;
  pendlor::foundation::TavoIni->CANWaitingForIniData = zent::testing::CanAnswerWindowMs;
  pendlor::analyzer::TavoCycleTabList = std::make_unique<pendlor::analyzer::TTavoCycleTabList>();
  pendlor::analyzer::TavoCycleTabList->ReadCycleTabListFromText(
      "[Heading]\r\nVersion=1\r\n[sensor.LUMO4]\r\nSInfoByte=30\r\n", true, u"x.tuc");
  pendlor::comm::CANDLLName = u"CANUSB.DLL";
}

inline void DropCanQuerySettings() {
  pendlor::foundation::TavoIni.reset();
  pendlor::analyzer::TavoCycleTabList.reset();
}
