/*
 * Checks ParameterGroup from registration through preparation to reads, writes, resets, copies and
 * comparison. A test registers definitions first and then gives the group to an
 * InMemoryConfiguration, because accessors move nothing for a group that belongs to none. Handing
 * over a filled group makes its values usable at once, while parameters added afterwards need
 * prepareForUse. Setters report the number of bytes moved, so a value replaced by its default
 * still counts as written and getLastWriteOutcome tells the two apart.
 */
#include "vantel/configuration/ParameterGroup.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ConfigurationFixtures.h"
#include "vantel/configuration/InMemoryConfiguration.h"

namespace zent::configuration {
namespace {

using PG = ParameterGroup;

// A group registered in an in-memory configuration; the configuration owns it.
struct Registered {
  InMemoryConfiguration configuration;
  PG* group;
  // The raw pointer is taken in the initializer, before the body moves the owner away. It stays
  // valid because the configuration, which then owns the group, lives in the same object.
  explicit Registered(std::unique_ptr<PG> g) : group(g.get()) { configuration.registerGroup(std::move(g)); }
};

// Reads a value through getRawArray into a buffer one byte longer than the definition's size and
// then trims it to the count returned, so a refused read gives an empty vector. The id must be
// known, as its definition is dereferenced unchecked.
std::vector<unsigned char> valueBytes(const PG& group, unsigned short id) {
  std::vector<unsigned char> bytes(group._getParameterDefinition(id)->size + 1, 0xAA);
  bytes.resize(group.getRawArray(id, bytes.data()));
  return bytes;
}

// A scalar type needs a count of exactly 1, while an array may have none. The byte size must fit
// an unsigned short: 32767 elements of 2 bytes make 65534 and pass, 32768 make 65536 and are
// refused, as are 20000 of 4 bytes. ANY is accepted with size 0 whatever its count of 4 suggests.
TEST(ParameterGroupRegistration, AcceptsOrRefusesByTypeAndSize) {
  struct Case {
    PG::DataType type;
    unsigned short count;
    bool accepted;
    unsigned short size;
  } cases[] = {
      {PG::UBYTE, 2, false, 0},          {PG::UBYTE, 0, false, 0},           {PG::UBYTE, 1, true, 1},
      {PG::UBYTE_ARRAY, 1, true, 1},     {PG::UBYTE_ARRAY, 0, true, 0},      {PG::DOUBLE, 1, true, 8},
      {PG::SLONGLONG_ARRAY, 5, true, 40}, {PG::STRING, 16, true, 16},        {PG::ANY, 4, true, 0},
      {PG::USHORT_ARRAY, 32767, true, 65534}, {PG::USHORT_ARRAY, 32768, false, 0},
      {PG::ULONG_ARRAY, 20000, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << " count " << c.count);
    PG group(1, "g");
    PG::_ParameterDefinition* d = group._registerParameter(5, "p", c.type, c.count, PG::UPDATE_TYPE_1, 0, 0, 0);
    ASSERT_EQ(d != nullptr, c.accepted);
    EXPECT_EQ(group.isParamKnown(5), c.accepted);
    EXPECT_EQ(group.getParamCount(), c.accepted ? 1 : 0);
    // A refused registration returned null, so the definition must not be touched below.
    if (!c.accepted) continue;
    EXPECT_EQ(d->size, c.size);
    // STRING is not kept as a stored type: the definition holds SBYTE_ARRAY, and getParamType
    // still reports STRING. Code that switches on the definition's type therefore meets strings as
    // signed byte arrays.
    EXPECT_EQ(d->type, c.type == PG::STRING ? PG::SBYTE_ARRAY : c.type);
    EXPECT_EQ(group.getParamType(5), c.type);
  }
}

// Ids start at 0x0100 and step by 2, while the name suffix counts from 1 in lower-case hex. For id
// 0x011E the offset 0x1E is 15 steps, so it is the 16th parameter and its name ends in 10; the
// last, 0x0162, is the 50th and ends in 32.
TEST(ParameterGroupRegistration, ParameterArrayNamesCountInHex) {
  PG group(1, "logger");
  group.registerParameterArray(0x0100, 2, 50, "loggcatname", PG::UBYTE_ARRAY, 32, PG::UPDATE_TYPE_2, 0, 0, 0);
  ASSERT_EQ(group.getParamCount(), 50);
  const char* expected[] = {"loggcatname1", "loggcatname9", "loggcatnamea", "loggcatnamef", "loggcatname10",
                            "loggcatname1f", "loggcatname20", "loggcatname32"};
  const unsigned short ids[] = {0x0100, 0x0110, 0x0112, 0x011C, 0x011E, 0x013C, 0x013E, 0x0162};
  for (size_t i = 0; i < std::size(ids); ++i) {
    EXPECT_EQ(group.getParamName(ids[i]), expected[i]);
    EXPECT_EQ(group.getParamId(expected[i]), ids[i]);
    EXPECT_EQ(group.getArraySize(ids[i]), 32);
  }
  // With a number instead of a name, getParamId takes a position counted from 0. Position 49 is
  // the last of 50, and one past it gives 0xFFFF.
  EXPECT_EQ(group.getParamId(49), 0x0162);
  EXPECT_EQ(group.getParamId(50), 0xFFFF);
  EXPECT_FALSE(group.isParamKnown("loggcatname33"));
}

// Limits and defaults of floating-point parameters are held as the bit pattern of a float in an
// int32_t, for doubles too. A double default of 0.1 is thus rounded to single precision and comes
// back as about 0.1000000015.
TEST(ParameterGroupRegistration, FloatAndDoubleKeepSinglePrecisionBits) {
  auto g = std::make_unique<PG>(1, "g");
  g->registerFloatParameter(1, "f", PG::UPDATE_TYPE_1, -1.5f, 2.25f, 0.1f);
  g->registerDoubleParameter(2, "d", PG::UPDATE_TYPE_1, -1.0, 1.0, 0.1);
  Registered r(std::move(g));
  PG& group = *r.group;
  EXPECT_EQ(group.getMinValue(1), std::bit_cast<int32_t>(-1.5f));
  EXPECT_EQ(group.getDefaultValue("f"), std::bit_cast<int32_t>(0.1f));
  EXPECT_EQ(group.getFloatValue(1), 0.1f);
  EXPECT_EQ(group.getDefaultValue(2), std::bit_cast<int32_t>(0.1f));
  EXPECT_EQ(group.getDoubleValue(2), double(0.1f));
  EXPECT_NE(group.getDoubleValue(2), 0.1);
  EXPECT_NEAR(group.getDoubleDefaultValue("d"), 0.100000001490116, 1e-15);
  EXPECT_EQ(PG::sl2f(PG::f2sl(-3.75f)), -3.75f);
}

// The default is fitted to the 16 bytes of the parameter. Eight characters are followed by eight
// zeros, and twenty letters are cut to fifteen so that the last byte can end the string.
TEST(ParameterGroupRegistration, StringDefaultsAreCutAndPadded) {
  PG group(1, "g");
  group.registerStringParameter(1, "serial", 16, PG::IMMANENT, "00_00000");
  group.registerStringParameter(2, "long", 16, PG::IMMANENT, "abcdefghijklmnopqrst");
  unsigned char bytes[16];
  ASSERT_TRUE(group.getArrayParameterDefault(1, bytes));
  // The eight elements left out of the initializer are zero, so the comparison covers the padding
  // as well.
  const unsigned char expected[16] = {'0', '0', '_', '0', '0', '0', '0', '0'};
  EXPECT_EQ(0, std::memcmp(bytes, expected, 16));
  EXPECT_STREQ(group.getStringDefaultValue(2), "abcdefghijklmno");
  EXPECT_EQ(group.getParamType("serial"), PG::STRING);
}

// The second registration under id 3 changes the type from USHORT to SLONG, so the stored 500 is
// not carried over and the new default -4 appears. Both names lead to the new definition.
TEST(ParameterGroupRegistration, ReRegisteringAnIdReplacesItAndKeepsTheOldName) {
  Registered r(std::make_unique<PG>(1, "g"));
  PG& group = *r.group;
  group.registerParameter(3, "old", PG::USHORT, 1, PG::UPDATE_TYPE_1, 0, 0, 11);
  group.prepareForUse();
  group.setUshortValue(3, 500);
  group.registerParameter(3, "new", PG::SLONG, 1, PG::UPDATE_TYPE_2, 0, 0, -4);
  group.prepareForUse();
  // The count is 2 although there is one id, because the old name still resolves to it. Loops that
  // run up to getParamCount can therefore meet an id twice.
  EXPECT_EQ(group.getParamCount(), 2);
  EXPECT_EQ(group.getParamName(3), "new");
  EXPECT_EQ(group.getParamId("old"), 3);
  EXPECT_EQ(group.getParamType(3), PG::SLONG);
  EXPECT_EQ(group.getSlongValue("new"), -4);
  EXPECT_EQ(group.getSlongValue("old"), -4);
  // A copy registers by the names that ids have now.
  EXPECT_EQ(PG(group).getParamCount(), 1);
}

// prepareForUse may be called repeatedly as parameters are added: it gives new ones their default
// and leaves values already set alone. Here 1234 survives the second call and 77 the third.
TEST(ParameterGroupPrepare, KeepsEarlierValuesAndDefaultsNewOnes) {
  Registered r(std::make_unique<PG>(1, "g"));
  PG& group = *r.group;
  group.registerParameter(1, "a", PG::USHORT, 1, PG::UPDATE_TYPE_1, 0, 0, 5);
  group.prepareForUse();
  ASSERT_EQ(group.setUshortValue(1, 1234), 2);
  group.registerParameter(2, "b", PG::SLONG, 1, PG::UPDATE_TYPE_1, 0, 0, -9);
  // Until it is prepared, the new parameter reads as 0 and not as its default of -9.
  EXPECT_EQ(group.getSlongValue(2), 0) << "not usable before prepareForUse";
  group.prepareForUse();
  EXPECT_EQ(group.getUshortValue(1), 1234);
  EXPECT_EQ(group.getSlongValue(2), -9);
  group.setSlongValue(2, 77);
  group.prepareForUse();
  EXPECT_EQ(group.getSlongValue(2), 77);
}

// The integer default is converted to the type of the value: -1 fills a ULONGLONG with ones, 0x101
// becomes the bool 1, and 0x1234 is cut to 0x34 in an array of one byte. An array of two elements
// ignores the integer 99 and starts as zeros unless it has an array default.
TEST(ParameterGroupReset, DefaultsFollowTheElementType) {
  auto g = std::make_unique<PG>(1, "g");
  g->registerParameter(1, "ull", PG::ULONGLONG, 1, PG::UPDATE_TYPE_1, 0, 0, -1);
  g->registerParameter(2, "sll", PG::SLONGLONG, 1, PG::UPDATE_TYPE_1, 0, 0, -2);
  g->registerParameter(3, "bool", PG::BOOL, 1, PG::UPDATE_TYPE_1, 0, 0, 0x101);
  g->registerParameter(4, "ub1", PG::UBYTE_ARRAY, 1, PG::UPDATE_TYPE_1, 0, 0, 0x1234);
  g->registerParameter(5, "arr", PG::USHORT_ARRAY, 2, PG::UPDATE_TYPE_1, 0, 0, 99);
  g->registerParameter(6, "dflt", PG::USHORT_ARRAY, 2, PG::UPDATE_TYPE_1, 0, 0, 0);
  const unsigned short arrayDefault[2] = {0xBEEF, 0x0102};
  g->setArrayParameterDefault(6, arrayDefault);
  g->registerParameter(7, "sb", PG::SBYTE, 1, PG::UPDATE_TYPE_1, 0, 0, -3);
  Registered r(std::move(g));
  PG& group = *r.group;
  EXPECT_EQ(group.getUlonglongValue(1), 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(group.getSlonglongValue(2), -2);
  EXPECT_TRUE(group.getBoolValue(3));
  EXPECT_EQ(valueBytes(group, 3), std::vector<unsigned char>{1});
  EXPECT_EQ(valueBytes(group, 4), std::vector<unsigned char>{0x34});
  EXPECT_EQ(valueBytes(group, 5), (std::vector<unsigned char>{0, 0, 0, 0}));
  unsigned short values[2];
  EXPECT_EQ(group.getUshortArray(6, values), 4);
  EXPECT_EQ(values[0], 0xBEEF);
  EXPECT_EQ(values[1], 0x0102);
  EXPECT_EQ(group.getSbyteValue(7), -3);

  group.setSlonglongValue(2, 5);
  group.resetParam("sll");
  EXPECT_EQ(group.getSlonglongValue(2), -2);
}

// Whether an IMMANENT parameter can be reset depends on the lock of the configuration that holds
// the group. Under the lock reset leaves 42 in place, and once unlocked resetParam brings back the
// default 3.
TEST(ParameterGroupReset, ImmanentParametersFollowTheConfigurationsLock) {
  PG loose(1, "g");
  loose.registerParameter(1, "factory", PG::USHORT, 1, PG::IMMANENT, 0, 0, 3);
  loose.prepareForUse();
  Registered r(std::make_unique<PG>(loose));
  PG& group = *r.group;
  // Unlocking comes first so that 42 is stored whatever state the configuration starts in; the
  // check under the lock would otherwise show nothing.
  r.configuration.unlockImmanentData();
  group.setUshortValue(1, 42);
  r.configuration.lockImmanentData();
  group.reset();
  EXPECT_EQ(group.getUshortValue(1), 42) << "locked: not reset";
  r.configuration.unlockImmanentData();
  group.resetParam(1);
  EXPECT_EQ(group.getUshortValue(1), 3);
}

// A minimum and maximum of 0 mean no range. Limits are signed 32-bit numbers, so the ULONG
// 0xFFFFFFFF compares as -1: below 0..100 but inside -2..0. For ULONGLONG the low 32 bits count,
// which makes 0x100000005 a 5. The byte 0xF6 is -10 as SBYTE and 246 as UBYTE, so the same limits
// accept one and refuse the other.
TEST(ParameterGroupValidity, RangesAndTypes) {
  struct Case {
    const char* what;
    PG::DataType type;
    int32_t min, max;
    int64_t value; // the low element-size bytes are written
    bool valid;
  } cases[] = {
      {"no range", PG::USHORT, 0, 0, 0xFFFF, true},
      {"below", PG::USHORT, 1, 100, 0, false},
      {"above", PG::USHORT, 1, 100, 101, false},
      {"inside", PG::USHORT, 1, 100, 100, true},
      {"sshort low edge", PG::SSHORT, -5000, 5000, -5000, true},
      {"sshort below", PG::SSHORT, -5000, 5000, -5001, false},
      {"sbyte sign-extends", PG::SBYTE, -10, 10, -10, true},
      {"ubyte zero-extends", PG::UBYTE, -10, 10, 0xF6, false},
      {"ulong compared signed", PG::ULONG, 0, 100, 0xFFFFFFFF, false},
      {"ulong negative range", PG::ULONG, -2, 0, 0xFFFFFFFF, true},
      {"ulonglong low word", PG::ULONGLONG, 0, 10, 0x100000005, true},
      {"bool", PG::BOOL, 0, 1, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto g = std::make_unique<PG>(1, "g");
    g->registerParameter(1, "p", c.type, 1, PG::UPDATE_TYPE_1, c.min, c.max, 1);
    Registered r(std::move(g));
    PG& group = *r.group;
    // The address of this 64-bit value is passed for narrower types too, which relies on
    // little-endian order: the bytes read first are the low ones.
    const int64_t value = c.value;
    EXPECT_EQ(group._isValueValid(1, &value), c.valid);
    if (c.type <= PG::SLONGLONG && c.type != PG::ULONGLONG) {
      EXPECT_EQ(group.isIntegerValueValid("p", static_cast<int32_t>(value)), c.valid);
    }
    const unsigned short size = group._getParameterDefinition(1)->size;
    // The full size is returned for an invalid value as well, because the default is written in
    // its place. The outcome on the next line is what separates the two cases.
    EXPECT_EQ(group.setRawArray(1, &value), size);
    EXPECT_EQ(group.getLastWriteOutcome(), c.valid ? PG::WRITE_STORED : PG::WRITE_RESET_TO_DEFAULT);
    int64_t stored = 0;
    group.getRawArray(1, &stored);
    // Size 8 is handled apart because shifting a 64-bit number by 64 is undefined. For the SSHORT
    // -5000 the mask is 0xFFFF and the expected content 0xEC78, since the bytes of stored beyond
    // the value's size stay zero.
    const int64_t mask = size == 8 ? -1 : (int64_t(1) << (8 * size)) - 1;
    EXPECT_EQ(stored, c.valid ? (value & mask) : 1);
  }
}

// The limits are single-precision numbers, but a double is not rounded to float before it is
// compared. The next double above 0.1f is therefore refused, although rounding would have made it
// equal to the maximum.
TEST(ParameterGroupValidity, FloatingPointComparesInSinglePrecision) {
  auto g = std::make_unique<PG>(1, "g");
  g->registerFloatParameter(1, "f", PG::UPDATE_TYPE_1, 0.0f, 1.0f, 0.5f);
  g->registerDoubleParameter(2, "d", PG::UPDATE_TYPE_1, 0.0, 0.1, 0.05);
  g->registerFloatParameter(3, "free", PG::UPDATE_TYPE_1, 0.0f, 0.0f, 0.0f);
  Registered r(std::move(g));
  PG& group = *r.group;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(group.isFloatingPointValueValid(1, 1.0));
  EXPECT_FALSE(group.isFloatingPointValueValid(1, std::nextafter(1.0f, 2.0f)));
  // NaN fails a check against a real range, and passes for parameter 3 where no range is set.
  EXPECT_FALSE(group.isFloatingPointValueValid(1, nan));
  EXPECT_TRUE(group.isFloatingPointValueValid(3, nan)) << "no range: only a callback could refuse";
  // The double's maximum is the single-precision 0.1, slightly above the double 0.1.
  EXPECT_TRUE(group.isFloatingPointValueValid(2, 0.1));
  EXPECT_TRUE(group.isFloatingPointValueValid(2, double(0.1f)));
  EXPECT_FALSE(group.isFloatingPointValueValid(2, std::nextafter(double(0.1f), 1.0)));
  EXPECT_FALSE(group.isIntegerValueValid(1, 0)) << "not an integer parameter";

  // The write of NaN reports 4 bytes because the default 0.5 was stored instead.
  EXPECT_EQ(group.setFloatValue(1, nan), 4);
  EXPECT_EQ(group.getFloatValue(1), 0.5f);
  EXPECT_EQ(group.setDoubleValue("d", 0.075), 8);
  // Single precision applies to limits and defaults. A double that is written keeps its full
  // precision, so 0.075 comes back exactly.
  EXPECT_EQ(group.getDoubleValue(2), 0.075);
}

// Refuses -7 alone, a value that the parameters using it would accept by range, so a refusal
// proves that the callback ran.
bool integerSeen(unsigned short groupId, unsigned short paramId, int32_t value) { return value != -7; }
bool floatSeen(unsigned short, unsigned short, double value) { return value < 10.0; }
// Returns true just for the expected arguments: group 4, parameter 3 and a size of 6 bytes for
// three unsigned shorts. A wrong id or a size given in elements would make the good array fail.
bool arraySeen(unsigned short groupId, unsigned short paramId, const void* data, unsigned short size) {
  return groupId == 4 && paramId == 3 && size == 6 && static_cast<const unsigned char*>(data)[0] != 0xFF;
}

// A callback is used when its form fits the parameter: integer for integer scalars, floating-point
// for floats, array for arrays. The parameters have no range, so the callbacks alone can refuse a
// value here.
TEST(ParameterGroupValidity, CallbacksDecideInTheFormThatFits) {
  auto g = std::make_unique<PG>(4, "g");
  g->registerParameter(1, "i", PG::SSHORT, 1, PG::UPDATE_TYPE_1, 0, 0, 0);
  g->registerFloatParameter(2, "f", PG::UPDATE_TYPE_1, 0, 0, 0);
  g->registerParameter(3, "a", PG::USHORT_ARRAY, 3, PG::UPDATE_TYPE_1, 0, 0, 0);
  g->registerParameter(5, "wrongform", PG::SSHORT, 1, PG::UPDATE_TYPE_1, 0, 0, 0);
  g->setIntegerParameterValidityCheckCallback(1, integerSeen);
  g->setFloatingPointParameterValidityCheckCallback("f", floatSeen);
  g->setArrayParameterValidityCheckCallback(3, arraySeen);
  // arraySeen would return false for parameter 5, so the later acceptance of -7 shows that it was
  // not called.
  g->setArrayParameterValidityCheckCallback(5, arraySeen);
  Registered r(std::move(g));
  PG& group = *r.group;
  EXPECT_FALSE(group.isIntegerValueValid(1, -7));
  EXPECT_TRUE(group.isIntegerValueValid(1, 7));
  EXPECT_FALSE(group.isFloatingPointValueValid(2, 12.0));
  // Both bytes of 0xFFFF are 0xFF, so the callback sees its refused first byte in either byte
  // order.
  const unsigned short good[3] = {1, 2, 3}, bad[3] = {0xFFFF, 2, 3};
  EXPECT_TRUE(group.isArrayValueValid(3, good));
  EXPECT_FALSE(group.isArrayValueValid("a", bad));
  EXPECT_TRUE(group.isIntegerValueValid(5, -7)) << "an array callback on a scalar is not called";

  EXPECT_EQ(group.setUshortArray(3, bad), 6);
  EXPECT_EQ(group.getLastWriteOutcome(), PG::WRITE_RESET_TO_DEFAULT);
  // A copy takes no callbacks.
  Registered copy(std::make_unique<PG>(group));
  EXPECT_TRUE(copy.group->isIntegerValueValid(1, -7));
}

// Bytes after the first zero are cleared, and the last byte is forced to zero even when the text
// fills the buffer. ABCDEFG in 7 bytes loses its G, and a single A becomes an empty string.
TEST(ParameterGroupStrings, NormalizeString) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {std::string("ABC\0xyz", 7), std::string("ABC\0\0\0\0", 7)},
      {"ABCDEFG", std::string("ABCDEF\0", 7)},
      {std::string("\0BC", 3), std::string(3, '\0')},
      {"A", std::string(1, '\0')},
  };
  // The case is copied because normalizeString works in place on the input.
  for (Case c : cases) {
    PG::normalizeString(c.in.data(), static_cast<unsigned short>(c.in.size()));
    EXPECT_EQ(c.in, c.out);
  }
  // With size 0 there is no last byte to force to zero, so the character must stay as it was.
  char untouched = 'x';
  PG::normalizeString(&untouched, 0);
  EXPECT_EQ(untouched, 'x');
}

// Normalizing follows how the parameter was registered, not the type named in the call. The text
// parameter is cleaned even through setSbyteArray, while the plain byte array keeps what follows
// its zero even when written as STRING.
TEST(ParameterGroupStrings, WritesEndInZerosOnlyWhenFlagged) {
  auto g = std::make_unique<PG>(1, "g");
  g->registerStringParameter(1, "text", 16, PG::UPDATE_TYPE_1, "");
  g->registerParameter(2, "bytes", PG::SBYTE_ARRAY, 16, PG::UPDATE_TYPE_1, 0, 0, 0);
  Registered r(std::move(g));
  PG& group = *r.group;
  // The sixteen characters fill the parameter exactly, so the final F gives way to the terminating
  // zero.
  const char full[17] = "0123456789ABCDEF";
  const char abc[16] = {'A', 'B', 'C', 0, 'g', 'a', 'r', 'b', 'a', 'g', 'e'};
  char out[16];
  ASSERT_EQ(group.setArray(1, full, PG::STRING), 16);
  group.getArray(1, out, PG::STRING);
  EXPECT_EQ(std::string(out, 16), std::string("0123456789ABCDE\0", 16));
  ASSERT_EQ(group.setSbyteArray("text", reinterpret_cast<const signed char*>(abc)), 16);
  group.getArray(1, out, PG::ANY);
  EXPECT_EQ(std::string(out, 16), std::string("ABC") + std::string(13, '\0'));
  ASSERT_EQ(group.setArray(2, abc, PG::STRING), 16);
  group.getArray(2, out, PG::SBYTE_ARRAY);
  EXPECT_EQ(0, std::memcmp(out, abc, 16)) << "unflagged bytes are kept as written";
  // Null means that the parameter is not a string at all, whereas a string with no default text
  // gives an empty string.
  EXPECT_EQ(group.getStringDefaultValue(2), nullptr);
  EXPECT_STREQ(group.getStringDefaultValue(1), "");
}

// An accessor works when its type matches the stored one, by name or by id. In this group the
// number in a name is decimal and is added to 0x10, so p10 is 0x1A and p20 is 0x24.
TEST(ParameterGroupAccess, TypedAccessorsNeedTheirOwnType) {
  Registered r(testing::makeEveryTypeGroup(3, PG::UPDATE_TYPE_1));
  PG& group = *r.group;
  EXPECT_EQ(group.setUbyteValue("p0", 200), 1);
  EXPECT_EQ(group.getUbyteValue(0x10), 200);
  EXPECT_EQ(group.setSshortValue("p3", -300), 2);
  EXPECT_EQ(group.getSshortValue("p3"), -300);
  EXPECT_EQ(group.setUlongValue(0x14, 0xDEADBEEF), 4);
  EXPECT_EQ(group.getUlongValue("p4"), 0xDEADBEEF);
  EXPECT_EQ(group.setSlonglongValue("p7", -5000000000ll), 8);
  EXPECT_EQ(group.getSlonglongValue(0x17), -5000000000ll);
  EXPECT_EQ(group.setBoolValue("p10", true), 1);
  EXPECT_TRUE(group.getBoolValue(0x1A));
  const double doubles[3] = {1.5, -2.5, 1e300};
  EXPECT_EQ(group.setDoubleArray("p20", doubles), 24);
  double back[3];
  EXPECT_EQ(group.getDoubleArray(0x24, back), 24);
  EXPECT_EQ(back[2], 1e300);

  // A raw write of bytes other than 0 and 1 still reads as bools.
  const unsigned char raw[3] = {0, 2, 0xFF};
  // The raw write stores 2 and 0xFF unchanged; it is the bool read that turns bytes other than
  // zero into true.
  ASSERT_EQ(group.setRawArray("p21", raw), 3);
  bool flags[3];
  EXPECT_EQ(group.getBoolArray(0x25, flags), 3);
  EXPECT_FALSE(flags[0]);
  EXPECT_TRUE(flags[1] && flags[2]);

  // The wrong access type moves nothing and leaves the buffer alone.
  unsigned char buffer[8] = {0xAA, 0xAA};
  // A count of 0 is how a caller learns of the mismatch. Scalar getters have no count to return
  // and give 0, which looks like a real value.
  EXPECT_EQ(group.getArray(0x10, buffer, PG::USHORT), 0);
  EXPECT_EQ(buffer[0], 0xAA);
  EXPECT_EQ(group.getUshortValue("p0"), 0);
  EXPECT_EQ(group.setUshortValue(0x10, 1), 0);
  EXPECT_EQ(group.getLastWriteOutcome(), PG::WRITE_REFUSED);
  EXPECT_EQ(group.getUbyteValue(0x10), 200);
  // ANY skips the type match, so the same byte can be read without knowing its type.
  EXPECT_EQ(group.getArray(0x10, buffer, PG::ANY), 1);
  EXPECT_EQ(group.getUbyteValue("nosuchname"), 0);

  PG loose(3, "loose");
  loose.registerParameter(1, "p", PG::UBYTE, 1, PG::UPDATE_TYPE_1, 0, 0, 9);
  // Preparing the group is not enough: even its default of 9 cannot be read while no configuration
  // holds it.
  loose.prepareForUse();
  EXPECT_EQ(loose.getUbyteValue(1), 0) << "a group in no configuration moves nothing";
  EXPECT_EQ(loose.setUbyteValue(1, 3), 0);
}

// Lookups of an unknown id or name return a fixed result and do not throw. Some of these are also
// legal answers, such as UBYTE or 0, so callers who must know use isParamKnown.
TEST(ParameterGroupQueries, UnknownIdsGiveTheirNeutralResults) {
  PG group(9, "g");
  group.registerParameter(0x20, "b", PG::SLONG, 1, PG::UPDATE_TYPE_3, -1, 1, 0);
  group.registerParameter(0x10, "a", PG::UBYTE_ARRAY, 4, PG::UPDATE_TYPE_1, 0, 0, 0);
  unsigned short ids[2];
  // Ids come out in ascending order although 0x20 was registered first. The caller's array must
  // hold getParamCount entries.
  group.getParamIds(ids);
  EXPECT_EQ(ids[0], 0x10);
  EXPECT_EQ(ids[1], 0x20);
  EXPECT_EQ(group.getParamId(group.getParamCount()), 0xFFFF);
  EXPECT_EQ(group.getParamName(0x30), "");
  EXPECT_EQ(group.getUpdateType(0x30), PG::IMMANENT);
  EXPECT_EQ(group.getParamType(0x30), PG::UBYTE);
  EXPECT_EQ(group.getMinValue("none"), 0);

  PG::DataType type = PG::BOOL;
  unsigned short count = 9, size = 9;
  PG::UpdateType update = PG::UPDATE_TYPE_5;
  int32_t min = 7, max = 7, dflt = 7;
  // For an unknown id count and size become 0, while type and minimum keep what the caller had put
  // there. A count of 0 is the sign to look for.
  group.getFullParamInfo(0x30, type, count, size, update, min, max, dflt);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(type, PG::BOOL);
  EXPECT_EQ(min, 7);
  group.getFullParamInfo("b", type, count, size, update, min, max, dflt);
  EXPECT_EQ(type, PG::SLONG);
  EXPECT_EQ(update, PG::UPDATE_TYPE_3);
  EXPECT_EQ(min, -1);

  unsigned char bytes[4] = {1, 2, 3, 4};
  EXPECT_FALSE(group.getArrayParameterDefault(0x30, bytes));
  EXPECT_EQ(bytes[0], 1);
  // False has two forms here: an unknown id leaves the buffer untouched, while a known array
  // without a default fills it with zeros.
  EXPECT_FALSE(group.getArrayParameterDefault("a", bytes));
  EXPECT_EQ(bytes[3], 0);

  group.setParamConstraints("b", PG::UPDATE_TYPE_4, -9, 9, 3);
  EXPECT_EQ(group.getDefaultValue(0x20), 3);
  EXPECT_EQ(group.getUpdateType("b"), PG::UPDATE_TYPE_4);
}

// Equality covers the group id, the definitions and the current values, but not parameter names or
// the configuration a group belongs to.
TEST(ParameterGroupEquality, CopiesCompareByDefinitionsAndValues) {
  Registered r(testing::makeEveryTypeGroup(5, PG::UPDATE_TYPE_2));
  PG& group = *r.group;
  group.setSlongValue("p5", -123456);

  PG copy(group);
  EXPECT_EQ(copy.getConfiguration(), nullptr);
  EXPECT_TRUE(copy == group);

  PG renamed(5, "group5");
  for (unsigned short i = 0; i < group.getParamCount(); ++i) {
    const unsigned short id = group.getParamId(i);
    const auto* d = group._getParameterDefinition(id);
    renamed.registerParameter(id, "other" + std::to_string(id), group.getParamType(id), d->count, d->updateType,
                              d->minValue, d->maxValue, d->defaultValue);
    if (d->arrayDefault) renamed.setArrayParameterDefault(id, d->arrayDefault.get());
  }
  // Value storage must be prepared before the copy on the next line writes into it. That copy goes
  // to the memory directly, because setters move nothing in a group without a configuration.
  renamed.prepareForUse();
  std::memcpy(renamed._getParameterDefinition(0x15)->value, group._getParameterDefinition(0x15)->value, 4);
  EXPECT_TRUE(renamed == group) << "names are not compared";

  // One flipped bit in a value is enough to make the groups differ.
  copy._getParameterDefinition(0x41)->value[2] ^= 1;
  EXPECT_TRUE(copy != group);

  PG other(6, "group5");
  // Both groups are empty and share a name, so the ids 6 and 5 alone make them unequal. Assignment
  // then has to take over the id as well for the next comparison to hold.
  EXPECT_FALSE(other == PG(5, "group5"));
  other = group;
  EXPECT_TRUE(other == group);
  PG& self = other;
  other = self;
  EXPECT_TRUE(other == group) << "assigning a group to itself keeps it";
}

} // namespace
} // namespace zent::configuration
