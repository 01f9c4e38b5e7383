#pragma once

#include <memory>

#include "vantel/configuration/AbstractParameterAccessHandler.h"

namespace zent::lumo600 {
class Lumo600;
}

namespace zent::configuration {

// Keeps the values on a sensor: every access describes the parameter there and then reads it,
// or writes it and reads it back. The sensor object is not owned.
class LiveParameterAccessHandler : public AbstractParameterAccessHandler {
public:
  explicit LiveParameterAccessHandler(lumo600::Lumo600* sensor) : sensor(sensor) {}

  // The parameter's total size as the sensor describes it, or 0. At most the size that the
  // group defines is read, which is what out holds; a sensor that describes more gives 0.
  unsigned short getArray(const ParameterGroup* group, unsigned short paramId, void* out,
                          ParameterGroup::DataType accessType) const override;
  // The total size when the sensor took the value and reads it back unchanged, else 0: a value
  // that the sensor stores otherwise (clamped, say) counts as not written.
  unsigned short setArray(ParameterGroup* group, unsigned short paramId, const void* in,
                          ParameterGroup::DataType accessType) override;
  std::unique_ptr<AbstractParameterAccessHandler> clone() const override;
  ~LiveParameterAccessHandler() override;

  lumo600::Lumo600* getLumo600() const { return sensor; }

private:
  lumo600::Lumo600* sensor;
};

} // namespace zent::configuration
