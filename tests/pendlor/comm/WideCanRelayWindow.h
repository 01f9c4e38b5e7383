#pragma once

#include "pendlor/comm/UnitZentComPort.h"

namespace zent::testing {

// The simulated analyzer answers a relayed CAN exchange at once, but over a pty and from a
// thread of its own, which a loaded machine may hold up past the window in which the program
// collects the answers (1.5 times the reply time-out); a late answer would then count in the
// next exchange. While this lives the window is ten times as long. Exchanges that ask for more
// answers than there are sensors wait it out, so it is what such an exchange takes.
class WideCanRelayWindow {
public:
  static constexpr double scale = 10.0;

  WideCanRelayWindow() : saved(pendlor::comm::ComCanRelayWindowScale) { pendlor::comm::ComCanRelayWindowScale = scale; }
  ~WideCanRelayWindow() { pendlor::comm::ComCanRelayWindowScale = saved; }
  WideCanRelayWindow(const WideCanRelayWindow&) = delete;
  WideCanRelayWindow& operator=(const WideCanRelayWindow&) = delete;

private:
  double saved;
};

} // namespace zent::testing
