// The program's start-up: the units' initialisations in their order, the main block, and the
// units' finalisations in reverse order.
#include <QApplication>

#include <clocale>
#include <memory>

#include "pendlor/comm/UnitTavoB47ComCl.h"
#include "pendlor/comm/UnitTavoCANCl.h"
#include "pendlor/comm/UnitZentComPort.h"
#include "pendlor/comm/UnitZentComPortManager.h"
#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/QtMessageBoxes.h"
#include "pendlor/foundation/UnitFormTavoAnaProcessWin.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitTavoLanguage.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/sensorbridge/UnitTavo5Cl.h"
#include "pendlor/sensorbridge/UnitTavoVantel.h"
#include "pendlor/windows/UnitPendlor.h"

int main(int argc, char** argv) {
  using namespace pendlor::foundation;
  QApplication application(argc, argv);
  // Qt takes the number format from the environment; the program's numbers always use a point.
  std::setlocale(LC_NUMERIC, "C");
  SetCmdLineFromArgv(argc, argv);
  TQtMessageBoxes boxes;
  SetMessageBoxes(&boxes);
  // An automatic run has nobody at the screen from its first box (the settings and the
  // language) to its last (the settings written back at the end).
  std::unique_ptr<TUnattendedBoxes> unattended;
  if (CmdLineExactSwitch(u"auto") && !pendlor::windows::OfflineFileGiven())
    unattended = std::make_unique<TUnattendedBoxes>(&AddLogLine);

  InitializeUnitZentSystem();
  pendlor::comm::InitializeUnitZentComPortManager();
  pendlor::comm::InitializeUnitZentComPort();
  pendlor::sensorbridge::InitializeUnitTavoVantel();
  InitializeUnitTavoIni();
  InitializeUnitTavoLanguage(TavoIni->LanguageLibFilePath);
  // The analyzer units: the B47 ports (one per COM port name) and the CAN-TAVO receiver.
  pendlor::comm::InitializeUnitTavoB47ComCl();
  pendlor::comm::InitializeUnitTavoCANCl();
  pendlor::sensorbridge::InitializeUnitTavo5Cl();

  const int exitCode = pendlor::windows::PendlorMain();

  // The units' finalisations, in reverse order of their initialisations.
  pendlor::sensorbridge::FinalizeUnitTavo5Cl();
  // The CAN threads end before the receiver they serve goes.
  pendlor::comm::CloseCanInterface();
  pendlor::comm::FinalizeUnitTavoCANCl();
  pendlor::comm::FinalizeUnitTavoB47ComCl();
  FinalizeUnitTavoIni();
  CloseProcessWin();
  CloseLogWindow();
  pendlor::sensorbridge::FinalizeUnitTavoVantel();
  pendlor::comm::FinalizeUnitZentComPortManager();
  FinalizeUnitZentSystem();
  unattended.reset();
  SetMessageBoxes(nullptr);
  return exitCode;
}
