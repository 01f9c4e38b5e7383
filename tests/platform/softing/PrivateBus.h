#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

// Gives a test a virtual CAN bus of its own: a fresh private folder for the buses and a bus
// name, both set in the environment that the bus nodes (and child processes) read.
class PrivateBus {
public:
  explicit PrivateBus(std::string name = "bus") : name(std::move(name)) {
    char pattern[] = "/tmp/zent-can-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder = pattern;
    setenv("ZENT_CAN_BUS_DIR", folder.c_str(), 1);
    setenv("ZENT_CAN_BUS", this->name.c_str(), 1);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  ~PrivateBus() {
    unsetenv("ZENT_CAN_BUS_DIR");
    unsetenv("ZENT_CAN_BUS");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  const std::string& getFolder() const { return folder; }
  const std::string& getName() const { return name; }

private:
  std::string name;
  std::string folder;
};
