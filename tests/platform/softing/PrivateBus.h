#pragma once

#include <cstdlib>
#include <string>

#include "tests/support/TempFolder.h"

// Gives a test a virtual CAN bus of its own: a fresh private folder for the buses and a bus
// name, both set in the environment that the bus nodes (and child processes) read.
class PrivateBus {
public:
  explicit PrivateBus(std::string name = "bus") : name(std::move(name)) {
    setenv("ZENT_CAN_BUS_DIR", folder.path.c_str(), 1);
    setenv("ZENT_CAN_BUS", this->name.c_str(), 1);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  ~PrivateBus() {
    unsetenv("ZENT_CAN_BUS_DIR");
    unsetenv("ZENT_CAN_BUS");
  }

  std::string getFolder() const { return folder.path.string(); }
  const std::string& getName() const { return name; }

private:
  std::string name;
  zent::testing::TempFolder folder{"zent-can-test-"};
};
