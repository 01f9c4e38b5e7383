/*
 * Registers the logger group's parameters from a table and gives access to the entries kept per
 * category. Names and levels share one id range with a step of 2, names on the even ids and levels
 * on the odd ones. The category accessors check the index first, then turn it into an id and use
 * the common read and write helpers.
 */
#include "vantel/configuration/LoggerGroup.h"

#include "vantel/configuration/ParameterTable.h"

namespace zent::configuration {

namespace {

using enum ParameterGroup::DataType;

// The three scalars first, then the 50 category names and the 50 levels, each family
// numbered in hexadecimal from 1.
constexpr ParameterTableRow parameters[] = {
    // id    name                 type    count update minimum maximum default, family size, id step
    {0x0001, "consolethreshold",  USHORT, 1,    2,     0,      800,    400},
    {0x0002, "flashthreshold",    USHORT, 1,    4,     0,      500,    400},
    {0x0000, "loggcategorycount", UBYTE,  1,    4,     0,      128,    0},
    {0x0100, "loggcatname",       STRING, 32,   4,     0,      0,      0, 50, 2},
    {0x0101, "loggcatlevel",      USHORT, 1,    4,     0,      800,    400, 50, 2},
};

} // namespace

LoggerGroup::LoggerGroup() : ParameterGroup(0x0B00, "logger") {
  registerParameters(*this, parameters);
}

namespace {
// Must match the family size in the table. Index 49 is the last: its name has id 0x0100 + 49 * 2 =
// 0x0162 and its level 0x0163.
constexpr unsigned char categories = 50;
// Equals the table's default for loggcatlevel, so an index out of range reads like a category
// still at its default.
constexpr unsigned short levelOfNoCategory = 400;
} // namespace

unsigned short LoggerGroup::getCategoryName(unsigned char category, signed char (&name)[32]) const {
  if (category >= categories) {
    name[0] = 0;
    return 0;
  }
  return readParameterArray(*this, indexedId(0x0100, 2, category), name);
}

unsigned short LoggerGroup::setCategoryName(unsigned char category, const signed char (&name)[32]) {
  if (category >= categories) return 0;
  return writeParameterArray(*this, indexedId(0x0100, 2, category), name);
}

unsigned short LoggerGroup::getLevel(unsigned char category) const {
  if (category >= categories) return levelOfNoCategory;
  return readParameter<unsigned short>(*this, indexedId(0x0101, 2, category));
}

unsigned short LoggerGroup::setLevel(unsigned char category, unsigned short level) {
  if (category >= categories) return 0;
  return writeParameter(*this, indexedId(0x0101, 2, category), level);
}

} // namespace zent::configuration
