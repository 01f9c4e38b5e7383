#pragma once

#include <memory>

#include "vantel/configuration/ParameterGroup.h"

namespace zent::configuration {

// Decides where a configuration's parameter values live: every value access of a group
// ends here.
class AbstractParameterAccessHandler {
public:
  AbstractParameterAccessHandler() = default;
  AbstractParameterAccessHandler(const AbstractParameterAccessHandler&) = default;
  AbstractParameterAccessHandler& operator=(const AbstractParameterAccessHandler&) = default;

  // Bytes read, or 0.
  virtual unsigned short getArray(const ParameterGroup* group, unsigned short paramId, void* out,
                                  ParameterGroup::DataType accessType) const = 0;
  // Bytes written or accepted, or 0.
  virtual unsigned short setArray(ParameterGroup* group, unsigned short paramId, const void* in,
                                  ParameterGroup::DataType accessType) = 0;
  virtual std::unique_ptr<AbstractParameterAccessHandler> clone() const = 0;
  virtual ~AbstractParameterAccessHandler();

  // A write's result alone does not tell a stored value from a dropped or reset one.
  ParameterGroup::WriteOutcome getLastWriteOutcome() const { return lastWriteOutcome; }

protected:
  void setLastWriteOutcome(ParameterGroup::WriteOutcome outcome) { lastWriteOutcome = outcome; }

private:
  ParameterGroup::WriteOutcome lastWriteOutcome = ParameterGroup::WRITE_NONE;
};

} // namespace zent::configuration
