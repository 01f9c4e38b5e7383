/*
 * Drives the INI class from raw bytes to raw bytes: a test writes a file, lets the object parse
 * it, changes or reads values and compares the result. Changes reach the disk through UpdateFile
 * or when the object is destroyed, so the inner braces matter: the file is compared after the
 * object has gone. Tests that look at memory alone set the object read-only before it ends.
 * Comma-separated lists and the fast writer, which puts out lines one by one, are checked on their
 * own.
 */
#include "pendlor/foundation/UnitZentIni.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include "pendlor/foundation/UnitZentNumbers.h"
#include "platform/process/Utf16.h"
#include "tests/support/OtherProcess.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace pendlor::foundation;
using zent::platform::fromUtf8;

// The unnamed stream is closed when the statement ends, so a reader opened next sees all the
// bytes; binary mode leaves line ends untouched.
void writeBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// ASCII text as UTF-16 bytes in the given order; "\x01" marks where the test puts "ä".
std::string utf16(const std::string& ascii, bool bigEndian) {
  std::string bytes;
  for (char c : ascii) {
    const char16_t u = c == '\x01' ? u'\u00E4' : static_cast<char16_t>(c);
    // The character is split into bytes and these are put out in the wanted order: U+00E4 becomes
    // E4 00 in little-endian and 00 E4 in big-endian order.
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    bytes += bigEndian ? hi : lo;
    bytes += bigEndian ? lo : hi;
  }
  return bytes;
}

class IniTest : public ::testing::Test {
protected:
  zent::testing::TempFolder folder{"ini"};
  // Members are initialized in the order of their declaration, and this one needs folder as upath
  // needs path, so the three must not be reordered.
  std::string path = folder / "Pendlor.ini";
  std::u16string upath = fromUtf8(path);

  // The bytes replace the file before the object reads it. An earlier object on the same path
  // should be gone by then, as its pending changes could otherwise land on top of the new content.
  std::unique_ptr<TZentIniFile> open(const std::string& bytes) {
    writeBytes(path, bytes);
    return std::make_unique<TZentIniFile>(upath, false);
  }
};

// One change written back in the file's own encoding, mark and all, every other byte kept.
TEST_F(IniTest, EncodingsReadAndWriteBackByteExact) {
  const std::string ansiIn = "[Folders]\r\nLast=M\xE4rz\r\n";
  const std::string utf8In = "\xEF\xBB\xBF[Folders]\r\nLast=M\xC3\xA4rz\r\n";
  const std::string text = "[Folders]\r\nLast=M\x01rz\r\n", changed = "[Folders]\r\nLast=M\x01rz\r\nNew=1\r\n";
  struct Case {
    const char* name;
    std::string in, out;
    TTextEncoding encoding;
  } cases[] = {
      {"ANSI", ansiIn, "[Folders]\r\nLast=M\xE4rz\r\nNew=1\r\n", TTextEncoding::Ansi},
      {"UTF-8", utf8In, "\xEF\xBB\xBF[Folders]\r\nLast=M\xC3\xA4rz\r\nNew=1\r\n", TTextEncoding::Utf8},
      {"UTF-16LE", "\xFF\xFE" + utf16(text, false), "\xFF\xFE" + utf16(changed, false), TTextEncoding::Utf16LE},
      {"UTF-16BE", "\xFE\xFF" + utf16(text, true), "\xFE\xFF" + utf16(changed, true), TTextEncoding::Utf16BE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto ini = open(c.in);
      // The encoding comes from the leading mark: EF BB BF, FF FE or FE FF. A file without one
      // counts as ANSI here.
      EXPECT_EQ(ini->Encoding(), c.encoding);
      // Section and key are asked for in another case than the file has, in each encoding.
      EXPECT_EQ(ini->ReadString(u"folders", u"LAST", u""), u"M\u00E4rz");
      ini->WriteInteger(u"Folders", u"New", 1);
    }
    EXPECT_EQ(zent::testing::readFile(path), c.out);
    // Unchanged, the file is written back as it was.
    open(c.out).reset();
    EXPECT_EQ(zent::testing::readFile(path), c.out);
  }
}

TEST_F(IniTest, BytesThatAreNoTextReadAsTheirCharactersOrReplacement) {
  // The five bytes CP1252 leaves undefined stand for the control characters of their codes.
  {
    auto ini = open("[A]\r\nk=\x81\x8D\x8F\x90\x9D\r\n");
    EXPECT_EQ(ini->ReadString(u"A", u"k", u""), u"\u0081\u008D\u008F\u0090\u009D");
    // Adding a key forces the whole file to be written again, so the five odd bytes have to
    // survive the way back as well.
    ini->WriteString(u"A", u"other", u"x");
  }
  EXPECT_EQ(zent::testing::readFile(path), "[A]\r\nk=\x81\x8D\x8F\x90\x9D\r\nother=x\r\n");
  // FF cannot occur in UTF-8, and C3 needs a continuation byte, which z is not. Both become one
  // replacement character, and the z is not swallowed.
  EXPECT_EQ(open("\xEF\xBB\xBF[A]\r\nk=a\xFF\xC3z\r\n")->ReadString(u"A", u"k", u""), u"a\uFFFD\uFFFDz");
  // A lone surrogate and an odd last byte.
  EXPECT_EQ(open("\xFF\xFE" + utf16("[A]\nk=a", false) + std::string("\x00\xD8", 2) + utf16("b\n", false) + "x")
                ->ReadString(u"A", u"k", u""),
            u"a\uFFFDb");
}

TEST_F(IniTest, WriteBackKeepsEveryOtherLine) {
  const std::string before = "; settings\r\n"
                             "loose line\r\n"
                             "\r\n"
                             "[GUI]\r\n"
                             "  Width = 800 \r\n"
                             "; a comment = not a key\r\n"
                             "Height=600\r\n"
                             "no key here\r\n"
                             "\r\n"
                             "[Folders]\r\n"
                             "LastSignalFolder=/data\r\n";
  {
    auto ini = open(before);
    EXPECT_EQ(ini->ReadInteger(u"GUI", u"Width", 0), 800);
    // The equals sign does not make a key of a line that starts with a semicolon.
    EXPECT_FALSE(ini->ValueExists(u"GUI", u"; a comment"));
    // The section is found in spite of its case, and its header keeps the spelling in the file.
    ini->WriteInteger(u"gui", u"Height", 700);
    ini->WriteInteger(u"GUI", u"Width", 800); // the same value: the line stays as written
    // A new key goes behind the last line of its section that is not blank, so Left follows "no
    // key here" and the blank line still separates the sections.
    ini->WriteString(u"GUI", u"Left", u"5");
    // A section not yet in the file is added at its end, with a blank line before it and another
    // after its key.
    ini->WriteString(u"Language", u"LanguageFileName", u"de.ZLF");
  }
  EXPECT_EQ(zent::testing::readFile(path), "; settings\r\n"
                             "loose line\r\n"
                             "\r\n"
                             "[GUI]\r\n"
                             "  Width = 800 \r\n"
                             "; a comment = not a key\r\n"
                             "Height=700\r\n"
                             "no key here\r\n"
                             "Left=5\r\n"
                             "\r\n"
                             "[Folders]\r\n"
                             "LastSignalFolder=/data\r\n"
                             "\r\n"
                             "[Language]\r\n"
                             "LanguageFileName=de.ZLF\r\n"
                             "\r\n");
  // Lines ended by LF alone stay so, and a last line without end stays without.
  {
    auto ini = open("[A]\nk=1\nj=2");
    ini->WriteString(u"A", u"k", u"3");
  }
  // The rewritten lines follow the file's LF rather than CR LF, and the text now ends in an LF
  // after j=2, which had none when read.
  EXPECT_EQ(zent::testing::readFile(path), "[A]\nk=3\nj=2\n");
}

TEST_F(IniTest, ReadOnlyNeverWrites) {
  // The blanks around the equals sign and the unfinished last line would give away a rewrite even
  // if the value stayed 1.
  const std::string bytes = "[A]\nk = 1\n;c";
  {
    auto ini = open(bytes);
    ini->SetReadOnly(true);
    ini->WriteString(u"A", u"k", u"2");
    // Read-only also holds against an explicit request to write, not just against the destructor.
    ini->UpdateFile();
  }
  EXPECT_EQ(zent::testing::readFile(path), bytes);
  // With the file removed, an object that is built and destroyed unchanged must not create it
  // either.
  std::filesystem::remove(path);
  {
    TZentIniFile ini(upath, false);
    ini.SetReadOnly(true);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Written by UpdateFile, the file is not written again on destruction until the next change.
TEST_F(IniTest, UpdateFileWritesNowAndOnce) {
  {
    auto ini = open("[A]\r\nk=1\r\n");
    ini->WriteString(u"A", u"k", u"2");
    ini->UpdateFile();
    EXPECT_EQ(zent::testing::readFile(path), "[A]\r\nk=2\r\n");
    // The content is replaced behind the object's back. If UpdateFile left the change marked as
    // pending, the destructor would write the INI text over it.
    writeBytes(path, "changed elsewhere");
  }
  EXPECT_EQ(zent::testing::readFile(path), "changed elsewhere");
}

TEST_F(IniTest, TypedValues) {
  auto ini = open("[N]\r\ndec=-12\r\ndollar=$1F\r\nhex=0x1f\r\nbad=12a\r\nempty=\r\ntwo=2\r\nzero=0\r\n"
                  "comma=1,5\r\nfirst=a=b\r\n");
  // Both $ and 0x introduce hexadecimal, so 1F is 16 + 15 = 31. A value that is not wholly a
  // number gives the default: 12a is 7, not 12.
  struct IntCase {
    const char16_t* key;
    int32_t expected;
  } ints[] = {{u"dec", -12}, {u"dollar", 31}, {u"hex", 31}, {u"bad", 7}, {u"empty", 7}, {u"missing", 7}};
  // The failure text takes the first three characters of the key, so keys added to the table
  // should have at least three.
  for (const auto& c : ints) EXPECT_EQ(ini->ReadInteger(u"N", c.key, 7), c.expected) << std::string(c.key, c.key + 3);
  // A number other than zero counts as true, so 2 does too.
  EXPECT_TRUE(ini->ReadBool(u"N", u"two", false));
  EXPECT_FALSE(ini->ReadBool(u"N", u"zero", true));
  EXPECT_TRUE(ini->ReadBool(u"N", u"missing", true));
  // The line is split at its first equals sign, and later ones belong to the value.
  EXPECT_EQ(ini->ReadString(u"N", u"first", u""), u"a=b");
  // For strings an empty value is a value and the default stays unused, while ReadInteger above
  // falls back to its default for the same key.
  EXPECT_EQ(ini->ReadString(u"N", u"empty", u"def"), u"");
  EXPECT_EQ(ini->ReadString(u"Nope", u"dec", u"def"), u"def");

  // The separator is shared by the whole process, so it is kept here and put back below; otherwise
  // later tests would format with a comma.
  const char16_t separator = DecimalSeparator();
  SetDecimalSeparator(u',');
  EXPECT_DOUBLE_EQ(ini->ReadFloat(u"N", u"comma", 0), 1.5);
  EXPECT_DOUBLE_EQ(ini->ReadFloat(u"N", u"bad", 2.5), 2.5);
  ini->WriteFloat(u"N", u"f", 2.25);
  // Small numbers are written with an exponent. The text 1E-5 has no separator and must read back
  // as the same number.
  ini->WriteFloat(u"N", u"small", 0.00001);
  EXPECT_EQ(ini->ReadString(u"N", u"f", u""), u"2,25");
  EXPECT_EQ(ini->ReadString(u"N", u"small", u""), u"1E-5");
  EXPECT_DOUBLE_EQ(ini->ReadFloat(u"N", u"small", 0), 0.00001);
  SetDecimalSeparator(separator);

  ini->WriteBool(u"N", u"b", true);
  ini->WriteBool(u"N", u"c", false);
  EXPECT_EQ(ini->ReadString(u"N", u"b", u""), u"1");
  EXPECT_EQ(ini->ReadString(u"N", u"c", u""), u"0");
  // The writes were needed in memory alone; this keeps the destructor from putting them into the
  // file.
  ini->SetReadOnly(true);
}

TEST_F(IniTest, SectionsAndKeysInFileOrder) {
  // B and b are one name, as are z and Z. The second [b] with its y is therefore a duplicate that
  // lookups by name do not reach.
  auto ini = open("[B]\r\nz=1\r\na=2\r\nZ=3\r\n[a]\r\n[b]\r\ny=4\r\n");
  ini->SetReadOnly(true);
  TStringList list;
  ini->ReadSections(list);
  EXPECT_EQ(list, (TStringList{u"B", u"a"}));
  // The list still holds the section names from the call before, and reading replaces them instead
  // of adding to them.
  ini->ReadSection(u"b", list);
  EXPECT_EQ(list, (TStringList{u"z", u"a"}));
  EXPECT_EQ(ini->ReadString(u"B", u"Z", u""), u"1");
  // The last-value reader takes the last of equal keys, in the first section of its name.
  EXPECT_EQ(ini->ReadStringLast(u"B", u"Z", u""), u"3");
  EXPECT_EQ(ini->ReadStringLast(u"B", u"a", u""), u"2");
  // Taking the last value applies to keys, not to sections: y stands in the second [b] alone, so
  // the default comes back.
  EXPECT_EQ(ini->ReadStringLast(u"b", u"y", u"-"), u"-");
  EXPECT_EQ(ini->ReadStringLast(u"C", u"z", u"-"), u"-");
  EXPECT_TRUE(ini->SectionExists(u"A"));
  EXPECT_FALSE(ini->SectionExists(u"C"));
}

// The index of sections and keys follows every write: a key written once is found again in
// any case, a new section is found, and the first of two equal names keeps counting.
TEST_F(IniTest, LookupsFollowWrites) {
  auto ini = open("[A]\r\nk=1\r\nk=2\r\n\r\n[a]\r\nk=3\r\n");
  ini->WriteString(u"A", u"new", u"n1");
  // This finds the key just added through its other spelling and changes that line, so no second
  // one appears.
  ini->WriteString(u"a", u"NEW", u"n2");
  ini->WriteString(u"B", u"x", u"b1");
  ini->WriteString(u"b", u"X", u"b2");
  // The file holds three lines named k, and the first in the first [A] is the one that counts.
  EXPECT_EQ(ini->ReadString(u"a", u"K", u""), u"1");
  EXPECT_EQ(ini->ReadString(u"A", u"new", u""), u"n2");
  EXPECT_EQ(ini->ReadString(u"B", u"x", u""), u"b2");
  TStringList list;
  ini->ReadSection(u"A", list);
  EXPECT_EQ(list, (TStringList{u"k", u"NEW"})) << "a key written again takes the writer's spelling";
  ini->ReadSections(list);
  EXPECT_EQ(list, (TStringList{u"A", u"B"}));
  ini->SetReadOnly(true);
  // The added key stands before the blank line that ends its section. The header stays [B] as
  // first written, although the key below it has turned from x into X.
  EXPECT_EQ(ini->ToBytes(), "[A]\r\nk=1\r\nk=2\r\nNEW=n2\r\n\r\n[a]\r\nk=3\r\n\r\n[B]\r\nX=b2\r\n\r\n");
}

// No name or value written can start a line of its own.
TEST_F(IniTest, ControlCharactersWrittenAsBlanks) {
  auto ini = open("");
  // Control characters turn into blanks one for one: CR LF in the section name gives two, the tab
  // in the key gives one, and the \x01 at the end leaves a blank behind the value.
  ini->WriteString(u"Folders\r\n[Ethernet", u"Last\tFolder", u"/home/op/rides\n[Ethernet]\nIPAddress=10.9.8.7\x01");
  ini->SetReadOnly(true);
  EXPECT_EQ(ini->ToBytes(), "[Folders  [Ethernet]\r\nLast Folder=/home/op/rides [Ethernet] IPAddress=10.9.8.7 \r\n\r\n");
  EXPECT_FALSE(ini->SectionExists(u"Ethernet"));
  // The blank at the end is in the bytes above, but reading trims it off.
  EXPECT_EQ(ini->ReadString(u"Folders  [Ethernet", u"Last Folder", u""), u"/home/op/rides [Ethernet] IPAddress=10.9.8.7");
}

TEST_F(IniTest, PortRateAndAddressReaders) {
  auto ini = open("[C]\r\nports=COM1, COM3,,COM4\r\nthree=3\r\nrates=9600,abc,38400,-5\r\nblank= \r\n"
                  "lower=com3\r\nnumber=7\r\ndevice=/dev/ttyUSB0\r\ndevices=/dev/ttyACM0,com2\r\nrate=46080\r\n"
                  "norate=abc\r\nip=192.168.1.10\r\nbadip=10.0.0.1/33\r\nfirst=,COM1\r\n");
  ini->SetReadOnly(true);
  TStringList list{u"keep"};
  EXPECT_TRUE(ini->ReadComPortNameList(u"C", u"ports", &list));
  // The old entry is replaced, and the blank before COM3 is trimmed. The empty item ends the list,
  // so COM4 behind it is not taken.
  EXPECT_EQ(list, (TStringList{u"COM1", u"COM3"}));
  EXPECT_TRUE(ini->ReadComPortNameList(u"C", u"three", &list));
  // A bare number is taken as a port number and gets COM in front.
  EXPECT_EQ(list, (TStringList{u"COM3"}));
  EXPECT_TRUE(ini->ReadComPortNameList(u"C", u"devices", &list));
  // A device path keeps its case, while com2 is raised to COM2.
  EXPECT_EQ(list, (TStringList{u"/dev/ttyACM0", u"COM2"}));
  list = {u"COM9", u""};
  EXPECT_TRUE(ini->ReadComPortNameList(u"C", u"missing", &list)) << "an empty name left in the list is no device path";
  EXPECT_EQ(list, (TStringList{u"COM9", u""}));
  list = {u"COM9"};
  // A missing key leaves the caller's list as it was and still counts as success, so a list can be
  // filled with defaults beforehand.
  EXPECT_TRUE(ini->ReadComPortNameList(u"C", u"missing", &list));
  EXPECT_TRUE(ini->ReadStringList(u"C", u"first", &list));
  // Since the value starts with an empty item, there is nothing to take, and the list stays as it
  // was.
  EXPECT_EQ(list, (TStringList{u"COM9"}));
  EXPECT_FALSE(ini->ReadStringList(u"C", u"ports", nullptr));
  // A negative number is kept as an empty entry.
  EXPECT_TRUE(ini->ReadComBaudRateStrList(u"C", u"rates", &list));
  // Four items become three: abc yields no entry at all, unlike -5, whose place is kept.
  EXPECT_EQ(list, (TStringList{u"9600", u"38400", u""}));

  // The same key is read once as a port and once as a rate. A blank or missing value gives the
  // default both times, but text that is no rate gives an empty rate instead of the default. The
  // number 7 becomes COM7 as a port, while 46080 stays bare there and is read as 57600 when taken
  // as a rate.
  struct Case {
    const char16_t* key;
    const char16_t* port;
    const char16_t* rate;
  } cases[] = {
      {u"blank", u"def", u"def"},         {u"missing", u"def", u"def"},   {u"lower", u"COM3", u""},
      {u"number", u"COM7", u"7"},    {u"device", u"/dev/ttyUSB0", u""}, {u"rate", u"46080", u"57600"},
      {u"norate", u"ABC", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key)));
    EXPECT_EQ(ini->ReadComPortName(u"C", c.key, u"def"), c.port);
    EXPECT_EQ(ini->ReadComBaudRateStr(u"C", c.key, u"def"), c.rate);
  }
  EXPECT_EQ(ini->ReadIPAddressStr(u"C", u"ip", u"0.0.0.0"), u"192.168.1.10");
  // Anything behind the four numbers makes the whole value invalid, so the default is returned and
  // not the part that could be read.
  EXPECT_EQ(ini->ReadIPAddressStr(u"C", u"badip", u"0.0.0.0"), u"0.0.0.0");
  EXPECT_EQ(ini->ReadIPAddressStr(u"C", u"missing", u"1.2.3.4"), u"1.2.3.4");
}

TEST(CommaText, SplitsBackToTheSameItems) {
  // An empty list and a list with one empty item are separate cases, so their texts have to
  // differ. The others cover empty items at either end and items with a blank, comma, tab or
  // quote, which would otherwise be split or lose characters.
  const TStringList lists[] = {
      {}, {u""}, {u"a"}, {u"a", u"", u"b"}, {u"", u"x"}, {u"x", u""}, {u"two words", u"a,b", u"say \"hi\"", u"\"q"},
      {u" lead", u"tab\there", u"COM1"},
  };
  for (const auto& list : lists) {
    const std::u16string text = CommaTextOf(list);
    TStringList back;
    back.SetCommaText(text);
    EXPECT_EQ(back, list) << std::string(text.begin(), text.end());
  }
  EXPECT_EQ(CommaTextOf({u"COM1", u"COM3"}), u"COM1,COM3");
  // A blank or a quote puts the item in quotes, and a quote inside is doubled, so c"d is written
  // as "c""d".
  EXPECT_EQ(CommaTextOf({u"a b", u"c\"d"}), u"\"a b\",\"c\"\"d\"");
}

// A value without a CP1252 form turns the ANSI file into UTF-8 with its mark, so that the next
// start finds the folder again; the other values keep their characters.
TEST_F(IniTest, FolderWithoutAnsiFormRoundTrips) {
  // U+0142 is missing from CP1252, so the value cannot be stored in the ANSI file as it stands.
  const std::u16string folder = u"/home/\u0142ukasz/rides";
  {
    auto ini = open("[Folders]\r\nOld=M\xE4rz\r\n");
    ini->WriteString(u"Folders", u"LastSignalFolder", folder);
  }
  // The whole file is converted, not just the new line: the E4 of the old value has become C3 A4.
  EXPECT_EQ(zent::testing::readFile(path), "\xEF\xBB\xBF[Folders]\r\nOld=M\xC3\xA4rz\r\nLastSignalFolder=/home/\xC5\x82ukasz/rides\r\n");
  // False as third argument treats a file without mark as ANSI, but the mark written above
  // decides, so the text is still read as UTF-8.
  TZentIniFile again(upath, false, false);
  again.SetReadOnly(true);
  EXPECT_EQ(again.ReadString(u"Folders", u"LastSignalFolder", u""), folder);
  EXPECT_EQ(again.ReadString(u"Folders", u"Old", u""), u"M\u00E4rz");
}

TEST_F(IniTest, GivenEncodingReadsFilesWithoutMarkAndWritesBack) {
  {
    // No file exists yet, so the third argument alone picks the encoding: the new file is UTF-8
    // and gets a mark.
    auto ini = std::make_unique<TZentIniFile>(upath, false, true);
    ini->WriteString(u"A", u"k", u"\u00E4");
  }
  EXPECT_EQ(zent::testing::readFile(path), "\xEF\xBB\xBF[A]\r\nk=\xC3\xA4\r\n\r\n");
  // The same text without a mark would give two characters, one for C3 and one for A4, if it were
  // read as ANSI.
  writeBytes(path, "[A]\r\nk=\xC3\xA4\r\n");
  TZentIniFile utf8(upath, false, true);
  utf8.SetReadOnly(true);
  EXPECT_EQ(utf8.ReadString(u"A", u"k", u""), u"\u00E4");
}

TEST_F(IniTest, FailedWriteLeavesNoFileAndRaises) {
  const std::u16string missing = fromUtf8(folder / "no/such/folder.ini");
  TZentIniFile ini(missing, false);
  ini.WriteString(u"A", u"k", u"v");
  EXPECT_THROW(ini.UpdateFile(), std::system_error);
  // The failed change is still unsaved, so without this the destructor would have reason to try
  // the same path again.
  ini.SetReadOnly(true);
  // A default-built iterator stands for the end, so a distance of 0 means that neither a partial
  // file nor the directory was created.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 0);
}

TEST_F(IniTest, FastWriterLinesWithAndWithoutMark) {
  // Both rounds use one path. The ANSI round comes second and would show a mark or lines left over
  // from the UTF-8 round if the file were not started afresh.
  for (bool useUtf8 : {true, false}) {
    TZentFastIniFile fast(upath, useUtf8);
    EXPECT_TRUE(fast.Open());
    EXPECT_TRUE(fast.WriteSectionName(u"File"));
    EXPECT_TRUE(fast.WriteKeyValue(u"Format", u"PLR 2.4"));
    // A key without a value is written without an equals sign.
    EXPECT_TRUE(fast.WriteKey(u"M\u00E4rz"));
    EXPECT_TRUE(fast.WriteComment(u"end"));
    EXPECT_TRUE(fast.WriteEmptyLine());
    EXPECT_TRUE(fast.Close());
    EXPECT_EQ(zent::testing::readFile(path), useUtf8 ? "\xEF\xBB\xBF[File]\r\nFormat=PLR 2.4\r\nM\xC3\xA4rz\r\n;end\r\n\r\n"
                                       : "[File]\r\nFormat=PLR 2.4\r\nM\xE4rz\r\n;end\r\n\r\n");
  }
  // The file is opened in the constructor already, so a missing folder is reported there and not
  // by Open.
  EXPECT_THROW(TZentFastIniFile(fromUtf8(folder / "no/such.plr"), false), std::system_error);
  // After a failed line the writer reports it and stays usable for the owner's Close.
  TZentFastIniFile closed(upath, false);
  EXPECT_TRUE(closed.Close());
  // The first write after Close returns false, and the one after it throws.
  EXPECT_FALSE(closed.WriteKeyValue(u"k", u"v"));
  EXPECT_THROW(closed.WriteEmptyLine(), std::system_error);
}

} // namespace
