/*
 * Turns table rows into registration calls on a group: each row goes to one branch, chosen first
 * by its family size and then by its type.
 */
#include "vantel/configuration/ParameterTable.h"

namespace zent::configuration {

void registerParameters(ParameterGroup& group, std::span<const ParameterTableRow> rows) {
  for (const ParameterTableRow& row : rows) {
    const auto updateType = static_cast<ParameterGroup::UpdateType>(row.updateType);
    // Tested before the type, so a row with familySize 3 takes this path even when its type is
    // STRING or FLOAT.
    if (row.familySize != 0) {
      group.registerParameterArray(row.id, row.idStep, row.familySize, row.name, row.type, row.count, updateType,
                                   row.minimum.bits, row.maximum.bits, row.defaultValue.bits);
    } else if (row.type == ParameterGroup::STRING) {
      group.registerStringParameter(row.id, row.name, row.count, updateType,
                                    row.defaultValue.text ? row.defaultValue.text : "");
    } else if (row.type == ParameterGroup::FLOAT) {
      // The words hold float bits, so 1.0f is stored as 0x3F800000 and comes back as 1.0f. A FLOAT
      // row therefore needs float literals.
      group.registerFloatParameter(row.id, row.name, updateType, std::bit_cast<float>(row.minimum.bits),
                                   std::bit_cast<float>(row.maximum.bits), std::bit_cast<float>(row.defaultValue.bits));
    } else {
      group.registerParameter(row.id, row.name, row.type, row.count, updateType, row.minimum.bits, row.maximum.bits,
                              row.defaultValue.bits);
      if (row.defaultValue.bytes) group.setArrayParameterDefault(row.id, row.defaultValue.bytes);
    }
  }
}

} // namespace zent::configuration
