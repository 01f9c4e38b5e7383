// The program's start-up: the units' initialisations in their order, the main block, and the
// units' finalisations in reverse order.
#include <QApplication>
#include <QMetaObject>

#include <clocale>
#include <cstdio>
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
#include "platform/process/Utf16.h"
#include "platform/termination/TerminationRequests.h"

int main(int argc, char** argv) {
  using namespace pendlor::foundation;
  QApplication application(argc, argv);
  // Qt takes the number format from the environment; the program's numbers always use a point.
  std::setlocale(LC_NUMERIC, "C");
  // A request to end (a service manager, a shell's timeout, a logout) closes the window on the
  // GUI thread; a second one ends the program at once. Its calls reach the application object,
  // which outlives it.
  using zent::platform::TerminationRequests;
  TerminationRequests termination(
      [](int signalNumber) {
        const std::string name = TerminationRequests::signalName(signalNumber);
        std::fprintf(stderr, "Pendlor: %s received: the program closes; a second signal ends it at once\n", name.c_str());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [signalNumber, name] { pendlor::windows::TerminationRequested(signalNumber, zent::platform::fromUtf8(name)); },
            Qt::QueuedConnection);
      },
      [](int signalNumber) {
        const std::string name = TerminationRequests::signalName(signalNumber);
        std::fprintf(stderr, "Pendlor: %s received again: the program ends at once\n", name.c_str());
        pendlor::windows::TerminationLastWords(zent::platform::fromUtf8(name));
      });
  SetCmdLineFromArgv(argc, argv);
  TQtMessageBoxes boxes;
  SetMessageBoxes(&boxes);
  // Decided here once and handed down: an automatic run has nobody at the screen from its first
  // box (the settings and the language) to its last (the settings written back at the end).
  const pendlor::windows::TRunMode runMode = pendlor::windows::RunModeFromCmdLine();
  std::unique_ptr<TUnattendedBoxes> unattended;
  if (runMode == pendlor::windows::TRunMode::Automatic) unattended = std::make_unique<TUnattendedBoxes>(&AddLogLine);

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

  const int exitCode = pendlor::windows::PendlorMain(runMode);

  // The units' finalisations, in reverse order of their initialisations.
  // The CAN threads ended with the window, which owns them, before the receiver they serve goes.
  pendlor::sensorbridge::FinalizeUnitTavo5Cl();
  pendlor::comm::FinalizeUnitTavoCANCl();
  pendlor::comm::FinalizeUnitTavoB47ComCl();
  FinalizeUnitTavoIni();
  CloseProcessWin();
  CloseLogWindow();
  pendlor::sensorbridge::FinalizeUnitTavoVantel();
  pendlor::comm::FinalizeUnitZentComPortManager();
  FinalizeUnitZentSystem();
  pendlor::windows::EndTerminationRequest();
  unattended.reset();
  SetMessageBoxes(nullptr);
  return exitCode;
}
