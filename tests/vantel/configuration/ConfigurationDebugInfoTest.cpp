/*
 * Pins down the text that groups and configurations print for debugging: headings with hexadecimal
 * ids and sizes, then the raw value bytes in rows of up to 32. DumpFixture supplies one group that
 * mixes scalars, arrays, a double and a string, and the tests compare its dump as a string, a
 * stream and console output. The remaining tests build their own configurations to cover several
 * groups, the masked password and a long value.
 */
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vantel/configuration/InMemoryConfiguration.h"
#include "vantel/configuration/Lumo600Configuration.h"
#include "vantel/configuration/ParameterGroup.h"

namespace zent::configuration {
namespace {

using PG = ParameterGroup;
// Value rows start with ten blanks, headings of parameters with five.
const std::string indent(10, ' ');

// A configuration with one group of the given parameters, in whatever order they are added.
struct DumpFixture {
  // Takes ownership of the group; the raw pointer below stays valid because moving a unique_ptr
  // does not move the object it owns.
  InMemoryConfiguration configuration;
  PG* group;
  DumpFixture() {
    auto owned = std::make_unique<PG>(0x0a00, "counting");
    group = owned.get();
    // Registered before 0x0000 on purpose: the dump has to come out in id order.
    group->registerParameter(0x0103, "port", PG::USHORT, 1, PG::UPDATE_TYPE_2, 0, 0xFFFF, 8080);
    group->registerParameter(0x0000, "macaddr", PG::UBYTE_ARRAY, 6, PG::UPDATE_TYPE_2, 0, 255, 0);
    group->registerParameter(0x0200, "forty", PG::UBYTE_ARRAY, 40, PG::UPDATE_TYPE_2, 0, 255, 0);
    group->registerDoubleParameter(0x0300, "ratio", PG::UPDATE_TYPE_2, 0.0, 10.0, 1.0);
    group->registerStringParameter(0x0400, "text", 64, PG::UPDATE_TYPE_2, "");
    group->prepareForUse();
    configuration.registerGroup(std::move(owned));
    const unsigned char mac[6] = {0x02, 0, 0, 0, 0, 0x01};
    // setRawArray gets no length, so the source must hold as many bytes as were registered, 6 here
    // and 40 below.
    group->setRawArray(0x0000, mac);
    unsigned char forty[40];
    for (int i = 0; i < 40; ++i) forty[i] = static_cast<unsigned char>(i);
    group->setRawArray(0x0200, forty);
  }
};

// Returns count lines from the zero-based line first, each with its newline. Lines past the end of
// the text are left out without an error.
std::string linesOf(const std::string& text, size_t first, size_t count) {
  std::istringstream in(text);
  std::string line, out;
  for (size_t i = 0; std::getline(in, line); ++i)
    if (i >= first && i < first + count) out += line + "\n";
  return out;
}

TEST(ConfigurationDebugInfo, GroupDumpHasItsExactFormat) {
  DumpFixture f;
  std::string forty1, forty2, zeros32;
  for (int i = 0; i < 32; ++i) zeros32 += "00 ";
  // Two hex digits per byte: 15 gives "0f" and 16 gives "10". The second row then runs from "20"
  // to "27".
  for (int i = 0; i < 32; ++i) forty1 += (i < 16 ? "0" : "1") + std::string(1, "0123456789abcdef"[i % 16]) + " ";
  for (int i = 32; i < 40; ++i) forty2 += "2" + std::string(1, "0123456789abcdef"[i % 16]) + " ";
  // Counts and sizes are hexadecimal, so 40 elements show as 28 and 64 as 40. Values appear in
  // little-endian memory order: 8080 is 0x1f90 and prints as "90 1f", and the double 1.0 ends in
  // "f0 3f".
  const std::string expected = "0a00 \"counting\"\n"
                               "     0000 \"macaddr\": ubyte[6] (element size 01, total size 0006)\n" +
                               indent + "02 00 00 00 00 01 \n" +
                               "     0103 \"port\": ushort (total size 2)\n" + indent + "90 1f \n" +
                               "     0200 \"forty\": ubyte[28] (element size 01, total size 0028)\n" + indent +
                               forty1 + "\n" + indent + forty2 + "\n" +
                               "     0300 \"ratio\": double (total size 8)\n" + indent +
                               "00 00 00 00 00 00 f0 3f \n" +
                               "     0400 \"text\": sbyte[40] (element size 01, total size 0040)\n" + indent +
                               zeros32 + "\n" + indent + zeros32 + "\n";
  EXPECT_EQ(f.group->createDebugInfoString(), expected);
}

TEST(ConfigurationDebugInfo, StreamKeepsHexadecimalAndFillButHonoursUpperCase) {
  DumpFixture f;
  std::ostringstream out;
  out << std::uppercase;
  f.group->writeDebugInfoToStream(out);
  // Written after the dump to show what formatting it leaves behind: 255 comes out in hexadecimal,
  // and the width of 3 is filled with zeros.
  out << 255 << ' ' << std::setw(3) << 1;
  const std::string text = out.str();
  EXPECT_NE(text.find(indent + "90 1F \n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 6), "FF 001");
}

TEST(ConfigurationDebugInfo, ConsoleDumpLeavesTheConsoleInHexadecimal) {
  DumpFixture f;
  ::testing::internal::CaptureStdout();
  f.group->writeDebugInfoToConsole();
  std::cout << 255 << std::endl;
  const std::string text = ::testing::internal::GetCapturedStdout();
  // std::cout is shared by the whole process, so its number base and fill are put back for later
  // tests.
  std::cout << std::dec << std::setfill(' ');
  EXPECT_EQ(text, f.group->createDebugInfoString() + "ff\n");
}

TEST(ConfigurationDebugInfo, ConfigurationDumpSeparatesGroupsByABlankLine) {
  InMemoryConfiguration empty;
  EXPECT_EQ(empty.createDebugInfoString(), "");

  InMemoryConfiguration configuration;
  // The higher id is registered first, so the final comparison also proves that groups are printed
  // in id order.
  for (unsigned short id : {0x0200, 0x0100}) {
    auto group = std::make_unique<PG>(id, id == 0x0100 ? "one" : "two");
    group->registerParameter(1, "p", PG::UBYTE, 1, PG::UPDATE_TYPE_2, 0, 255, 7);
    group->prepareForUse();
    configuration.registerGroup(std::move(group));
  }
  const std::string one = configuration.getParameterGroup(0x0100)->createDebugInfoString();
  const std::string two = configuration.getParameterGroup(0x0200)->createDebugInfoString();
  EXPECT_EQ(one, "0100 \"one\"\n     0001 \"p\": ubyte (total size 1)\n" + indent + "07 \n");
  EXPECT_EQ(configuration.createDebugInfoString(), one + "\n" + two);
}

TEST(ConfigurationDebugInfo, AdminPasswordIsMaskedWhateverItsValue) {
  Lumo600Configuration configuration;
  const std::string before = configuration.createDebugInfoString();
  const unsigned short ipServices = configuration.getIpServicesGroup()->getGroupId();
  PG* group = configuration.getWritableParameterGroup(ipServices);
  // Covers the full 32 bytes of the parameter; the bytes after the text are zero.
  char secret[32] = "verysecret";
  group->setRawArray(group->getParamId("adminpasswort"), secret);
  const std::string text = configuration.createDebugInfoString();
  // Equal dumps show that the mask reveals neither the value nor its length.
  EXPECT_EQ(text, before);
  const size_t at = text.find("\"adminpasswort\": sbyte[20]");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(linesOf(text.substr(at), 1, 1), indent + "********\n");
  EXPECT_EQ(text.find("76 65 72 79"), std::string::npos);  // "very"
}

TEST(ConfigurationDebugInfo, ValueLongerThanTheScratchAreaIsPrintedWhole) {
  InMemoryConfiguration configuration;
  auto owned = std::make_unique<PG>(1, "big");
  PG* group = owned.get();
  group->registerParameter(2, "block", PG::UBYTE_ARRAY, 200, PG::UPDATE_TYPE_2, 0, 255, 0);
  group->prepareForUse();
  configuration.registerGroup(std::move(owned));
  std::vector<unsigned char> bytes(200, 0x5a);
  bytes[199] = 0xee;
  group->setRawArray(2, bytes.data());
  const std::string text = group->createDebugInfoString();
  size_t count = 0;
  for (size_t at = text.find("5a "); at != std::string::npos; at = text.find("5a ", at + 1)) ++count;
  EXPECT_EQ(count, 199u);
  EXPECT_NE(text.find("ee \n"), std::string::npos);
  // Two heading lines are skipped. 200 bytes make six rows of 32 and one of 8, so 6 * 107 + 35 =
  // 677 characters. Asking for eight lines where seven are expected would expose an extra row.
  EXPECT_EQ(linesOf(text, 2, 8).size(), 6 * (10 + 32 * 3 + 1) + (10 + 8 * 3 + 1));
}

} // namespace
} // namespace zent::configuration
