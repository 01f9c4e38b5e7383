/*
 * Test fixture that joins the port and protocol classes to a simulated analyzer through a pseudo
 * terminal. SetUp opens the port, starts the receiver and only then the analyzer; TearDown stops
 * the analyzer first, so that it does not send without a receiver.
 */
#pragma once

// A protocol object on the slave of a pty with the simulated analyzer (three FAs) on its master.

#include <memory>

#include <gtest/gtest.h>

#include "pendlor/comm/UnitTavoProtCl.h"
#include "platform/process/Utf16.h"
#include "platform/serial/PseudoTerminal.h"
#include "tools/analyzersim/B47Analyzer.h"

namespace zent::testing {

using pendlor::comm::TComParamSet;
using pendlor::comm::TUniversalTavoProtocol;
using pendlor::comm::TZentComPort;
using zent::analyzersim::B47Analyzer;
using zent::analyzersim::B47Fixture;
using zent::analyzersim::B47Kind;
using zent::analyzersim::SensorKind;
using zent::platform::serial::PseudoTerminal;

inline const TComParamSet utp8N1{pendlor::comm::dbEight, pendlor::comm::prNone, pendlor::comm::sbOneStopBit, 38400};

class UtpOnPty : public ::testing::Test {
protected:
  void SetUp() override {
    port = std::make_unique<TZentComPort>(zent::platform::fromUtf8(pty.slavePath()));
    port->SetupAndOpen(utp8N1);
    protocol = std::make_unique<TUniversalTavoProtocol>(*port);
    protocol->StartComPortReceiver();
    analyzer.start();
  }
  void TearDown() override {
    analyzer.stop();
    protocol->StopComPortReceiver();
    // The protocol was built on a reference to the port and has to go first.
    protocol.reset();
    port.reset();
  }

  PseudoTerminal pty;
  // Built from pty, which must therefore be declared above it.
  B47Analyzer analyzer{pty, B47Fixture::standard(B47Kind::S, 3, SensorKind::Lumo4)};
  std::unique_ptr<TZentComPort> port;
  std::unique_ptr<TUniversalTavoProtocol> protocol;
};

} // namespace zent::testing
