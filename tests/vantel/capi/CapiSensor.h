#pragma once

// A sensor object made through the C functions over one of the tests' simulated sensor
// setups (anything with sensor()), deleted through them again.

#include <utility>

#include "vantel/capi/Handles.h"

namespace zent::testing {

template <class Setup>
struct CapiSensor {
  template <class... Arguments>
  explicit CapiSensor(Arguments&&... arguments)
      : setup(std::forward<Arguments>(arguments)...), object(lumo600_Lumo600_new(capi::handleOf(&setup.sensor()))) {}
  ~CapiSensor() { lumo600_Lumo600_delete(object); }
  CapiSensor(const CapiSensor&) = delete;
  CapiSensor& operator=(const CapiSensor&) = delete;

  lumo600::Lumo600& real() { return *capi::objectOf(object); }

  Setup setup;
  zent_Lumo600* object;
};

} // namespace zent::testing
