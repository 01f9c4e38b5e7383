/*
 * Checks the text form of a service record, one key=value line per field, by writing a record,
 * reading it back, and parsing texts that are incomplete, malformed or merely unusual.
 */
#include "platform/advapi32/ServiceRecord.h"

#include <gtest/gtest.h>

using zent::platform::advapi32::formatRecord;
using zent::platform::advapi32::parseRecord;
using zent::platform::advapi32::ServiceRecord;

TEST(ServiceRecordTest, WritesOneLinePerFieldAndReadsItBack) {
  ServiceRecord record{u"NolfProt", u"Nolf \u00e9", u"/opt/nolf\\bin -x", u"LocalSystem", u"line 1\nline 2", 0x110, 2, 1};
  const std::string expected = "name=NolfProt\n"
                               "displayName=Nolf \xc3\xa9\n"
                               "binaryPath=/opt/nolf\\\\bin -x\n"
                               "account=LocalSystem\n"
                               "description=line 1\\nline 2\n"
                               "serviceType=272\n"
                               "startType=2\n"
                               "errorControl=1\n";
  EXPECT_EQ(formatRecord(record), expected);
  EXPECT_EQ(parseRecord(expected), record);
}

TEST(ServiceRecordTest, RefusesIncompleteOrMalformedRecords) {
  // The name and the binary path are both required, and a number must be numeric and fit its
  // field.
  const char* refused[] = {
      "",
      "binaryPath=/x\n",
      "name=a\n",
      "name=a\nbinaryPath=/x\nstartType=two\n",
      "name=a\nbinaryPath=/x\nstartType=99999999999\n",
  };
  for (const char* text : refused) EXPECT_FALSE(parseRecord(text)) << text;
  // A comment line, an unknown key and a last line without a line break are all accepted.
  auto lenient = parseRecord("# comment\nname=a\nbinaryPath=/x\nfuture=1");
  ASSERT_TRUE(lenient);
  EXPECT_EQ(lenient->startType, 3u) << "defaults stay for missing fields";
}
